// A part played on a touch screen by the touch keys alone, and the
// terminal page zoomed to 200 % and 400 % (WCAG 1.4.4, 1.4.10).
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { KnownDevices } = require('puppeteer-core');
const {
  Server, launchBrowser, signInToCatalogue, referencePath, waitForScreen, screenCaughtUp, programState,
  waitForKeyPrompt, until,
} = require('./harness');
const { assertAccessible, recordMessages } = require('./accessibility_checks');

const keyMessages = (page) => page.evaluate(() => window.sentMessages.filter((m) => m[0] === 'k').length);
const keySent = (page, before) => until('the page to send the tapped key', async () => await keyMessages(page) > before, 20000)
  .then(() => true, () => false);

// A whole part by touch alone: the guide's best path, each key a tap on
// the row of touch keys (a key that only dismisses a page, any key in the
// program, is a tap on Enter), to the score the guide gives it.
test('on a touch screen a whole part is played to its score by the touch keys alone', async (t) => {
  const touchKey = { ArrowUp: 'up', ArrowDown: 'down', Enter: 'enter', Escape: 'escape', Home: 'home', End: 'end',
    PageUp: 'pgup', PageDown: 'pgdn', F1: 'f1', F10: 'f10', y: 'y', n: 'n', x: 'enter', k: 'enter' };
  const server = await Server.start();
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const page = await browser.newPage();
  await page.emulate(KnownDevices['iPad Pro 11 landscape']);
  const pid = await signInToCatalogue(page, server, 'Una Touch');
  await recordMessages(page);
  const plan = referencePath(0, 1, 'best');
  for (const key of ['Enter', ...plan.keys]) {
    assert.ok(touchKey[key], `no touch key for ${key}`);
    const before = programState(pid).switches;
    const button = `#keys button[data-key="${touchKey[key]}"]`;
    const sentBefore = await keyMessages(page);
    await page.tap(button);
    // A tap that the page never turned into a key (the touch landed while
    // the machine was too busy for the page to take it) is tapped again;
    // a key the page did send must reach the program.
    if (!(await keySent(page, sentBefore))) {
      t.diagnostic(`the tap on ${key} sent nothing; tapped again`);
      await page.tap(button);
    }
    // A tap goes through the page's own input path; with every browser test
    // running at once under the sanitizers it has taken longer than 30 s.
    await waitForKeyPrompt(pid, before, `the program to take the touch key for ${key}`, 90000);
  }
  await screenCaughtUp(page);
  await waitForScreen(page, /Move the pointer to a case/);
  await page.waitForSelector('#printout:not([hidden])');
  const printout = await page.evaluate(async () => (await fetch('/printout')).text());
  assert.match(printout, new RegExp(`YOUR SCORE IS: ${plan.score} out of 100`));
  // Every key went by the touch row: one message a tap.
  const sent = await page.evaluate(() => window.sentMessages.filter((m) => m[0] === 'k'));
  assert.strictEqual(sent.length, plan.keys.length + 1);
});

// Browser zoom as a 1280 x 800 screen sees it: 200 % (640 CSS px wide) and
// 400 % (320 CSS px, WCAG 1.4.10's width). The page never scrolls
// sideways, every control stays in the window, the case keeps 80 x 25 with
// text larger than at 100 % and half the window or more (scrolling within
// it), and the page has no WCAG violation.
test('zoomed to 200 % and 400 % the page reflows and the case keeps its grid', async (t) => {
  const server = await Server.start();
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800, deviceScaleFactor: 1 });
  await signInToCatalogue(page, server, 'Zoe');
  await page.click('#touch');
  const unzoomed = await page.evaluate(() => window.term.options.fontSize);
  for (const [zoom, width, height] of [[2, 640, 400], [4, 320, 200]]) {
    await page.setViewport({ width, height, deviceScaleFactor: zoom });
    await until(`the page at ${zoom * 100} %`, () => page.evaluate((w) => window.innerWidth === w, width), 5000);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const view = await page.evaluate(() => ({
      pageWidth: document.documentElement.scrollWidth,
      grid: [window.term.cols, window.term.rows],
      font: window.term.options.fontSize,
      screenHeight: document.getElementById('screen').clientHeight,
      outside: [...document.querySelectorAll('#bar a, #bar button, #bar input, #keys button')]
        .filter((e) => e.getClientRects().length > 0)
        .filter((e) => { const box = e.getBoundingClientRect(); return box.left < 0 || box.right > window.innerWidth; })
        .map((e) => e.id || e.dataset.key || e.textContent),
    }));
    const what = `at ${zoom * 100} %`;
    assert.ok(view.pageWidth <= width, `${what} the page is ${view.pageWidth} CSS px wide in ${width}`);
    assert.deepStrictEqual(view.outside, [], `${what} controls outside the window`);
    assert.deepStrictEqual(view.grid, [80, 25], what);
    // In the screen's own pixels the case's text grows with the zoom, never shrinks.
    assert.ok(view.font * zoom >= unzoomed * 1.1, `${what} the case's text is ${view.font} CSS px, ${unzoomed} at 100 %`);
    assert.ok(view.screenHeight >= height / 2, `${what} the case has ${view.screenHeight} of ${height} CSS px`);
    await assertAccessible(page, `the terminal page ${what}`);
  }
});
