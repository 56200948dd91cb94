// wardround launched from a learning platform's frame in a browser that
// keeps no cookie for the tool there (Safari; Chromium set to block the
// tool's cookies in the platform's pages): the launch's page offers a
// window of the tool's own, and its one-time token plays on there.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const crypto = require('node:crypto');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const {
  launchBrowser, screenText, waitForScreen, waitForKeyPrompt, referencePath, until,
} = require('./harness');
const { Platform } = require('./lti_platform');
const { startTool, learnerOf, openCourse, pressInFrame } = require('./lti_tool_helpers');
const { assertAccessible } = require('./accessibility_checks');

// One statement on the tool's records database, its rows as JSON.
function records(server, sql) {
  const script = 'import sqlite3,sys,json;c=sqlite3.connect(sys.argv[1]);r=c.execute(sys.argv[2]).fetchall();c.commit();'
    + 'print(json.dumps(r))';
  return JSON.parse(execFileSync('python3', ['-c', script, path.join(server.data, 'records.db'), sql], { encoding: 'utf8' }));
}

// The launch page's way into a new window, posted as its button posts it.
async function postWindow(toolUrl, token) {
  const answer = await fetch(`${toolUrl}/lti/window`, { method: 'POST', body: new URLSearchParams({ token }), redirect: 'manual' });
  return { status: answer.status, text: await answer.text(), cookie: answer.headers.get('set-cookie') };
}

test('where the platform\'s frame gets no cookie, the launch offers a window of the tool\'s own, and its one-time token plays on there', async (t) => {
  const platform = await Platform.start();
  t.after(() => platform.stop());
  const { server, toolUrl } = await startTool(platform, t);
  // Third-party cookies blocked, and the tool's cookies blocked in the
  // platform's pages even when partitioned, as Safari keeps none in a frame.
  const browser = await launchBrowser({
    preferences: {
      profile: {
        cookie_controls_mode: 1,
        content_settings: { exceptions: { cookies: { [`${toolUrl},${platform.url}`]: { setting: 2 } } } },
      },
    },
  });
  t.after(() => browser.close());
  const page = await browser.newPage();

  const frame = await openCourse(page, platform, toolUrl, { custom: { case: '0', part: '1' }, sub: 'sub-ada', name: 'Ada Lovelace' });
  assert.strictEqual(frame.url(), `${toolUrl}/lti/launch`, 'the frame stays on the launch page');
  assert.strictEqual(await frame.$eval('#open-window', (b) => b.textContent), 'Open wardround in a new window');
  await assertAccessible(frame, 'the launch page offering a new window');
  const token = await frame.$eval('input[name="token"]', (i) => i.value);
  const ada = learnerOf(platform.issuer, 'sub-ada');
  const kept = records(server, 'SELECT token_hash, learner FROM lti_window_tokens');
  assert.deepStrictEqual(kept.map(([, learner]) => learner), [ada]);
  assert.ok(!JSON.stringify(kept).includes(token), 'the token is kept only by its hash');

  // The button opens the play in a top-level window of the tool's own site,
  // where its first-party cookie is kept; the launch's session plays on.
  const opened = new Promise((resolve) => browser.once('targetcreated', resolve));
  await frame.click('#open-window');
  const win = await (await opened).page();
  await until('the play in the new window', () => win.url() === `${toolUrl}/lti/play`, 20000);
  await win.waitForFunction(() => window.term !== undefined);
  const [cookie] = (await win.cookies()).filter((c) => c.name === 'wardround_session');
  assert.strictEqual(cookie.sameSite, 'Lax');
  assert.ok(!cookie.partitionKey, 'a first-party cookie');
  assert.match(await frame.$eval('#opening-status', (e) => e.textContent), /opens in a new window/);
  const pid = await server.pidOf(ada);
  assert.strictEqual(server.pidsOf(ada).length, 1, 'the launch\'s session, not a second one');
  assert.ok(server.log.some((line) => line.includes(`LTI launch of ${ada} goes on in a window of its own`)), server.log.join('\n'));
  assert.ok(!server.log.some((line) => line.includes(token)), 'the token is never logged');
  assert.ok(!server.log.some((line) => line.includes(cookie.value)), 'the session is never logged');
  const plan = referencePath(0, 1, 'best');
  await waitForKeyPrompt(pid);
  assert.doesNotMatch(await screenText(win), /Move the pointer to a case/, 'the link opens its part, not the catalogue');
  await win.click('#screen');
  await pressInFrame(win, win.mainFrame(), pid, plan.keys);
  await waitForScreen(win, /Move the pointer to a case/);

  await t.test('a token used a second time is refused with a clear page', async () => {
    const again = await postWindow(toolUrl, token);
    assert.strictEqual(again.status, 400);
    assert.match(again.text, /used already or is not known/);
    assert.strictEqual(again.cookie, null);
  });

  await t.test('a token used late is refused with a clear page', async () => {
    const other = await browser.newPage();
    const late = await openCourse(other, platform, toolUrl, { sub: 'sub-ben' });
    const lateToken = await late.$eval('input[name="token"]', (i) => i.value);
    records(server, 'UPDATE lti_window_tokens SET created_at = created_at - 121');
    const answer = await postWindow(toolUrl, lateToken);
    assert.strictEqual(answer.status, 400);
    assert.match(answer.text, /has expired/);
    assert.strictEqual(answer.cookie, null);
    assert.match((await postWindow(toolUrl, lateToken)).text, /used already/, 'gone once tried');
    await other.close();
  });

  await t.test('a token opens only the play of the learner it was made for', async () => {
    const other = await browser.newPage();
    const cyFrame = await openCourse(other, platform, toolUrl, { sub: 'sub-cy', name: 'Cy Young' });
    const cyToken = await cyFrame.$eval('input[name="token"]', (i) => i.value);
    const answer = await postWindow(toolUrl, cyToken);
    assert.strictEqual(answer.status, 303);
    const cy = learnerOf(platform.issuer, 'sub-cy');
    assert.ok(server.log.some((line) => line.includes(`LTI launch of ${cy} goes on in a window of its own`)));
    assert.ok(!answer.cookie.includes(cookie.value), 'not Ada\'s session');
    assert.match(answer.cookie, /^wardround_session=\S+; Path=\/; HttpOnly; SameSite=Lax/);
    assert.strictEqual(server.pidsOf(ada).length, 1);
    await other.close();
  });

  await t.test('a made-up or missing token is refused', async () => {
    for (const made of ['', 'x'.repeat(200), crypto.randomBytes(32).toString('base64url')]) {
      const answer = await postWindow(toolUrl, made);
      assert.strictEqual(answer.status, 400, made);
      assert.strictEqual(answer.cookie, null);
    }
  });
});
