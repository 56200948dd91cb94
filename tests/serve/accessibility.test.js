// Every page a learner meets, checked by axe-core in real Chromium against
// the WCAG 2.0, 2.1 and 2.2 A and AA rules: the sign-in page (also with a
// refusal), the terminal page while the program runs, the printable chart
// and the error pages. The pages outside the terminal also reflow at 320
// CSS pixels without scrolling sideways. Then the page's own aids: a key
// out of the terminal, screen reader mode, touch keys and text size.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { KnownDevices } = require('puppeteer-core');
const {
  Server, launchBrowser, signIn, signInToCatalogue, pressKeys, referencePath, waitForScreen, screenText,
  screenCaughtUp, programState, waitForKeyPrompt, tempDir, until,
} = require('./harness');
const {
  assertAccessible, assertReflows, recordKeys, sentKeys, focusedId,
} = require('./accessibility_checks');

test('the sign-in and error pages have no WCAG violation and reflow at 320 px', async (t) => {
  const server = await Server.start(['--max-sessions', '1', '--class-code', 'ward7']);
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const page = await browser.newPage();

  await page.goto(server.url);
  await assertAccessible(page, 'the sign-in page');
  await assertReflows(page, 'the sign-in page');

  await signIn(page, server.url, 'Eve', 'wrong');
  assert.match(await page.$eval('#message', (e) => e.textContent), /class code is not right/);
  await assertAccessible(page, 'the sign-in page with a refusal');
  await assertReflows(page, 'the sign-in page with a refusal');

  await page.goto(`${server.url}no-such-page`);
  assert.match(await page.$eval('#message', (e) => e.textContent), /no such page/);
  await assertAccessible(page, 'the page for an unknown address');
  await assertReflows(page, 'the page for an unknown address');

  await signIn(page, server.url, 'Eve', 'ward7');
  await page.waitForFunction(() => window.term !== undefined);
  const other = await launchBrowser();
  t.after(() => other.close());
  const second = await other.newPage();
  await signIn(second, server.url, 'Fay', 'ward7');
  assert.match(await second.$eval('#message', (e) => e.textContent), /class is full/);
  await assertAccessible(second, 'the full-class page');
  await assertReflows(second, 'the full-class page');
});

test('the terminal page and the printable chart have no WCAG violation', async (t) => {
  const server = await Server.start();
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const page = await browser.newPage();
  const pid = await signInToCatalogue(page, server, 'Ann');
  await assertAccessible(page, 'the terminal page at the catalogue');

  const plan = referencePath(0, 1, 'best');
  await pressKeys(page, pid, ['Enter', ...plan.keys]);
  await waitForScreen(page, /Move the pointer to a case/);
  await page.waitForSelector('#printout:not([hidden])');
  await assertAccessible(page, 'the terminal page with its printout links');

  const chart = await browser.newPage();
  await chart.goto(`${server.url}printout/view`);
  await chart.waitForSelector('pre.sheet');
  await assertAccessible(chart, 'the printable chart');
  await assertReflows(chart, 'the printable chart');
});

async function pressAltF6(page) {
  await page.keyboard.down('Alt');
  await page.keyboard.press('F6');
  await page.keyboard.up('Alt');
}

test('keyboard only: Alt+F6 leaves the terminal, Tab reaches every control, and after the printout keys reach the program', async (t) => {
  const server = await Server.start();
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const page = await browser.newPage();
  const downloads = tempDir('wardround-downloads-');
  t.after(() => fs.rmSync(downloads, { recursive: true, force: true }));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  const pid = await signInToCatalogue(page, server, 'Kit');
  assert.match(await page.$eval('#keyhelp', (e) => e.innerText), /Alt\+F6/);
  const plan = referencePath(0, 1, 'best');
  await pressKeys(page, pid, ['Enter', ...plan.keys]);
  await waitForScreen(page, /Move the pointer to a case/);
  await page.waitForSelector('#printout:not([hidden])');

  await recordKeys(page);
  assert.strictEqual(await focusedId(page), 'terminal');
  const before = programState(pid).switches;
  await pressAltF6(page);
  assert.strictEqual(await focusedId(page), 'download', 'Alt+F6 did not move to the first control');
  assert.deepStrictEqual(await sentKeys(page), [], 'Alt+F6 reached the program');

  // Tab goes through every control of the page and back into the terminal.
  const reached = ['download'];
  const outlined = [];
  for (let i = 0; i < 20 && reached.at(-1) !== 'terminal'; i++) {
    // Focus is visible: the focused control has an outline of 2 px or more.
    outlined.push(await page.evaluate(() => {
      const style = getComputedStyle(document.activeElement);
      return document.activeElement === document.body || (style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2);
    }));
    await page.keyboard.press('Tab');
    reached.push(await focusedId(page));
  }
  assert.ok(outlined.every(Boolean), `a control without a visible focus: ${reached.filter((_, i) => !outlined[i]).join(' ')}`);
  for (const control of ['terminal', 'download', 'view', 'back', 'reader', 'touch', 'smaller', 'larger', 'signout']) {
    assert.ok(reached.includes(control), `Tab never reached ${control}: ${reached.join(' ')}`);
  }
  assert.strictEqual(reached.at(-1), 'terminal', `Tab did not come back to the terminal: ${reached.join(' ')}`);
  assert.deepStrictEqual(await sentKeys(page), [], 'a Tab among the controls reached the program');
  assert.strictEqual(programState(pid).switches, before, 'the program was given a key');

  // The download by keyboard, then a key: it reaches the program.
  await pressAltF6(page);
  assert.strictEqual(await focusedId(page), 'download');
  await page.keyboard.press('Enter');
  const file = path.join(downloads, 'PRINTOUT.TXT');
  await until('the download', () => fs.existsSync(file) && !fs.existsSync(`${file}.crdownload`), 15000);
  await until('focus back on the terminal', async () => await focusedId(page) === 'terminal', 5000);
  await pressKeys(page, pid, ['ArrowDown']);
  assert.deepStrictEqual(await sentKeys(page), ['\x1b[B']);

  // The printable page by keyboard: one new tab, and back here keys reach the program.
  await pressAltF6(page);
  while (await focusedId(page) !== 'view') await page.keyboard.press('Tab');
  const pagesBefore = (await browser.pages()).length;
  await page.keyboard.press('Enter');
  await until('the printable page', async () => (await browser.pages()).length === pagesBefore + 1, 10000);
  await page.bringToFront();
  assert.strictEqual(await focusedId(page), 'terminal');
  await pressKeys(page, pid, ['ArrowUp', 'Enter']);
  assert.deepStrictEqual(await sentKeys(page), ['\x1b[A', '\r']);
  assert.strictEqual((await browser.pages()).length, pagesBefore + 1, 'Enter opened the printable page again');
});

// Every name and text in Chromium's accessibility tree, joined.
async function accessibleText(page) {
  const texts = [];
  const walk = (node) => {
    if (node.name) texts.push(node.name);
    for (const child of node.children || []) walk(child);
  };
  walk(await page.accessibility.snapshot());
  return texts.join('\n');
}

test('screen reader mode, remembered by the browser, puts the terminal\'s rows in the accessibility tree', async (t) => {
  const server = await Server.start();
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const page = await browser.newPage();
  await signInToCatalogue(page, server, 'Sam');
  assert.doesNotMatch(await accessibleText(page), /Acute chest pain/);
  await page.click('#reader');
  assert.strictEqual(await page.evaluate(() => window.term.options.screenReaderMode), true);
  await until('the rows in the accessibility tree', async () => /Acute chest pain/.test(await accessibleText(page)), 10000);
  assert.match(await accessibleText(page), /Leave wardround/);

  await page.reload();
  await page.waitForFunction(() => window.term !== undefined && window.term.element !== undefined);
  assert.strictEqual(await page.$eval('#reader', (box) => box.checked), true);
  await waitForScreen(page, /Move the pointer to a case/, 60000);
  await until('the rows in the tree after a reload', async () => /Acute chest pain/.test(await accessibleText(page)), 10000);
  await assertAccessible(page, 'the terminal page in screen reader mode');
});

test('on a touch screen a row of keys sends what the keyboard sends', async (t) => {
  // Each touch key and the keyboard's key it stands for.
  const keyboard = {
    up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft', right: 'ArrowRight', enter: 'Enter', escape: 'Escape',
    f1: 'F1', f10: 'F10', home: 'Home', end: 'End', pgup: 'PageUp', pgdn: 'PageDown', y: 'y', n: 'n',
  };
  const server = await Server.start();
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const page = await browser.newPage();
  await page.emulate(KnownDevices['iPad Pro 11 landscape']);
  const pid = await signInToCatalogue(page, server, 'Tia');
  assert.strictEqual(await page.$eval('#keys', (row) => row.hidden), false, 'no touch keys on a touch screen');
  assert.deepStrictEqual(await page.evaluate(() => [window.term.cols, window.term.rows]), [80, 25]);
  const sizes = await page.$$eval('#keys button', (buttons) => buttons.map((b) => {
    const box = b.getBoundingClientRect();
    return { name: b.getAttribute('aria-label') || b.textContent, width: box.width, height: box.height };
  }));
  assert.strictEqual(sizes.length, 14);
  for (const size of sizes) assert.ok(size.width >= 24 && size.height >= 24, JSON.stringify(size));
  await assertAccessible(page, 'the terminal page with touch keys');

  // The keys play: Down moves the catalogue's pointer, Enter opens the case,
  // and past its first screen F1 opens the program's advice.
  const tap = async (key) => {
    const before = programState(pid).switches;
    await page.tap(`#keys button[data-key="${key}"]`);
    await waitForKeyPrompt(pid, before, `the program to take the touch key ${key}`);
    await screenCaughtUp(page);
  };
  const catalogue = await screenText(page);
  await tap('down');
  assert.notStrictEqual(await screenText(page), catalogue, 'Down did not move the pointer');
  await tap('up');
  assert.strictEqual(await screenText(page), catalogue, 'Up did not bring the pointer back');
  const plan = referencePath(0, 1, 'best');
  await tap('enter');
  const first = Object.keys(keyboard).find((key) => keyboard[key] === plan.keys[0]);
  assert.ok(first, `no touch key for ${plan.keys[0]}`);
  await tap(first);
  await tap('f1');
  assert.match(await screenText(page), /─Advice─/, 'F1 did not open the program\'s advice');

  // Byte for byte what xterm.js sends for the same keys of a keyboard.
  await recordKeys(page);
  for (const [key, name] of Object.entries(keyboard)) {
    await page.focus('.xterm-helper-textarea');
    await page.keyboard.press(name);
    await page.evaluate((k) => document.querySelector(`#keys button[data-key="${k}"]`).click(), key);
    const [typed, touched] = await sentKeys(page);
    assert.ok(typed !== undefined && typed === touched, `${key}: the keyboard sent ${JSON.stringify(typed)}, the touch key ${JSON.stringify(touched)}`);
  }
});

test('the text grows and shrinks from the page and the program keeps its 80 x 25', async (t) => {
  const server = await Server.start();
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const page = await browser.newPage();
  await signInToCatalogue(page, server, 'Una');
  const fontSize = () => page.evaluate(() => window.term.options.fontSize);
  const grid = () => page.evaluate(() => [window.term.cols, window.term.rows]);
  const fitted = await fontSize();
  await page.click('#larger');
  await page.click('#larger');
  assert.ok(await fontSize() > fitted * 1.4, `larger text: ${await fontSize()} from ${fitted}`);
  assert.deepStrictEqual(await grid(), [80, 25]);
  // The whole terminal can still be reached: the screen scrolls.
  assert.ok(await page.$eval('#screen', (s) => s.scrollWidth > s.clientWidth || s.scrollHeight > s.clientHeight));
  for (let i = 0; i < 4; i++) await page.click('#smaller');
  assert.ok(await fontSize() < fitted, `smaller text: ${await fontSize()} from ${fitted}`);
  assert.deepStrictEqual(await grid(), [80, 25]);
  await page.reload();
  await page.waitForFunction(() => window.term !== undefined && window.term.element !== undefined);
  assert.ok(await fontSize() < fitted, 'the chosen size was not kept');
  await waitForScreen(page, /Move the pointer to a case/, 60000);
  assert.match(await screenText(page), /Acute chest pain/);
});

test('when the session ends, its notice takes the focus and has no WCAG violation', async (t) => {
  const server = await Server.start(['--idle-limit', '3']);
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const page = await browser.newPage();
  await signIn(page, server.url, 'Vic');
  await page.waitForSelector('#ended:not([hidden])', { timeout: 20000 });
  assert.strictEqual(await page.evaluate(() => document.activeElement.textContent), 'Sign in again');
  await assertAccessible(page, 'the terminal page once the session ended');
});
