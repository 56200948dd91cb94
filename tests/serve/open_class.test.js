// An open class in real browsers: a learner's name is theirs once they
// have signed in with it. Another browser typing it (in any spelling, or
// forged with look-alike or invisible characters) gets neither the
// learner's screen nor their printouts, while the learner plays and after
// they have finished; the learner goes on from another browser with the
// resume code they were shown.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const {
  env, Server, launchBrowser, signIn, waitForScreen, waitForKeyPrompt, screenCaughtUp, pressKeys, referencePath, until,
  connectTerminal, signInByForm, tempDir,
} = require('./harness');

const message = (page) => page.$eval('#message', (e) => e.textContent);
const statusOf = (page, url) => page.evaluate((u) => fetch(u).then((r) => r.status), url);

// What a browser without Ann's code meets for each way of typing her name.
async function refusedEverywhere(page, server) {
  const tries = [
    ['Ann Smith', /in this class already/],
    ['ann  SMITH', /in this class already/],
    ['Ann Smith\u200b', /invisible/],
    ['\u0410nn Smith', /alphabets/],
    ['Ann Smith\u202eevil', /control|direction/],
    ['Ann Srnith', /looks too much like/],
  ];
  for (const [name, refusal] of tries) {
    await signIn(page, server.url, name, 'ward7');
    assert.match(await message(page), refusal, name);
  }
  await signIn(page, server.url, 'Ann Smith', 'ward7', { resume: 'K7QM-2XHD-9RTW' });
  assert.match(await message(page), /in this class already/);
  assert.strictEqual(await page.evaluate(() => window.term), undefined, 'a terminal was opened');
  for (const file of ['/printout', '/printout/view']) assert.strictEqual(await statusOf(page, file), 401, file);
  assert.strictEqual(server.pidsOf('Ann Smith').length, 1, 'a second program was started for Ann');
}

test('another browser typing a playing or a finished learner\'s name gets neither screen nor printouts', async (t) => {
  const server = await Server.start(['--class-code', 'ward7']);
  const ann = await launchBrowser();
  const other = await launchBrowser();
  t.after(async () => { await ann.close(); await other.close(); await server.stop(); });

  // Ann is shown her code once, then plays a part and prints its chart.
  const annPage = await ann.newPage();
  const code = await signIn(annPage, server.url, 'Ann Smith', 'ward7');
  assert.match(code, /^[0-9A-Z]{4}-[0-9A-Z]{4}-[0-9A-Z]{4}$/);
  await annPage.waitForFunction(() => window.term !== undefined);
  const pid = await server.pidOf('Ann Smith');
  await waitForScreen(annPage, /Move the pointer to a case/, 60000);
  await waitForKeyPrompt(pid);
  await screenCaughtUp(annPage);
  const plan = referencePath(0, 1, 'best');
  await pressKeys(annPage, pid, ['Enter', ...plan.keys]);
  await annPage.waitForSelector('#printout:not([hidden])');
  assert.strictEqual(await statusOf(annPage, '/printout'), 200);
  // The welcome page shows the code only once.
  await annPage.goto(`${server.url}welcome`);
  assert.strictEqual(new URL(annPage.url()).pathname, '/');
  await annPage.waitForFunction(() => window.term !== undefined);

  const otherPage = await other.newPage();
  await refusedEverywhere(otherPage, server);
  // Nor does the terminal open without Ann's session.
  const socket = connectTerminal(server);
  await socket.opened;
  const closed = await socket.closed;
  assert.strictEqual(socket.output, 0);
  assert.ok(socket.messages.some((m) => /not known here/.test(m)), JSON.stringify(socket.messages));
  assert.ok(closed);

  // Ann signs out: her program ends, her name stays hers.
  await Promise.all([annPage.waitForNavigation(), annPage.click('#signout button')]);
  await until('Ann\'s program to end', () => server.log.some((line) => line.includes(`process ${pid} ended`)));
  await refusedEverywhere(otherPage, server);
  // Signing out forgot her on that computer too.
  await signIn(annPage, server.url, 'Ann Smith', 'ward7');
  assert.match(await message(annPage), /in this class already/);

  // On another computer her code (typed in any case) brings her back, to
  // her own directory and her own chart, without the class code.
  await signIn(otherPage, server.url, 'ann smith', undefined, { resume: code.toLowerCase() });
  await otherPage.waitForFunction(() => window.term !== undefined);
  await until('Ann\'s second program', () => server.pidsOf('Ann Smith').length === 2);
  await otherPage.waitForSelector('#printout:not([hidden])');
  const chart = await otherPage.evaluate(() => fetch('/printout').then((r) => r.text()));
  assert.match(chart, new RegExp(`YOUR SCORE IS: ${plan.score} out of 100`));
  const [first, second] = server.pidsOf('Ann Smith');
  assert.notStrictEqual(first, second);
});

test('a class list admits only its names, in its spelling', async (t) => {
  const dir = tempDir('wardround-class-list-');
  const list = path.join(dir, 'ward7.txt');
  fs.writeFileSync(list, '# ward 7\nGrace Hopper\nAda Lovelace\tgroup B\n');
  const server = await Server.start(['--class-list', list]);
  t.after(async () => { await server.stop(); fs.rmSync(dir, { recursive: true, force: true }); });

  const refused = await signInByForm(server, 'Alan Turing');
  assert.strictEqual(refused.status, 400);
  assert.match(refused.text, /not on this class&#39;s list/);
  const grace = await signInByForm(server, 'grace   HOPPER');
  assert.strictEqual(grace.status, 303);
  await until('Grace\'s program', () => server.pidsOf('Grace Hopper').length === 1);

  // A list that cannot be used stops the server at start, with its line.
  fs.writeFileSync(list, 'Grace Hopper\ngrace hopper\n');
  const started = spawnSync(env.serve, ['--cases', env.cases, '--data', path.join(dir, 'data'), '--listen', '127.0.0.1:0',
    '--program', env.program, '--open-class', '--class-list', list], { encoding: 'utf8', timeout: 30000 });
  assert.strictEqual(started.status, 2, started.stderr);
  assert.match(started.stderr, /ward7\.txt:2: the same name as line 1/);
});
