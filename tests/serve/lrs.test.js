// The xAPI statements of the parts played sent to a learning record store
// (a store of the test's own, lrs_store.js) as they happen: each order while
// the part is played, once each, with the ids of the teacher's download;
// after the store was down or busy, after a restart of the server, and
// refused for good (logged, not tried again) when it refuses them.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const {
  env, Server, launchBrowser, signInToCatalogue, pressKeys, referencePath, screenText, waitForScreen, until, sleep, tempDir,
  teacherPasswordFile, setCookies,
} = require('./harness');
const { LrsStore } = require('./lrs_store');

// Plays part 1 of the first case, ordering nothing or along the keys of a
// reference path, back to the catalogue (`started`: from within the part).
async function playAPart(page, pid, keys = [], { started = false } = {}) {
  await pressKeys(page, pid, [...(started ? [] : ['Enter']), ...keys]);
  for (let i = 0; i < 40 && !/Move the pointer to a case/.test(await screenText(page)); i++) {
    await pressKeys(page, pid, ['F10']);
  }
  await waitForScreen(page, /Move the pointer to a case/);
}

const completions = (lrs) => [...lrs.stored.values()].filter((s) => s.verb.id.endsWith('/completed'));
const verbs = (statements) => statements.map((s) => s.verb.id.replace(/.*\//, ''));

// The value of one sample of the server's /metrics, and the page itself.
async function metrics(server) {
  const text = await (await fetch(`${server.url}metrics`)).text();
  const value = (name) => {
    const line = text.split('\n').find((l) => l.startsWith(`${name} `));
    return line === undefined ? undefined : Number(line.slice(name.length + 1));
  };
  return { text, value };
}

// The teacher's download of every statement, by attempt.
async function downloaded(server) {
  const origin = server.url.replace(/\/$/, '');
  const signedIn = await fetch(`${server.url}teacher/signin`, {
    method: 'POST', body: 'password=correct+horse', redirect: 'manual',
    headers: { Origin: origin, 'Content-Type': 'application/x-www-form-urlencoded' },
  });
  const cookie = setCookies(signedIn)[0].split(';')[0];
  const text = await (await fetch(`${server.url}teacher/statements.jsonl`, { headers: { Cookie: cookie } })).text();
  const byAttempt = new Map();
  for (const s of text.trim().split('\n').map((line) => JSON.parse(line))) {
    const attempt = s.context.registration;
    byAttempt.set(attempt, [...(byAttempt.get(attempt) || []), s]);
  }
  return byAttempt;
}

test('each part\'s statements reach the store once: sent as it ends, after the store was down or busy, refused for good on a 4xx', async (t) => {
  const lrs = await LrsStore.start();
  t.after(() => lrs.stop());
  const dir = tempDir('wardround-lrs-');
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const credentials = path.join(dir, 'lrs.credentials');
  fs.writeFileSync(credentials, 'wardround:lrs secret\n', { mode: 0o644 });
  const args = ['--teacher-password-file', teacherPasswordFile(t), '--lrs', lrs.endpoint, '--lrs-credentials', credentials];
  // Credentials others may read, or in the address, are refused at start.
  const refusal = (extra) => spawnSync(env.serve, ['--cases', env.cases, '--data', dir, '--listen', '127.0.0.1:0',
    '--program', env.program, '--open-class', ...extra], { encoding: 'utf8', timeout: 20000 });
  let refused = refusal(args);
  assert.strictEqual(refused.status, 2, refused.stderr);
  assert.match(refused.stderr, /credentials file .*lrs\.credentials may be read or written by others: chmod 600/);
  fs.chmodSync(credentials, 0o600);
  refused = refusal([...args.slice(0, 3), lrs.endpoint.replace('//', '//wardround:lrs%20secret@'), ...args.slice(4)]);
  assert.strictEqual(refused.status, 2, refused.stderr);
  assert.match(refused.stderr, /--lrs takes no user name or password/);
  assert.doesNotMatch(refused.stderr, /secret/);
  const server = await Server.start(args);
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const page = await browser.newPage();
  const pid = await signInToCatalogue(page, server, 'Ada');

  // Sent as they happen: the start as the part starts, each order while
  // the part is played, the score as it is shown; the ids and statements
  // of the teacher's download.
  await pressKeys(page, pid, ['Enter']);
  await until('the start of the part in the store', () => lrs.stored.size === 1, 20000);
  const first = [...lrs.stored.values()][0].context.registration;
  const { keys } = referencePath(0, 1, 'poor');
  let pressed = 0;
  const responded = () => lrs.statementsOf(first).some((s) => s.verb.id.endsWith('/responded'));
  while (!responded()) {
    assert.ok(pressed < keys.length, 'no order reached the store while the part was played');
    await pressKeys(page, pid, [keys[pressed++]]);
    // An order is given with Enter: its statement comes within moments.
    if (keys[pressed - 1] === 'Enter') await until('an order in the store', responded, 2000).catch(() => {});
  }
  assert.strictEqual(completions(lrs).length, 0, 'an order reached the store before the part was scored');
  await pressKeys(page, pid, keys.slice(pressed));
  await until('the score in the store', () => completions(lrs).length === 1, 20000);
  await playAPart(page, pid, [], { started: true });
  const mine = lrs.statementsOf(first);
  assert.deepStrictEqual(verbs(mine).filter((v, i, all) => all.indexOf(v) === i), ['initialized', 'responded', 'completed']);
  assert.deepStrictEqual(mine, (await downloaded(server)).get(first), 'the store has what the download has');
  assert.ok(lrs.requests.every((r) => r.status === 200), JSON.stringify(lrs.requests));
  assert.ok(lrs.requests.length > 2, 'sent in pieces as the part went');

  // The store down while the part ends: sent once it is back.
  await lrs.down();
  await playAPart(page, pid);
  await until('a try that found no store', () => server.log.some((l) => /statements of attempt \S+ not taken \(.*refused/i.test(l)), 30000);
  await lrs.up();
  await until('the second part\'s statements', () => completions(lrs).length === 2, 30000);

  // Busy (503) while the teacher imports part of the download: the batch
  // meets ids the store has (409), so its statements go one at a time and
  // each is stored once.
  lrs.failing = 503;
  await playAPart(page, pid, keys);
  const third = [...(await downloaded(server)).entries()].find(([attempt]) => lrs.statementsOf(attempt).length === 0);
  assert.ok(third, 'the third attempt is in the download');
  const [attempt, statements] = third;
  assert.ok(statements.length >= 3);
  await until('every statement of the part waiting behind a busy answer', () => server.log.some((l) =>
    l.includes(`${statements.length} statements of attempt ${attempt} not taken (status 503`)), 30000);
  // Two as the server makes them, and one the store has in another form.
  const altered = { ...statements[2], timestamp: '2000-01-01T00:00:00Z' };
  lrs.import([statements[0], statements[1], altered]);
  lrs.failing = 0;
  await until('the batch logged as sent', () => server.log.some((l) => l.includes(`statements of attempt ${attempt} sent`)), 40000);
  assert.deepStrictEqual(lrs.statementsOf(attempt), [statements[0], statements[1], altered, ...statements.slice(3)]);
  assert.ok(server.log.some((l) => l.includes(`the LRS has statement ${statements[2].id} already`)), server.log.join('\n'));
  // The batch met a 409; alone, the two the same were answered 204, the
  // altered one 409, the rest 200.
  const last = lrs.requests.slice(-(statements.length + 1));
  assert.deepStrictEqual(last.map((r) => [r.status, r.count]),
    [[409, statements.length], [204, 1], [204, 1], [409, 1], ...statements.slice(3).map(() => [200, 1])]);
  const ids = [...lrs.stored.keys()];
  assert.strictEqual(new Set(ids).size, ids.length);

  // Credentials the store no longer takes (401): kept as refused, logged,
  // and not tried again.
  lrs.password = 'another secret';
  await playAPart(page, pid);
  await until('the refusal logged', () => server.log.some((l) => /LRS refused \d+ statements of attempt \S+ \(status 401/.test(l)), 30000);
  await until('nothing left waiting', async () => (await metrics(server)).value('wardround_lrs_queue') === 0, 20000);
  const tries = lrs.requests.length;
  await sleep(5000);
  assert.strictEqual(lrs.requests.length, tries, 'a refused batch was tried again');
  assert.strictEqual(completions(lrs).length, 3);
  assert.ok(!server.log.some((l) => l.includes('lrs secret')), 'the password reached the log');
});

test('statements queued while the store is down reach it after the server restarts, each once', async (t) => {
  const lrs = await LrsStore.start();
  t.after(() => lrs.stop());
  await lrs.down();
  const dir = tempDir('wardround-lrs-restart-');
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const credentials = path.join(dir, 'lrs.credentials');
  fs.writeFileSync(credentials, 'wardround:lrs secret\n', { mode: 0o600 });
  const args = ['--teacher-password-file', teacherPasswordFile(t), '--lrs', lrs.endpoint, '--lrs-credentials', credentials,
    '--db', path.join(dir, 'records.db')];

  const first = await Server.start(args);
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const page = await browser.newPage();
  const pid = await signInToCatalogue(page, first, 'Ada');
  await playAPart(page, pid, referencePath(0, 1, 'poor').keys);
  const [[attempt, statements]] = [...(await downloaded(first)).entries()];
  await until('the part\'s statements all waiting', async () =>
    (await metrics(first)).value('wardround_lrs_queue') === statements.length, 20000);
  await page.close();
  await first.stop();
  assert.strictEqual(lrs.stored.size, 0);

  await lrs.up();
  const second = await Server.start(args);
  t.after(() => second.stop());
  await until('the statements in the store', () => lrs.statementsOf(attempt).length === statements.length, 30000);
  assert.deepStrictEqual(lrs.statementsOf(attempt), statements, 'in order, as the download has them');
  assert.ok(lrs.requests.every((r) => r.status === 200), JSON.stringify(lrs.requests));
  const ids = lrs.requests.reduce((n, r) => n + r.count, 0);
  assert.strictEqual(ids, statements.length, 'each sent once');

  // What /metrics says of it, in the form Prometheus reads.
  const { text, value } = await metrics(second);
  const check = spawnSync('promtool', ['check', 'metrics'], { input: text, encoding: 'utf8' });
  assert.strictEqual(check.error, undefined, 'promtool (Debian: prometheus) must be installed');
  assert.strictEqual(check.status, 0, `${check.stdout}${check.stderr}\n${text}`);
  assert.strictEqual(value('wardround_lrs_queue'), 0);
  assert.strictEqual(value('wardround_lrs_statements_total{result="sent"}'), statements.length);
  assert.strictEqual(value('wardround_lrs_statements_total{result="refused"}'), 0);
  assert.strictEqual(value('wardround_event_streams'), 0);
});
