// The screen-reader view of the case: with screen reader mode on, a whole
// part is played by keys alone, every choice made from what Chromium's
// accessibility tree holds (the view's heading, its list and the live
// region), up to the score and the critique; axe-core finds no WCAG
// violation with the view on or off. Then the pages not checked elsewhere:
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
    entries: entries.map((e) => e.replace(/^\u25B6\s*/, '')),
    highlighted,
    texts: texts(view),
    spoken: live ? texts(live).join(' ') : undefined,
  };
}

// Presses a key once the program waits for one, and gives the view after.
async function press(page, pid, key) {
  const before = programState(pid).switches;
  await page.keyboard.press(key);
  await waitForKeyPrompt(pid, before, `the program to take ${key}`);
  await screenCaughtUp(page);
  return until('the view to settle', () => readView(page), 5000);
}

// Moves the bar to entry `target` by Down and Up, the tree showing each step.
async function moveTo(page, pid, view, target) {
  while (view.highlighted !== target) {
    const from = view.highlighted;
    view = await press(page, pid, view.highlighted < target ? 'ArrowDown' : 'ArrowUp');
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

  view = await moveTo(page, pid, view, view.entries.indexOf('Acute chest pain') + 1);
  view = await moveTo(page, pid, view, view.entries.indexOf('Acute chest pain'));
  view = await press(page, pid, 'Enter');

  const visited = new Set();
  let orders = 0;
  let score;
  for (let step = 0; step < 300 && !score; step++) {
    const { heading } = view;
    if (/^Chart/.test(heading) || /^(Result|Advice)/.test(heading)) {
      view = await press(page, pid, 'Enter');
    } else if (/^Question/.test(heading)) {
      view = await press(page, pid, 'Enter');  // the answer the bar is on
    } else if (/^Menu/.test(heading) && view.entries.length > 0) {
      const last = view.entries.length - 1;
      let target = last;
      const items = view.entries.slice(0, -2);
      const fresh = items.findIndex((e) => !/\(ordered\)$/.test(e));
      const isItemMenu = view.entries.some((e) => /\(ordered\)$/.test(e)) || /^Menu: ./.test(heading);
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
      view = await moveTo(page, pid, view, target);
      view = await press(page, pid, 'Enter');
    } else if (/^Score/.test(heading)) {
      score = view.texts.find((text) => /Your score is -?\d+/.test(text));
    } else {
      view = await press(page, pid, 'Enter');  // a notice of the program's that waits for a key
    }
  }
  assert.ok(score, `no score reached; the view: ${JSON.stringify(view)}`);
  assert.ok(orders >= 1, 'no order was given');
  assert.match(view.spoken, /Your score is -?\d+ \((excellent|good|fair|poor)\)/);
  const shown = Number(/Your score is (-?\d+)/.exec(score)[1]);
  assert.ok((await screenText(page)).includes(`Your score is ${shown}`), 'the view\'s score is not the screen\'s');
  await assertAccessible(page, 'the terminal page showing the score in the view');

  view = await press(page, pid, 'Enter');
  assert.ok(view.texts.includes('CASE DISCUSSION:'), view.texts.join('\n'));
  assert.ok(view.texts.includes('Discussion and critique'));
  for (let step = 0; step < 40 && !/^Menu: What Next/.test(view.heading); step++) view = await press(page, pid, 'F10');
  assert.match(view.heading, /^Menu: What Next\?/);
  assert.ok(view.entries.length >= 3 && view.highlighted >= 0, JSON.stringify(view));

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
