// Run under the engines schools already use: /healthz and /readyz for the
// probes, SIGTERM with --drain-limit drains (no new learners, a notice to
// each, then the end), and /metrics passes Prometheus's own check.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const harness = require('./harness');

const { Server, groupMembers, until, waitForKeyPrompt, originOf, signInByForm } = harness;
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
  await until('the notice', () => socket.messages.some((m) => /^nThe server is stopping.*ends in 8 seconds/.test(m)), 5000);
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
