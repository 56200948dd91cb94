// The teacher's live view: the teacher watches a learner's screen as it is
// played, the learner is told, and nothing the teacher types reaches the
// program.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const {
  env, Server, launchBrowser, signInToCatalogue, screenText, pressKeys, until, tempDir, programState, sleep, teacherPasswordFile,
} = require('./harness');

test('the teacher watches a learner\'s screen live, read-only, and the learner is told', async (t) => {
  const passwordFile = teacherPasswordFile(t);
  const server = await Server.start(['--teacher-password-file', passwordFile]);
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const ada = await browser.newPage();
  const pid = await signInToCatalogue(ada, server, 'Ada');

  const origin = server.url.replace(/\/$/, '');
  const signedIn = await fetch(`${server.url}teacher/signin`, { method: 'POST', body: 'password=correct+horse', redirect: 'manual',
    headers: { Origin: origin, 'Content-Type': 'application/x-www-form-urlencoded' } });
  const [name, value] = signedIn.headers.get('set-cookie').split(';')[0].split('=');
  const teacher = await (await browser.createBrowserContext()).newPage();
  await teacher.setCookie({ name, value, url: `${server.url}teacher` });
  await teacher.goto(`${server.url}teacher/learner?name=Ada`);
  await Promise.all([teacher.waitForNavigation(), teacher.click('#watch')]);
  await teacher.waitForFunction(() => window.term !== undefined);
  const same = async () => (await screenText(teacher)) === (await screenText(ada));
  await until('the teacher to see the catalogue', async () => /Move the pointer to a case/.test(await screenText(teacher)) && same(), 20000, 100);
  await until('the learner to be told', () => ada.evaluate(() => /teacher is watching/.test(document.getElementById('status').textContent)), 10000);

  await pressKeys(ada, pid, ['ArrowDown', 'ArrowDown']);
  await until('the teacher to see the pointer move', same, 10000, 100);
  const before = programState(pid).switches;
  await teacher.keyboard.press('Enter');
  await teacher.keyboard.type('xyz');
  await sleep(500);
  assert.strictEqual(programState(pid).switches, before, 'a key of the teacher\'s reached the program');
  assert.ok(await same());

  await teacher.close();
  await until('the learner to be told the teacher left', () => ada.evaluate(() => /stopped watching/.test(document.getElementById('status').textContent)), 10000);
});
