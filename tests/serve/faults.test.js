// Faults contained: a request or a session whose handling fails ends
// alone while the others play on (the server built with its fault points
// armed), and a server out of descriptors neither spins nor stays shut.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const harness = require('./harness');
const { Server, groupMembers, tempDir, until, sleep, signInByForm } = harness;
const connectTerminal = (server, cookie) => harness.connectTerminal(server, { cookie });

// Starts a server program other than the usual one (through `env.serve`).
async function startWith(program, args) {
  const usual = harness.env.serve;
  harness.env.serve = program;
  try {
    return await Server.start(args);
  } finally {
    harness.env.serve = usual;
  }
}

test('a failing request answers 500 and a failing session ends alone', async (t) => {
  const faulty = process.env.WARDROUND_SERVE_FAULTY;
  assert.ok(faulty, 'the test needs WARDROUND_SERVE_FAULTY (run it through ctest)');
  const server = await startWith(faulty, []);
  t.after(() => server.stop());
  const ann = await signInByForm(server, 'Ann');
  const bob = await signInByForm(server, 'Bob');
  const annPid = await server.pidOf('Ann');
  const bobPid = await server.pidOf('Bob');
  const annSocket = connectTerminal(server, ann.cookie);
  const bobSocket = connectTerminal(server, bob.cookie);
  await Promise.all([annSocket.opened, bobSocket.opened]);

  const failed = await fetch(`${server.url}?wardround-fault`);
  assert.strictEqual(failed.status, 500);
  assert.strictEqual((await fetch(server.url)).status, 200, 'the next request is answered');

  annSocket.ws.send('kwardround-fault');
  assert.strictEqual((await annSocket.closed).code, 1000);
  assert.match(annSocket.messages.join('\n'), /^xThe server met an error in your session/m);
  await until('Ann\'s program to end', () => groupMembers(annPid).length === 0, 10000, 50);
  assert.ok(server.log.some((line) => /error in the session of process \d+.*fault made on purpose/.test(line)));

  // Bob's program took no harm and still answers his keys.
  const before = bobSocket.output;
  bobSocket.ws.send('k\x1b[B');
  await until('Bob\'s screen to answer', () => bobSocket.output > before, 10000, 20);
  assert.ok(groupMembers(bobPid).includes(bobPid));
  assert.strictEqual(server.child.exitCode, null);
  bobSocket.ws.close();
  await bobSocket.closed;
});

// CPU seconds the process has used.
function cpuSeconds(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

test('out of descriptors the server waits instead of spinning, and takes learners once some are free', async (t) => {
  // UndefinedBehaviorSanitizer's check of an object's type reads memory
  // through a pipe, so under make test-sanitize it reports a false fault
  // (and ends the server) exactly while the server is out of descriptors.
  if (process.env.UBSAN_OPTIONS) {
    t.skip('not under UndefinedBehaviorSanitizer: its type check needs a descriptor of its own');
    return;
  }
  const dir = tempDir('wardround-serve-ulimit-');
  const wrapper = path.join(dir, 'serve-with-64-descriptors');
  fs.writeFileSync(wrapper, `#!/bin/sh\nulimit -n 64\nexec '${harness.env.serve}' "$@"\n`, { mode: 0o755 });
  const server = await startWith(wrapper, []);
  const sockets = [];
  t.after(async () => {
    for (const socket of sockets) socket.destroy();
    await server.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });
  const { port } = new URL(server.url);
  for (let i = 0; i < 200; i++) {
    const socket = net.connect(Number(port), '127.0.0.1');
    socket.on('error', () => {});
    sockets.push(socket);
  }
  await until('the server to run out of descriptors',
    () => server.log.some((line) => /cannot accept connections/.test(line)), 10000);
  const start = cpuSeconds(server.child.pid);
  await sleep(2000);
  const used = cpuSeconds(server.child.pid) - start;
  assert.ok(used < 0.2, `the server used ${used} s of CPU in 2 s while out of descriptors`);
  assert.strictEqual(server.log.filter((line) => /cannot accept connections/.test(line)).length, 1, 'logged once');

  for (const socket of sockets) socket.destroy();
  const learner = await until('a sign-in once descriptors are free', async () => {
    const result = await signInByForm(server, 'Late').catch(() => null);
    return result && result.status === 303 ? result : null;
  }, 20000, 200).catch((error) => { throw new Error(`${error.message}; the server said: ${server.log.slice(-25).join(' | ')}`); });
  assert.strictEqual(learner.status, 303);
  assert.ok(server.log.some((line) => /accepting connections again/.test(line)));
});
