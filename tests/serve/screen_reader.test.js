// The screen-reader view of the case: with screen reader mode on, a whole
// part is played by keys alone, every choice made from what Chromium's
// accessibility tree holds (the view's heading, its list and the live
// region), up to the score and the critique, and every announcement of the
// live region checked against what the view shows; the title screens say
// why no key does anything; axe-core finds no WCAG violation with the view
// on or off. Then the pages not checked elsewhere:
// an open class's welcome page, the case-set page, the learner's replays
// and the teacher's replay and live view.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const {
  env, Server, launchBrowser, signIn, programState, waitForKeyPrompt, waitForScreen, screenCaughtUp, until,
  teacherPasswordFile, pressKeys, referencePath, screenText,
} = require('./harness');
const { assertAccessible, assertReflows, focusedId } = require('./accessibility_checks');

// The screen-reader view as the accessibility tree has it: its heading,
// the entries of its list (the highlighted one marked by the view's own
// sign), its other texts, and what the live region says.
async function readView(page) {
  const tree = await page.accessibility.snapshot({ interestingOnly: false });
  const find = (node, test) => {
    if (test(node)) return node;
    for (const child of node.children || []) {
      const found = find(child, test);
      if (found) return found;
    }
    return undefined;
  };
  const texts = (node, into = []) => {
    if (node.role === 'StaticText' && node.name) into.push(node.name);
    for (const child of node.children || []) texts(child, into);
    return into;
  };
  const view = find(tree, (n) => n.role === 'complementary' && n.name === 'Screen reader view');
  if (!view) return undefined;
  const section = find(view, (n) => n.role === 'region' && n.name === 'On the screen now');
  const title = section && find(section, (n) => n.role === 'heading');
  const list = section && find(section, (n) => n.role === 'list');
  const entries = list ? (list.children || []).filter((n) => n.role === 'listitem').map((n) => texts(n).join('')) : [];
  const highlighted = entries.findIndex((e) => e.startsWith('\u25B6'));
  const live = find(view, (n) => n.role === 'status');
  return {
    heading: title ? title.name : '',
    shown: section ? texts(section).slice(1) : [],
    entries: entries.map((e) => e.replace(/^\u25B6\s*/, '')),
    highlighted,
    texts: texts(view),
    spoken: live ? texts(live).join(' ') : undefined,
  };
}

// Keeps every text the live region is given, in order, from the page's
// start: what a screen reader reads out (the tree holds only the last).
async function recordAnnouncements(page) {
  await page.evaluateOnNewDocument(() => {
    window.announced = [];
    document.addEventListener('DOMContentLoaded', () => {
      const live = document.getElementById('mirror-live');
      new MutationObserver((records) => {
        for (const record of records)
          for (const node of record.addedNodes) window.announced.push(node.textContent.replace(/\u00a0$/, ''));
      }).observe(live, { childList: true });
    });
  });
}
const announcedCount = (page) => page.evaluate(() => window.announced.length);
const announcedSince = (page, from) => page.evaluate((n) => window.announced.slice(n), from);

// Presses a key once the program waits for one, and gives the view after,
// with what was announced meanwhile (`said`).
async function press(page, pid, key) {
  const before = programState(pid).switches;
  const heard = await announcedCount(page);
  await page.keyboard.press(key);
  await waitForKeyPrompt(pid, before, `the program to take ${key}`);
  await screenCaughtUp(page);
  const view = await until('the view to settle', () => readView(page), 5000);
  return { ...view, said: await announcedSince(page, heard) };
}

const words = (text) => text.replace(/\s+/g, ' ').trim();
const hintTexts = new Set(['Any key goes on.', 'Press Y or N.', 'Any key goes on to the discussion and critique.']);

// What a screen-reader user must hear of each view, checked against what
// was announced as it came (`before`: the view the key was pressed on;
// `chart`: the chart's lines last in view, by number, kept here).
// Gives the kind of announcement met, for the list of those a part needs.
function checkHeard(view, before, chart = new Map()) {
  const said = view.said.map(words);
  const heard = (text, what) => {
    const found = said.find((s) => s.includes(words(text)));
    assert.ok(found !== undefined, `${what}: "${text}" not announced; announced: ${JSON.stringify(view.said)}`);
    return found;
  };
  const { heading } = view;
  if (/^(Cases|Menu|Question:)/.test(heading)) {
    const at = view.highlighted;
    heard(`${view.entries[at]}, ${at + 1} of ${view.entries.length}`, 'the highlighted entry');
    if (before && before.heading === heading && before.entries.join('|') === view.entries.join('|')) return 'highlight';
    const title = heading.replace(/^(Menu|Question): /, '');
    heard(/[.?!:]$/.test(title) ? `${title} ` : `${title}. `, 'the menu\'s title');
    return /^Question:/.test(heading) ? 'question' : 'menu title';
  }
  if (/^Chart/.test(heading)) {
    const announcement = heard(`${heading}.`, 'the chart\'s place');
    const first = Number(/lines (\d+) to/.exec(heading)[1]);
    const was = new Map(chart);
    chart.clear();
    view.entries.forEach((line, i) => chart.set(first + i, line));
    const fresh = view.entries.filter((line, i) => words(line) && was.get(first + i) !== line).map(words);
    for (const line of fresh.slice(0, 10)) assert.ok(announcement.includes(line), `chart line "${line}" not read: ${announcement}`);
    if (fresh.length > 10) assert.ok(announcement.endsWith(`And ${fresh.length - 10} more ${fresh.length === 11 ? 'line' : 'lines'} in the view.`), announcement);
    // Lines of the view before that are still in view are not read again.
    for (const [n, line] of was) {
      const text = words(line);
      if (text.length >= 12 && view.entries[n - first] === line && !fresh.some((f) => f.includes(text)))
        assert.ok(!announcement.includes(text), `chart line "${text}" read again: ${announcement}`);
    }
    if (announcement.includes('Discussion and critique.')) {
      assert.ok(announcement.includes('CASE DISCUSSION:'), announcement);
      return 'critique';
    }
    return fresh.length > 10 ? 'chart lines, bounded' : fresh.length ? 'chart lines' : 'chart';
  }
  const shown = view.shown.filter((text) => !hintTexts.has(text));
  if (/^(Result|Advice|Notice)/.test(heading)) {
    const kind = /^\w+/.exec(heading)[0];
    const announcement = heard(`${kind}. `, `the ${kind.toLowerCase()}`);
    for (const text of shown) assert.ok(announcement.includes(words(text)), `"${text}" not read: ${announcement}`);
    return kind.toLowerCase();
  }
  if (heading === 'Question') {
    heard(`${shown[0]} Press Y or N.`, 'the question');
    return 'question';
  }
  if (heading === 'Score') {
    heard(shown[0], 'the score');
    return 'score';
  }
  return 'other';
}

// Moves the bar to entry `target` by Down and Up, the tree showing each step.
// `press` presses a key and gives the view after it.
async function moveTo(press, view, target) {
  while (view.highlighted !== target) {
    const from = view.highlighted;
    view = await press(view.highlighted < target ? 'ArrowDown' : 'ArrowUp');
    assert.notStrictEqual(view.highlighted, from, `the bar did not move from ${view.entries[from]}`);
    assert.ok((view.spoken || '').includes(view.entries[view.highlighted]),
      `the live region did not say ${view.entries[view.highlighted]}: ${view.spoken}`);
  }
  return view;
}

async function pressAltF6(page) {
  await page.keyboard.down('Alt');
  await page.keyboard.press('F6');
  await page.keyboard.up('Alt');
}

test('with screen reader mode on, a whole part is played by keys from the accessibility tree alone', async (t) => {
  const server = await Server.start();
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const page = await browser.newPage();
  await recordAnnouncements(page);
  await signIn(page, server.url, 'Rea');
  await page.waitForFunction(() => window.term !== undefined);
  const pid = await server.pidOf('Rea');
  await waitForScreen(page, /Move the pointer to a case/, 60000);
  await waitForKeyPrompt(pid);
  assert.strictEqual(await readView(page), undefined, 'the view is there before it is asked for');
  await assertAccessible(page, 'the terminal page, screen reader view off');

  // By keys: out of the terminal, Tab to the box, Space, and back.
  await pressAltF6(page);
  while (await focusedId(page) !== 'reader') await page.keyboard.press('Tab');
  await page.keyboard.press('Space');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.strictEqual(await focusedId(page), 'back');
  await page.keyboard.press('Enter');
  assert.strictEqual(await focusedId(page), 'terminal');
  assert.strictEqual(await page.evaluate(() => window.term.options.screenReaderMode), true);
  let view = await until('the catalogue in the view', async () => {
    const v = await readView(page);
    return v && /^Cases/.test(v.heading) && v.entries.length > 1 ? v : null;
  }, 10000);
  assert.ok(view.entries.includes('Acute chest pain'), view.entries.join(' | '));
  await assertAccessible(page, 'the terminal page, screen reader view on');

  // Every key from here on: what was announced is checked against the
  // view it gave, and the kinds of announcement met are kept.
  const met = new Set();
  const chart = new Map();
  const key = async (name) => {
    const before = view;
    const after = await press(page, pid, name);
    met.add(checkHeard(after, before, chart));
    return after;
  };
  view = await moveTo(key, view, view.entries.indexOf('Acute chest pain') + 1);
  view = await moveTo(key, view, view.entries.indexOf('Acute chest pain'));
  view = await key('Enter');

  const visited = new Set();
  let orders = 0;
  let score;
  for (let step = 0; step < 300 && !score; step++) {
    const { heading } = view;
    if (/^Chart/.test(heading) || /^(Result|Advice)/.test(heading)) {
      view = await key('Enter');
    } else if (/^Question/.test(heading)) {
      view = await key('Enter');  // the answer the bar is on
    } else if (/^Menu/.test(heading) && view.entries.length > 0) {
      const last = view.entries.length - 1;
      let target = last;
      const items = view.entries.slice(0, -2);
      const fresh = items.findIndex((e) => !/\(ordered\)$/.test(e));
      const isItemMenu = view.entries.some((e) => /\(ordered\)$/.test(e)) || /^Menu: ./.test(heading);
      if (isItemMenu && !met.has('question')) {
        // Advice on the entry, and the escape question answered No.
        view = await key('F1');
        if (!/^Menu/.test(view.heading)) view = await key('Enter');
        view = await key('Escape');
        assert.strictEqual(view.heading, 'Question');
        view = await key('n');
        assert.strictEqual(view.heading, heading, 'the menu is not back after the escape question');
        continue;
      }
      if (isItemMenu && orders < 4 && fresh >= 0 && !visited.has(`${heading}/${fresh}`)) {
        target = fresh;
        visited.add(`${heading}/${fresh}`);
        orders++;
      } else if (!isItemMenu) {
        const next = view.entries.findIndex((e, i) => i < last && e !== 'review' && !visited.has(`category/${e}`));
        if (next >= 0) {
          target = next;
          visited.add(`category/${view.entries[next]}`);
        }
      }
      view = await moveTo(key, view, target);
      view = await key('Enter');
    } else if (/^Score/.test(heading)) {
      score = view.texts.find((text) => /Your score is -?\d+/.test(text));
    } else {
      view = await key('Enter');  // a notice of the program's that waits for a key
    }
  }
  assert.ok(score, `no score reached; the view: ${JSON.stringify(view)}`);
  assert.ok(orders >= 1, 'no order was given');
  assert.match(view.spoken, /Your score is -?\d+ \((excellent|good|fair|poor)\)/);
  const shown = Number(/Your score is (-?\d+)/.exec(score)[1]);
  assert.ok((await screenText(page)).includes(`Your score is ${shown}`), 'the view\'s score is not the screen\'s');
  await assertAccessible(page, 'the terminal page showing the score in the view');

  view = await key('Enter');
  assert.ok(view.texts.includes('CASE DISCUSSION:'), view.texts.join('\n'));
  assert.ok(view.texts.includes('Discussion and critique'));
  for (let step = 0; step < 40 && !/^Menu: What Next/.test(view.heading); step++) view = await key('F10');
  assert.match(view.heading, /^Menu: What Next\?/);
  assert.ok(view.entries.length >= 3 && view.highlighted >= 0, JSON.stringify(view));
  // What a screen-reader user must have heard in one part, each at least once.
  for (const kind of ['menu title', 'highlight', 'chart lines', 'chart lines, bounded', 'result', 'advice', 'question',
    'score', 'critique'])
    assert.ok(met.has(kind), `never announced: ${kind}; met: ${[...met].join(', ')}`);
  assert.ok(!met.has('other'), 'a view the list does not know waited for a key');

  // A reload keeps the preference and shows the same menu at once.
  await page.reload();
  await page.waitForFunction(() => window.term !== undefined && window.term.element !== undefined);
  assert.strictEqual(await page.$eval('#reader', (box) => box.checked), true);
  const again = await until('the menu after a reload', async () => {
    const v = await readView(page);
    return v && /^Menu: What Next/.test(v.heading) ? v : null;
  }, 10000);
  assert.deepStrictEqual(again.entries, view.entries);
  assert.strictEqual(again.highlighted, view.highlighted);
});

test('with screen reader mode on from the start, the title screens say what they show, how long they wait and when they are over', async (t) => {
  const server = await Server.start();  // a learner's first session of the day: the title screens
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const page = await browser.newPage();
  await recordAnnouncements(page);
  await page.goto(server.url);
  await page.evaluate(() => localStorage.setItem('wardround.screenReader', 'on'));
  await signIn(page, server.url, 'Tia');
  await page.waitForFunction(() => window.term !== undefined);
  const author = await until('the second title screen in the view', async () => {
    const v = await readView(page);
    return v && v.heading === 'Title screen' && v.shown.includes('Written by the wardround developers') ? v : null;
  }, 30000, 100);
  assert.ok(author.shown.includes('Keys do nothing here: the program goes on by itself. It stays for 10 seconds.'),
    author.shown.join(' | '));
  await assertAccessible(page, 'the terminal page, a title screen in the view');
  const pid = await server.pidOf('Tia');
  await waitForScreen(page, /Move the pointer to a case/, 60000);
  await waitForKeyPrompt(pid);
  await screenCaughtUp(page);
  const catalogue = await until('the catalogue in the view', async () => {
    const v = await readView(page);
    return v && v.heading === 'Cases' ? v : null;
  }, 10000);

  const said = (await announcedSince(page, 0)).map(words);
  const titles = said.filter((s) => s.startsWith('Title screen, for '));
  assert.ok(titles.length >= 1 && titles.length <= 2, JSON.stringify(said));
  const last = titles.at(-1);
  assert.ok(last.startsWith('Title screen, for 10 seconds; keys do nothing meanwhile. '), last);
  for (const text of ['Clinical case simulations for teaching', 'Written by the wardround developers',
    'The program starts in a few seconds'])
    assert.ok(last.includes(text), `"${text}" not read: ${last}`);
  assert.ok(!/[\u2500-\u259f]/.test(last), `drawing characters read out: ${last}`);
  if (titles.length === 2) {
    assert.ok(titles[0].startsWith('Title screen, for 6 seconds;'), titles[0]);
    assert.ok(titles[0].includes('Clinical case simulations for teaching'), titles[0]);
  }
  const over = said.findIndex((s) => s.startsWith('The title screens are over. Cases. '));
  assert.ok(over > said.indexOf(last), `the catalogue does not say the title screens are over: ${JSON.stringify(said)}`);
  assert.ok(said[over].includes(`${catalogue.entries[catalogue.highlighted]}, ${catalogue.highlighted + 1} of `), said[over]);
});

test('an open class\'s welcome page, the case-set page and the replay and live-view pages have no WCAG violation', async (t) => {
  const passwordFile = teacherPasswordFile(t);
  const secondSet = path.join(path.dirname(env.cases), 'cases-2');
  const server = await Server.start(['--cases', `acute=${secondSet}`, '--teacher-password-file', passwordFile]);
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const page = await browser.newPage();

  await page.goto(server.url);
  await page.type('#name', 'Wes');
  await Promise.all([page.waitForNavigation(), page.click('#start')]);
  await page.waitForSelector('input[name="set"]');
  await assertAccessible(page, 'the case-set page');
  await assertReflows(page, 'the case-set page');
  await Promise.all([page.waitForNavigation(), page.click('#start')]);
  assert.ok(new URL(page.url()).pathname.startsWith('/welcome'), page.url());
  await page.waitForSelector('#resume-code');
  await assertAccessible(page, 'the welcome page of an open class');
  await assertReflows(page, 'the welcome page of an open class');
  await Promise.all([page.waitForNavigation(), page.click('#start')]);
  await page.waitForFunction(() => window.term !== undefined);
  const pid = await server.pidOf('Wes');
  await waitForScreen(page, /Move the pointer to a case/, 60000);
  await waitForKeyPrompt(pid);
  await pressKeys(page, pid, ['Enter', ...referencePath(0, 1, 'poor').keys]);
  await waitForScreen(page, /Move the pointer to a case/);

  const replays = await browser.newPage();
  await replays.goto(`${server.url}replays`);
  await assertAccessible(replays, 'the learner\'s replays');
  await assertReflows(replays, 'the learner\'s replays');
  await Promise.all([replays.waitForNavigation(), replays.click('main li a')]);
  await replays.waitForSelector('.ap-player');
  await assertAccessible(replays, 'the learner\'s own replay');

  const origin = server.url.replace(/\/$/, '');
  const signedIn = await fetch(`${server.url}teacher/signin`, { method: 'POST', body: 'password=correct+horse', redirect: 'manual',
    headers: { Origin: origin, 'Content-Type': 'application/x-www-form-urlencoded' } });
  const [name, value] = signedIn.headers.get('set-cookie').split(';')[0].split('=');
  const teacher = await (await browser.createBrowserContext()).newPage();
  await teacher.setCookie({ name, value, url: `${server.url}teacher` });
  await teacher.goto(`${server.url}teacher/learner?name=Wes`);
  await Promise.all([teacher.waitForNavigation(), teacher.click('a.replay')]);
  await teacher.waitForSelector('.ap-player');
  await assertAccessible(teacher, 'the teacher\'s replay page');
  await teacher.goto(`${server.url}teacher/learner?name=Wes`);
  await Promise.all([teacher.waitForNavigation(), teacher.click('#watch')]);
  await teacher.waitForFunction(() => window.term !== undefined);
  await until('the live view', async () => /Move the pointer to a case/.test(await screenText(teacher)), 20000, 100);
  await assertAccessible(teacher, 'the teacher\'s live view');
});
