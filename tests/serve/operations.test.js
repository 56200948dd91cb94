// Run under the engines schools already use: /healthz and /readyz for the
// probes, SIGTERM with --drain-limit drains (no new learners, a notice to
// each, then the end), and /metrics passes Prometheus's own check and is
// scraped by a real Prometheus.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const harness = require('./harness');

const {
  Server, groupMembers, until, waitForKeyPrompt, originOf, signInByForm, tempDir, launchBrowser, signInToCatalogue,
  pressKeys, referencePath, freePort,
} = harness;
const connectTerminal = (server, cookie) => harness.connectTerminal(server, { cookie });

const statusOf = async (server, path) => (await fetch(`${server.url}${path.slice(1)}`)).status;

test('SIGTERM drains: ready no more, no new sign-ins, every learner told, then the end', async (t) => {
  const server = await Server.start(['--drain-limit', '8']);
  t.after(() => server.stop());
  assert.strictEqual(await statusOf(server, '/healthz'), 200);
  assert.strictEqual(await statusOf(server, '/readyz'), 200);
  const ann = await signInByForm(server, 'Ann');
  const pid = await server.pidOf('Ann');
  const socket = connectTerminal(server, ann.cookie);
  await socket.opened;
  await until('Ann\'s screen', () => socket.output > 0, 20000);
  await waitForKeyPrompt(pid);

  server.child.kill('SIGTERM');
  await until('the notice', () => socket.messages.some((m) => /^nThe server is stopping.*in 8 seconds at the latest/.test(m)), 5000);
  assert.strictEqual(await statusOf(server, '/readyz'), 503);
  assert.strictEqual(await statusOf(server, '/healthz'), 200, 'still alive while draining');
  const late = await signInByForm(server, 'Late');
  assert.strictEqual(late.status, 503);
  assert.match(late.text, /takes no new learners/);
  // Ann's program plays on until the limit.
  assert.ok(groupMembers(pid).includes(pid));
  const before = socket.output;
  socket.ws.send('k\x1b[B');
  await until('Ann\'s keys to be answered while draining', () => socket.output > before, 5000, 20);

  const { code } = await server.exited;
  assert.strictEqual(code, 0);
  assert.match(socket.messages.join('\n'), /^xThe server is shutting down/m);
  assert.strictEqual(groupMembers(pid).length, 0);
});

test('a drain lets a learner finish their part, then ends the session and the server', async (t) => {
  const server = await Server.start(['--drain-limit', '300']);
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const page = await browser.newPage();
  const pid = await signInToCatalogue(page, server, 'Fay');
  const { keys, score } = referencePath(0, 1, 'poor');
  await pressKeys(page, pid, ['Enter', ...keys.slice(0, 3)]);

  server.child.kill('SIGTERM');
  await until('draining', async () => (await statusOf(server, '/readyz')) === 503, 5000);
  // Still in the part: it plays on to its score.
  await pressKeys(page, pid, keys.slice(3, -1));
  assert.ok(groupMembers(pid).includes(pid), 'the session ended before the part did');
  await page.keyboard.press(keys.at(-1));
  await until('the session to end after the part', () => page.evaluate(() => {
    const ended = document.getElementById('ended');
    return ended && !ended.hidden && document.getElementById('ended-text').textContent;
  }), 10000).then((text) => assert.match(text, /Your part has been saved/));
  const { code } = await server.exited;
  assert.strictEqual(code, 0);
  assert.ok(server.log.some((line) => /drained, every session has ended/.test(line)));
  const csv = spawnSync(process.env.WARDROUND_REPORT, ['--db', `${server.data}/records.db`, '--class', '--csv'], { encoding: 'utf8' });
  assert.match(csv.stdout, new RegExp(`Fay.*${score}`));
});

test('a drain ends as soon as the last learner has gone', async (t) => {
  const server = await Server.start(['--drain-limit', '600']);
  t.after(() => server.stop());
  const bob = await signInByForm(server, 'Bob');
  await server.pidOf('Bob');
  server.child.kill('SIGTERM');
  await until('draining', async () => (await statusOf(server, '/readyz')) === 503, 5000);
  await fetch(`${server.url}signout`, { method: 'POST', redirect: 'manual', headers: { Cookie: bob.cookie, Origin: originOf(server) } });
  const { code } = await server.exited;
  assert.strictEqual(code, 0);
  assert.ok(server.log.some((line) => /drained, every session has ended/.test(line)));
});

test('/metrics counts what happened and passes promtool check metrics', async (t) => {
  const server = await Server.start(['--class-code', 'ward7']);
  t.after(() => server.stop());
  const cara = await signInByForm(server, 'Cara', { code: 'ward7' });
  assert.strictEqual(cara.status, 303);
  assert.strictEqual((await signInByForm(server, 'Dov', { code: 'wrong' })).status, 403);
  const socket = connectTerminal(server, cara.cookie);
  await socket.opened;
  await until('Cara\'s screen', () => socket.output > 0, 20000);
  await waitForKeyPrompt(await server.pidOf('Cara'));
  const before = socket.output;
  socket.ws.send('k\x1b[B');
  await until('an answer to the key', () => socket.output > before, 5000, 20);

  const res = await fetch(`${server.url}metrics`, { headers: { Host: 'prometheus.monitoring.svc:9090' } });
  assert.strictEqual(res.status, 200, 'a scraper may use any name');
  assert.match(res.headers.get('content-type'), /^text\/plain; version=0\.0\.4/);
  const text = await res.text();
  const check = spawnSync('promtool', ['check', 'metrics'], { input: text, encoding: 'utf8' });
  assert.strictEqual(check.error, undefined, 'promtool (Debian: prometheus) must be installed');
  assert.strictEqual(check.status, 0, `${check.stdout}${check.stderr}\n${text}`);
  assert.strictEqual(`${check.stdout}${check.stderr}`.trim(), '', 'promtool found problems');
  const value = (name) => {
    const line = text.split('\n').find((l) => l.startsWith(`${name} `));
    assert.ok(line, `${name} is missing`);
    return Number(line.slice(name.length + 1));
  };
  assert.strictEqual(value('wardround_sessions'), 1);
  assert.strictEqual(value('wardround_sign_ins_total'), 1);
  assert.strictEqual(value('wardround_refusals_total{cause="wrong_code"}'), 1);
  assert.ok(value('wardround_key_to_screen_seconds_count') >= 1);
  assert.ok(value('wardround_output_bytes_total') >= socket.output);
  assert.strictEqual(value('wardround_input_bytes_total'), 3);
  socket.ws.close();
  await socket.closed;
});

test('a real Prometheus scrapes /metrics and sees the class', async (t) => {
  const server = await Server.start([]);
  t.after(() => server.stop());
  const eve = await signInByForm(server, 'Eve');
  assert.strictEqual(eve.status, 303);
  const socket = connectTerminal(server, eve.cookie);
  await socket.opened;
  await until('Eve\'s screen', () => socket.output > 0, 20000);

  const dir = tempDir('wardround-prometheus-');
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const target = new URL(server.url).host;
  fs.writeFileSync(path.join(dir, 'prometheus.yml'), [
    'global:', '  scrape_interval: 1s', '  scrape_timeout: 1s',
    'scrape_configs:', '  - job_name: wardround', '    static_configs:', `      - targets: ['${target}']`, '',
  ].join('\n'));
  const port = await freePort();
  const prometheus = spawn('prometheus', [
    `--config.file=${path.join(dir, 'prometheus.yml')}`, `--storage.tsdb.path=${path.join(dir, 'data')}`,
    `--web.listen-address=127.0.0.1:${port}`,
  ], { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  prometheus.stderr.on('data', (chunk) => { log += chunk; });
  const ended = new Promise((resolve) => prometheus.once('exit', resolve));
  t.after(async () => { prometheus.kill('SIGTERM'); await ended; });

  const query = async (expr) => {
    try {
      const res = await fetch(`http://127.0.0.1:${port}/api/v1/query?query=${encodeURIComponent(expr)}`);
      if (res.status !== 200) return null;
      const body = await res.json();
      return body.data.result.length ? Number(body.data.result[0].value[1]) : null;
    } catch {
      return null; // not listening yet
    }
  };
  try {
    await until('Prometheus to scrape the server', async () => (await query('up{job="wardround"}')) === 1, 30000, 200);
    await until('the session in Prometheus', async () => (await query('wardround_sessions')) === 1, 10000, 200);
    await until('the sign-in in Prometheus', async () => (await query('wardround_sign_ins_total')) === 1, 10000, 200);
  } catch (error) {
    error.message += `\nprometheus said:\n${log.slice(-4000)}`;
    throw error;
  }
  socket.ws.close();
  await socket.closed;
});
