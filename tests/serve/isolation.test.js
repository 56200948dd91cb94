// Learners side by side: two browsers play at once and see only their own
// sessions; a reload finds the same session; a closed tab, an idle
// learner, a full class and a wrong class code end or refuse cleanly,
// and no process is ever left behind.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const {
  Server, launchBrowser, signIn, signInToCatalogue, screenText, waitForScreen, pressKeys, groupMembers, until,
} = require('./harness');

const gone = (pid) => groupMembers(pid).length === 0;

test('two learners play at once and never see each other\'s screens', async (t) => {
  const server = await Server.start();
  const ann = await launchBrowser();
  const bob = await launchBrowser();
  t.after(async () => { await ann.close(); await bob.close(); await server.stop(); });
  const annPage = await ann.newPage();
  const bobPage = await bob.newPage();
  const [annPid, bobPid] = await Promise.all([
    signInToCatalogue(annPage, server, 'Ann'), signInToCatalogue(bobPage, server, 'Bob')]);
  assert.notStrictEqual(annPid, bobPid);

  // Ann opens the chest pain case, Bob the asthma case, at the same time.
  await Promise.all([pressKeys(annPage, annPid, ['Enter']), pressKeys(bobPage, bobPid, ['ArrowDown', 'Enter'])]);
  await waitForScreen(annPage, /Alan Reeve/);
  await waitForScreen(bobPage, /Lily Carter/);
  assert.doesNotMatch(await screenText(annPage), /Lily Carter/);
  assert.doesNotMatch(await screenText(bobPage), /Alan Reeve/);

  // Each has a directory of their own.
  const annCwd = fs.readlinkSync(`/proc/${annPid}/cwd`);
  const bobCwd = fs.readlinkSync(`/proc/${bobPid}/cwd`);
  assert.notStrictEqual(annCwd, bobCwd);
  for (const cwd of [annCwd, bobCwd]) assert.match(cwd, /\/learner-[0-9a-f]{16}$/);

  // A reload finds the same program, which draws its screen anew.
  await annPage.reload();
  await waitForScreen(annPage, /Alan Reeve/);
  assert.strictEqual(await server.pidOf('Ann'), annPid);
});

test('a closed tab ends its session after the grace period, leaving no process', async (t) => {
  const server = await Server.start(['--grace', '2']);
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const page = await browser.newPage();
  const pid = await signInToCatalogue(page, server, 'Cleo');
  await page.close();
  await until('the session to end', () => gone(pid), 20000, 100);
  await until('the server to log the end', () => server.log.some((line) => line.includes(`process ${pid} ended`)));
});

test('an idle learner is told the session ended, and its process is gone', async (t) => {
  const server = await Server.start(['--idle-limit', '3']);
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const page = await browser.newPage();
  await signIn(page, server.url, 'Dan');
  const pid = await server.pidOf('Dan');
  await page.waitForSelector('#ended:not([hidden])', { timeout: 20000 });
  assert.match(await page.$eval('#ended-text', (e) => e.textContent), /without a key/);
  await until('the process to be gone', () => gone(pid), 10000, 100);
});

test('a full class and a wrong class code are refused with a clear page', async (t) => {
  const server = await Server.start(['--max-sessions', '1', '--class-code', 'ward7']);
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const first = await browser.newPage();
  await signIn(first, server.url, 'Eve', 'wrong');
  assert.match(await first.$eval('#message', (e) => e.textContent), /class code is not right/);
  await signIn(first, server.url, 'Eve', 'ward7');
  await first.waitForFunction(() => window.term !== undefined);

  const other = await launchBrowser();
  t.after(() => other.close());
  const second = await other.newPage();
  await signIn(second, server.url, 'Fay', 'ward7');
  assert.match(await second.$eval('#message', (e) => e.textContent), /class is full/);
  assert.strictEqual(server.pidsOf('Fay').length, 0);

  // The same name from another browser is not given Eve's session.
  await signIn(second, server.url, 'Eve', 'ward7');
  assert.match(await second.$eval('#message', (e) => e.textContent), /in this class already/);
});

test('stopping the server ends every session and leaves no process', async (t) => {
  const server = await Server.start();
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const page = await browser.newPage();
  await signIn(page, server.url, 'Gus');
  const pid = await server.pidOf('Gus');
  server.child.kill('SIGTERM');
  const { code } = await server.exited;
  assert.strictEqual(code, 0);
  assert.ok(gone(pid), `process ${pid} outlived the server`);
});
