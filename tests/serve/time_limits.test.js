// Time a learner controls (WCAG 2.2.1): the idle limit's warning and the
// key that extends it, and the title screens, whose waits cannot be
// skipped, once a day.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const { Server, launchBrowser, signIn, waitForScreen, until } = require('./harness');
const { assertAccessible, focusedId, recordMessages } = require('./accessibility_checks');

// An idle limit of 6 s warns after 3 s (half of a limit under four minutes;
// two minutes of a longer one). The title screens wait without a key, so
// the warnings come while they show.
// The messages the page sent since the last look, but for the terminal's
// size, which a busy machine may lay out late.
const sentBesideResizes = (page) => page.evaluate(() => window.sentMessages.splice(0).filter((m) => m[0] !== 'r'));

test('the idle limit warns in a live region, and one key or Keep playing keeps the session', async (t) => {
  const server = await Server.start(['--idle-limit', '6']);
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const page = await browser.newPage();
  await signIn(page, server.url, 'Ida');
  await page.waitForFunction(() => window.term !== undefined);
  await recordMessages(page);
  const warning = () => page.$eval('#idle', (e) => (e.hidden ? '' : e.querySelector('[role="alert"]').textContent));

  await until('the first warning', warning, 10000);
  const warned = Date.now();
  assert.match(await warning(), /this session ends in 3 seconds\. Press any key, or Keep playing, to go on\./);
  assert.strictEqual(await focusedId(page), 'terminal', 'the warning took the focus from the case');
  await assertAccessible(page, 'the terminal page with the idle warning');
  // One key: the page asks for more time and the program is given nothing.
  await page.keyboard.press('x');
  assert.strictEqual(await warning(), '');
  assert.deepStrictEqual(await sentBesideResizes(page), ['t']);

  // Past the first limit the session lives on, and warns again.
  await until('the second warning', warning, 10000);
  assert.ok(Date.now() - warned > 2500, 'the second warning came too soon');
  assert.strictEqual(await page.$eval('#ended', (e) => e.hidden), true, 'the session ended after a key for more time');
  await page.click('#more-time');
  assert.strictEqual(await warning(), '');
  assert.strictEqual(await focusedId(page), 'terminal', 'Keep playing did not give the focus back to the case');
  assert.deepStrictEqual(await sentBesideResizes(page), ['t']);

  // With no answer the session ends as before.
  await until('the third warning', warning, 10000);
  await page.waitForSelector('#ended:not([hidden])', { timeout: 10000 });
  assert.strictEqual(await warning(), '', 'the warning stayed over the notice of the end');
  assert.match(await page.$eval('#ended-text', (e) => e.textContent), /ended after 6 seconds without a key/);
});

// The command line the server gave a learner's program.
const commandLine = (pid) => fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean);

async function signOut(page) {
  await page.evaluate(() => { document.getElementById('signout').querySelector('button').click(); });
  await page.waitForSelector('#name');
}

test('--titles once shows the title screens in a learner\'s first session of the day only; always in each', async (t) => {
  const once = await Server.start();
  const always = await Server.start(['--titles', 'always']);
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await once.stop(); await always.stop(); });
  const page = await browser.newPage();
  for (const [server, second] of [[once, true], [always, false]]) {
    const resume = await signIn(page, server.url, 'Tom');
    const first = await server.pidOf('Tom');
    await waitForScreen(page, /Move the pointer to a case/, 60000);
    assert.ok(!commandLine(first).includes('--no-titles'), 'the first session of the day had no titles');
    await signOut(page);
    await until('the first session to end', () => !fs.existsSync(`/proc/${first}`), 10000);
    // Signing out forgets Tom on this browser: he goes on with his code.
    await signIn(page, server.url, 'Tom', undefined, { resume });
    const again = await until('the second session', () => server.pidsOf('Tom').find((pid) => pid !== first), 10000);
    assert.strictEqual(commandLine(again).includes('--no-titles'), second, commandLine(again).join(' '));
    await waitForScreen(page, /Move the pointer to a case/, 60000);
    await signOut(page);
  }
});
