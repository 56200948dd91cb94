// One client against the class: sign-ins and wrong class codes are
// limited per address, a session nobody opens ends soon, and a page at a
// DNS name that merely points here (DNS rebinding) is not served.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const http = require('node:http');
const { Server, groupMembers, until, originOf, signInByForm } = require('./harness');



// A request with the Host and Origin a rebound DNS name would give.
function requestAs(server, { host, origin, path = '/', upgrade = false }) {
  const url = new URL(server.url);
  const headers = { Host: host };
  if (origin) headers.Origin = origin;
  if (upgrade) {
    Object.assign(headers, {
      Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13',
      'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==',
    });
  }
  return new Promise((resolve, reject) => {
    const req = http.request({ host: url.hostname, port: url.port, path, headers });
    req.on('response', (res) => { res.resume(); resolve(res.statusCode); });
    req.on('upgrade', (res, socket) => { socket.destroy(); resolve(res.statusCode); });
    req.on('error', reject);
    req.end();
  });
}

test('one address cannot fill the class: sign-ins beyond its limit are refused', async (t) => {
  const server = await Server.start(['--sign-ins-per-minute', '5', '--max-sessions', '50']);
  t.after(() => server.stop());
  const results = await Promise.all(Array.from({ length: 40 }, (_, i) => signInByForm(server, `Learner ${i}`)));
  const started = results.filter((r) => r.status === 303);
  const refused = results.filter((r) => r.status === 429);
  assert.strictEqual(started.length, 5, results.map((r) => r.status).join(' '));
  assert.strictEqual(refused.length, 35);
  assert.ok(Number(refused[0].retryAfter) >= 1, `Retry-After ${refused[0].retryAfter}`);
  assert.match(refused[0].text, /Too many sign-ins from your address/);
  const sessions = server.log.filter((line) => /playing as process/.test(line));
  assert.strictEqual(sessions.length, 5);
});

test('wrong class codes from one address are limited, then not even checked', async (t) => {
  const server = await Server.start(['--class-code', 'ward7']);
  t.after(() => server.stop());
  for (let i = 0; i < 10; i++) assert.strictEqual((await signInByForm(server, 'Guesser', { code: `guess${i}` })).status, 403);
  const after = await signInByForm(server, 'Guesser', { code: 'ward7' });
  assert.strictEqual(after.status, 429);
  assert.match(after.text, /Too many wrong class codes/);
  assert.strictEqual(server.pidsOf('Guesser').length, 0);
});

test('a session whose terminal is never opened ends after the open limit, not the grace', async (t) => {
  const server = await Server.start(['--open-limit', '2', '--grace', '600']);
  t.after(() => server.stop());
  const first = await signInByForm(server, 'Nobody');
  assert.strictEqual(first.status, 303);
  const pid = await server.pidOf('Nobody');
  await until('the unopened session to end', () => groupMembers(pid).length === 0, 15000, 100);
  // Its learner can sign in again at once (with the resume code their browser keeps).
  assert.strictEqual((await signInByForm(server, 'Nobody', { cookie: first.cookies })).status, 303);
});

test('a Host that does not name this server is refused, with or without a matching Origin', async (t) => {
  const server = await Server.start(['--allow-host', 'class.example.org']);
  t.after(() => server.stop());
  const port = new URL(server.url).port;
  const rebound = `evil.example:${port}`;
  assert.strictEqual(await requestAs(server, { host: rebound }), 421);
  assert.strictEqual(await requestAs(server, { host: rebound, path: '/teacher' }), 421);
  assert.strictEqual(
    await requestAs(server, { host: rebound, origin: `http://${rebound}`, path: '/terminal', upgrade: true }), 421);
  // The server's own names still work.
  for (const host of [`127.0.0.1:${port}`, `localhost:${port}`, 'class.example.org']) {
    assert.strictEqual(await requestAs(server, { host }), 200, host);
  }
});

test('behind a trusted proxy each learner counts by the address the proxy saw', async (t) => {
  const server = await Server.start(['--sign-ins-per-minute', '2', '--trusted-proxy', '127.0.0.1']);
  t.after(() => server.stop());
  const via = async (name, forwarded) => (await fetch(`${server.url}signin`, {
    method: 'POST', redirect: 'manual', body: new URLSearchParams({ name }),
    headers: {
      'Content-Type': 'application/x-www-form-urlencoded', Origin: originOf(server), 'X-Forwarded-For': forwarded,
    },
  })).status;
  assert.strictEqual(await via('A1', '10.0.0.1'), 303);
  // A client's own X-Forwarded-For entries come first: only the last counts.
  assert.strictEqual(await via('A2', '192.0.2.99, 10.0.0.1'), 303);
  assert.strictEqual(await via('A3', '10.0.0.1'), 429);
  assert.strictEqual(await via('B1', '10.0.0.2'), 303);
});
