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

const { Server, tempDir, until, waitForKeyPrompt, freePort, startPostgres } = harness;
const connectTerminal = (proxy, cookie) => harness.connectTerminal(proxy, { cookie });

const cookiesOf = (res) => harness.setCookies(res).map((c) => c.split(';')[0]);

// Signs in through the proxy as a browser would: the sign-in page first
// (which brings the proxy's cookie), then the form.
// A browser that has the proxy's cookie of `server` already is sent there;
// `resume` is a resume code typed on the form.
async function signInThrough(proxy, name, { server, resume } = {}) {
  const kept = server ? [`wardround_server=${server}`] : [];
  const page = await fetch(proxy, { headers: kept.length ? { Cookie: kept.join('; ') } : {} });
  const jar = [...kept, ...cookiesOf(page)];
  await page.text();
  const res = await fetch(`${proxy}signin`, {
    method: 'POST', redirect: 'manual', body: new URLSearchParams(resume ? { name, resume } : { name }),
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', Origin: proxy.replace(/\/$/, ''), Cookie: jar.join('; ') },
  });
  const text = await res.text();
  return { status: res.status, text, cookie: [...jar, ...cookiesOf(res)].join('; '), server: /wardround_server=(\w+)/.exec(jar.join(';'))?.[1] };
}

// HAProxy in front of `servers` (id -> Server) as the first test sets it
// up; stopped after the test `t`.
async function startProxy(t, servers) {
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
  const log = [];
  haproxy.stderr.on('data', (text) => log.push(String(text)));
  t.after(() => {
    haproxy.kill('SIGTERM');
    fs.rmSync(dir, { recursive: true, force: true });
  });
  const url = `http://127.0.0.1:${port}/`;
  await until('HAProxy to answer', async () => (await fetch(url).catch(() => null))?.status === 200, 10000, 100);
  return { url, log };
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

// "One name plays once" holds for the class, not only for each server: the
// servers share who plays where through the records database, each
// learner held for a lease that their server renews. A sign-in of a
// learner playing on the other server is refused as on the same one; a
// sign-out lets the name go at once, and a server killed outright holds
// its learners only until their leases end.
test('a learner playing on one server is refused on another until that server lets the name go or dies', async (t) => {
  const postgres = startPostgres();
  t.after(() => postgres.stop());
  const lease = 4;
  const args = ['--trusted-proxy', '127.0.0.1', '--db', postgres.uri, '--sign-in-lease', String(lease),
    '--sign-ins-per-minute', '1000'];
  const servers = { ward1: await Server.start(args), ward2: await Server.start(args) };
  t.after(async () => { for (const server of Object.values(servers)) await server.stop(); });
  const { url: proxy, log } = await startProxy(t, servers);

  const ann = await signInThrough(proxy, 'Ann');
  assert.strictEqual(ann.status, 303, log.join(''));
  const home = ann.server;
  const away = home === 'ward1' ? 'ward2' : 'ward1';
  await servers[home].pidOf('Ann');
  // Another browser, which the proxy sends to the other server, with her code.
  const annCode = /wardround_resume=([^;]+)/.exec(ann.cookie)[1];
  const elsewhere = await signInThrough(proxy, 'Ann', { server: away, resume: annCode });
  assert.strictEqual(elsewhere.status, 409);
  assert.match(elsewhere.text, /playing already in another browser/);
  assert.strictEqual(servers[away].pidsOf('Ann').length, 0);

  // Bob plays on the other server; signing out there frees his name for this one.
  const bob = await signInThrough(proxy, 'Bob', { server: away });
  assert.strictEqual(bob.status, 303);
  const bobCode = /wardround_resume=([^;]+)/.exec(bob.cookie)[1];
  assert.strictEqual((await signInThrough(proxy, 'Bob', { server: home, resume: bobCode })).status, 409);
  const out = await fetch(`${proxy}signout`, {
    method: 'POST', redirect: 'manual', headers: { Origin: proxy.replace(/\/$/, ''), Cookie: bob.cookie },
  });
  assert.strictEqual(out.status, 303);
  await until('Bob to sign in on the first server once he signed out', async () =>
    (await signInThrough(proxy, 'Bob', { server: home, resume: bobCode })).status === 303, 10000, 200);

  // Ann's server is killed outright: nobody lets her name go, and her
  // lease still holds it for a while.
  servers[home].child.kill('SIGKILL');
  const killed = Date.now();
  await servers[home].exited;
  assert.strictEqual((await signInThrough(proxy, 'Ann', { server: away, resume: annCode })).status, 409,
    'held until the lease ends');
  // Then she plays on the other server, as the learner she is in the
  // class: with her resume code, which the class asks of her there too.
  let again;
  await until('Ann to sign in on the other server once her lease ended', async () => {
    again = await signInThrough(proxy, 'Ann', { server: away, resume: annCode });
    return again.status === 303;
  }, (lease + 6) * 1000, 200);
  const waited = (Date.now() - killed) / 1000;
  assert.ok(waited <= lease + 3, `Ann waited ${waited} s for a lease of ${lease} s`);
  await servers[away].pidOf('Ann');
  assert.match(again.cookie, /wardround_resume=/);
});

// The class's learners are the class's, not each server's: a name given
// on one server needs its resume code on every other, even while its
// learner plays nowhere, and with the code the learner goes on as
// themselves there. Each server's teacher sees who plays on every server.
test('a learner who signed out on one server needs their code on another, and every teacher sees who plays', async (t) => {
  const postgres = startPostgres();
  t.after(() => postgres.stop());
  const args = ['--trusted-proxy', '127.0.0.1', '--db', postgres.uri, '--sign-ins-per-minute', '1000',
    '--teacher-password-file', harness.teacherPasswordFile(t)];
  const servers = { ward1: await Server.start(args), ward2: await Server.start(args) };
  t.after(async () => { for (const server of Object.values(servers)) await server.stop(); });
  const { url: proxy, log } = await startProxy(t, servers);

  const ann = await signInThrough(proxy, 'Ann');
  assert.strictEqual(ann.status, 303, log.join(''));
  const home = ann.server;
  const away = home === 'ward1' ? 'ward2' : 'ward1';
  await servers[home].pidOf('Ann');
  const annCode = /wardround_resume=([^;]+)/.exec(ann.cookie)[1];
  const out = await fetch(`${proxy}signout`, {
    method: 'POST', redirect: 'manual', headers: { Origin: proxy.replace(/\/$/, ''), Cookie: ann.cookie },
  });
  assert.strictEqual(out.status, 303);
  await until('Ann\'s program to end', () => servers[home].log.some((line) => /process \d+ ended/.test(line)), 10000);

  // The other server has never had Ann: it asks the class, which knows her.
  const taken = await signInThrough(proxy, 'ann', { server: away });
  assert.strictEqual(taken.status, 403);
  assert.match(taken.text, /in this class already/);
  assert.strictEqual((await signInThrough(proxy, 'Ann', { server: away, resume: 'K7QM-2XHD-9RTW' })).status, 403);
  assert.strictEqual(servers[away].pidsOf('Ann').length, 0);
  // With her code she is Ann there, her name as the class keeps it, in a
  // directory of the same id.
  let back;
  await until('Ann to sign in on the other server with her code', async () => {
    back = await signInThrough(proxy, 'ann', { server: away, resume: annCode });
    return back.status === 303;
  }, 10000, 200);
  await servers[away].pidOf('Ann');
  const idIn = (server) => /^(learner-[0-9a-f]{16})\t[0-9a-f]{64}\tAnn$/m.exec(
    fs.readFileSync(path.join(server.data, 'learners.txt'), 'utf8'))?.[1];
  assert.ok(idIn(servers[home]));
  assert.strictEqual(idIn(servers[away]), idIn(servers[home]));

  // Bob plays on the first server; the other server's teacher sees him
  // there, and Ann here, with a link to watch her.
  const bob = await signInThrough(proxy, 'Bob', { server: home });
  assert.strictEqual(bob.status, 303);
  const teacher = servers[away];
  const signedIn = await fetch(`${teacher.url}teacher/signin`, {
    method: 'POST', body: 'password=correct+horse', redirect: 'manual',
    headers: { Origin: teacher.url.replace(/\/$/, ''), 'Content-Type': 'application/x-www-form-urlencoded' },
  });
  const cookie = harness.setCookies(signedIn)[0].split(';')[0];
  const page = await (await fetch(`${teacher.url}teacher`, { headers: { Cookie: cookie } })).text();
  const playing = /<ul id="live" data-live>(.*?)<\/ul>/s.exec(page)?.[1] ?? '';
  assert.match(playing, /Bob<\/a> <span class="server">on server \w+<\/span>/, page);
  assert.match(playing, /Ann<\/a>.*Watch/);
  assert.doesNotMatch(playing, /watch\?name=Bob/);
});

// Two servers on one machine sharing a SQLite records file share their
// sign-ins the same way, and one that stops lets its learners go.
test('two servers sharing a SQLite records file refuse a learner playing on the other', async (t) => {
  const dir = tempDir('wardround-shared-records-');
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const args = ['--db', path.join(dir, 'records.db')];
  const first = await Server.start(args);
  t.after(() => first.stop());
  const second = await Server.start(args);
  t.after(() => second.stop());
  const cy = await harness.signInByForm(first, 'Cy');
  assert.strictEqual(cy.status, 303);
  // Her code, as her browser keeps it.
  const resume = { cookie: cy.cookies.split('; ').find((c) => c.startsWith('wardround_resume=')) };
  const refused = await harness.signInByForm(second, 'Cy', resume);
  assert.strictEqual(refused.status, 409);
  assert.match(refused.text, /playing already in another browser/);
  assert.strictEqual((await harness.signInByForm(second, 'Cy')).status, 403, 'her name needs her code there too');
  await first.stop();
  assert.strictEqual((await harness.signInByForm(second, 'Cy', resume)).status, 303);
});
