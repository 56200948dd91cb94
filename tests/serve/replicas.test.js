// Two servers behind Debian's HAProxy, as deploy/haproxy.cfg sets them
// up: each learner stays on the server that runs their program (by the
// proxy's own cookie), and a server told to stop drains: the proxy sends
// new learners to the other while the draining one's learners play on,
// a reload included.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const harness = require('./harness');

const { Server, tempDir, until, waitForKeyPrompt, freePort } = harness;
const connectTerminal = (proxy, cookie) => harness.connectTerminal(proxy, { cookie });

const cookiesOf = (res) => harness.setCookies(res).map((c) => c.split(';')[0]);

// Signs in through the proxy as a browser would: the sign-in page first
// (which brings the proxy's cookie), then the form.
async function signInThrough(proxy, name) {
  const page = await fetch(proxy);
  const jar = cookiesOf(page);
  await page.text();
  const res = await fetch(`${proxy}signin`, {
    method: 'POST', redirect: 'manual', body: new URLSearchParams({ name }),
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', Origin: proxy.replace(/\/$/, ''), Cookie: jar.join('; ') },
  });
  await res.text();
  return { status: res.status, cookie: [...jar, ...cookiesOf(res)].join('; '), server: /wardround_server=(\w+)/.exec(jar.join(';'))?.[1] };
}

test('behind HAProxy each learner stays on their server, and a draining server gets no one new', async (t) => {
  const args = ['--trusted-proxy', '127.0.0.1', '--drain-limit', '60'];
  const servers = { ward1: await Server.start(args), ward2: await Server.start(args) };
  const dir = tempDir('wardround-haproxy-');
  const port = await freePort();
  const backends = Object.entries(servers).map(([id, s]) => `    server ${id} ${new URL(s.url).host} cookie ${id}`);
  fs.writeFileSync(path.join(dir, 'haproxy.cfg'), [
    'defaults', '    mode http', '    timeout connect 5s', '    timeout client 1h', '    timeout server 1h',
    '    timeout tunnel 1h', 'frontend class', `    bind 127.0.0.1:${port}`,
    '    http-request set-header X-Forwarded-For %[src]', '    default_backend wardround', 'backend wardround',
    '    balance roundrobin', '    cookie wardround_server insert indirect nocache httponly', '    option persist',
    '    option httpchk GET /readyz', '    http-check expect status 200',
    '    timeout check 5s', '    default-server check inter 300ms fall 2 rise 2', ...backends, ''].join('\n'));
  const haproxy = spawn('haproxy', ['-db', '-f', path.join(dir, 'haproxy.cfg')], { stdio: ['ignore', 'ignore', 'pipe'] });
  const haproxyLog = [];
  haproxy.stderr.on('data', (text) => haproxyLog.push(String(text)));
  const sockets = [];
  t.after(async () => {
    for (const socket of sockets) socket.ws.terminate();
    haproxy.kill('SIGTERM');
    for (const server of Object.values(servers)) await server.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });
  const proxy = `http://127.0.0.1:${port}/`;
  await until('HAProxy to answer', async () => (await fetch(proxy).catch(() => null))?.status === 200, 10000, 100);

  // Four learners, spread over both servers, each playing where the proxy's cookie says.
  const learners = [];
  for (const name of ['Ann', 'Bob', 'Cy', 'Di']) {
    const learner = await signInThrough(proxy, name);
    assert.strictEqual(learner.status, 303, haproxyLog.join(''));
    assert.ok(servers[learner.server], `no proxy cookie for ${name}`);
    await servers[learner.server].pidOf(name);
    const other = learner.server === 'ward1' ? servers.ward2 : servers.ward1;
    assert.strictEqual(other.pidsOf(name).length, 0, `${name} has a session on the other server`);
    learner.socket = connectTerminal(proxy, learner.cookie);
    sockets.push(learner.socket);
    await learner.socket.opened;
    learners.push({ name, ...learner });
  }
  assert.deepStrictEqual(new Set(learners.map((l) => l.server)), new Set(['ward1', 'ward2']));
  for (const l of learners) {
    await until(`${l.name}'s screen through the proxy`, () => l.socket.output > 0, 30000)
      .catch((error) => { throw new Error(`${error.message}; the page was sent: ${l.socket.messages.join(' | ')}`); });
  }

  // ward1 is told to stop: its learners are told and play on; the proxy
  // sends the next learners to ward2.
  servers.ward1.child.kill('SIGTERM');
  const onFirst = learners.filter((l) => l.server === 'ward1');
  for (const l of onFirst) {
    await until(`${l.name} to be told`, () => l.socket.messages.some((m) => /^nThe server is stopping/.test(m)), 5000);
  }
  // Its /readyz says 503 at once; the proxy checks every 300 ms and
  // takes a server out after two failed checks.
  let probes = 0;
  await until('the proxy to see ward1 draining', async () => {
    const probe = await fetch(proxy);
    await probe.text();
    const server = /wardround_server=(\w+)/.exec(cookiesOf(probe).join(';'))?.[1];
    probes = server === 'ward2' ? probes + 1 : 0;
    return probes >= 4;
  }, 10000, 100);
  for (let i = 0; i < 4; i++) {
    const late = await signInThrough(proxy, `Late ${i}`);
    assert.strictEqual(late.status, 303);
    assert.strictEqual(late.server, 'ward2');
  }
  // A reload on the draining server still finds the learner's program there.
  const reloaded = onFirst[0];
  reloaded.socket.ws.close();
  await reloaded.socket.closed;
  reloaded.socket = connectTerminal(proxy, reloaded.cookie);
  sockets.push(reloaded.socket);
  await reloaded.socket.opened;
  await until('the screen again after a reload', () => reloaded.socket.output > 0, 10000)
    .catch((error) => { throw new Error(`${error.message}; the page was sent: ${reloaded.socket.messages.join(' | ')}`); });
  for (const l of onFirst) {
    await waitForKeyPrompt(await servers.ward1.pidOf(l.name));
    const before = l.socket.output;
    l.socket.ws.send('k\x1b[B');
    await until(`${l.name} to play on while ward1 drains`, () => l.socket.output > before, 10000, 20);
  }
});
