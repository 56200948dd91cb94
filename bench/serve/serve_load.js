// Many learners at once, each a scripted client playing the best path of
// case 0 part 1 by keys, on wardround-serve or on a peer a teacher could
// pick instead (shellinabox, wetty) serving the same program: the memory each
// session costs, the CPU the class takes, and the time from a key to the
// first bytes of the screen's answer reaching the client.
//   node serve_load.js wardround-serve|shellinabox|wetty LEARNERS [CLIENT_PROCESSES]
// The learners are spread over CLIENT_PROCESSES node processes (default:
// one for each 25 learners, at most 16), so that the time a client takes
// to notice an answer is not the tail of one overloaded event loop; this
// process starts the server and measures it. Environment as for the browser
// tests (WARDROUND_SERVE, WARDROUND, WARDROUND_CASES, WARDROUND_GUIDES,
// SERVE_KEY_PLAN, NODE_PATH; WETTY_MODULES, the node_modules holding wetty
// and socket.io-client). Prints one JSON line.
'use strict';
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { spawn, fork } = require('node:child_process');
const WebSocket = require('ws');
const { env, Server, referencePath, waitForKeyPrompt, sleep, tempDir, until } = require('../../tests/serve/harness');

// SERVE_LOAD_THINK_MS: how long each learner waits before the next key,
// once the program waits for it (0: at once, every learner as fast as the
// program answers).
const think = Number(process.env.SERVE_LOAD_THINK_MS || 0);

// A browser's bytes for each key name of the plan.
const sequences = { Enter: '\r', Home: '\x1b[H', End: '\x1b[F', ArrowUp: '\x1b[A', ArrowDown: '\x1b[B',
  PageUp: '\x1b[5~', PageDown: '\x1b[6~', Escape: '\x1b', F1: '\x1bOP', F10: '\x1b[21~' };

function statFields(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
}
// A process and all its descendants.
function tree(root) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const parent = Number(statFields(entry)[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch { /* gone */ }
  }
  const all = [];
  const walk = (pid) => { all.push(pid); for (const c of children.get(pid) || []) walk(c); };
  walk(root);
  return all;
}
const pss = (pid) => {
  try { return Number(/^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]); } catch { return 0; }
};
const ticks = (pid) => { try { const f = statFields(pid); return Number(f[11]) + Number(f[12]); } catch { return 0; } };
const isProgram = (pid) => { try { return fs.readlinkSync(`/proc/${pid}/exe`) === fs.realpathSync(env.program); } catch { return false; } };

// wardround-serve: sign in, then the terminal's WebSocket.
async function serveConnect(url, name) {
  const origin = url.replace(/\/$/, '');
  const res = await fetch(`${url}signin`, {
    method: 'POST', redirect: 'manual', body: new URLSearchParams({ name }),
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', Origin: origin },
  });
  const cookie = (res.headers.get('set-cookie') || '').split(';')[0];
  if (res.status !== 303 || !cookie) throw new Error(`${name}: sign-in answered ${res.status}`);
  const ws = new WebSocket(`${url.replace('http', 'ws')}terminal`, { headers: { Cookie: cookie }, origin });
  const connection = { onOutput: null, send: (bytes) => ws.send(`k${bytes}`), close: () => ws.close() };
  ws.on('message', (data, binary) => { if (binary && connection.onOutput) connection.onOutput(); });
  await new Promise((resolve, reject) => { ws.on('open', resolve); ws.on('error', reject); });
  return connection;
}

async function freePort() {
  return new Promise((resolve) => {
    const probe = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function startShellinabox() {
  const dir = tempDir('wardround-shellinabox-');
  fs.writeFileSync(path.join(dir, 'INSTALL.DBA'), 'video("cga","color","off")\r\nsound_effects("on")\r\n');
  fs.writeFileSync(path.join(dir, 'run.sh'),
    `#!/bin/sh\nWARDROUND_TONES=escape exec '${env.program}' --cases '${env.cases}' --no-editors\n`, { mode: 0o755 });
  const user = process.getuid() === 0 ? 'root:root' : 'SELF';  // as root the service names its user
  const port = await freePort();
  const service = user === 'SELF' ? `/:SELF:${dir}:${dir}/run.sh`.replace('SELF:', `${process.env.USER}:${process.env.USER}:`)
    : `/:${user}:${dir}:${dir}/run.sh`;
  const child = spawn('shellinaboxd', ['-t', '-p', String(port), '--localhost-only', '--no-beep', '-s', service],
    { stdio: 'ignore' });
  const url = `http://127.0.0.1:${port}/`;
  await until('shellinabox to listen', async () => fetch(url).then(() => true, () => false), 10000, 100);
  return { url, dir, child, known: new Set(), stop: async () => {
    const pids = tree(child.pid);
    child.kill('SIGTERM');
    await sleep(500);
    for (const pid of pids) { try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ } }
    // shellinabox leaves its sessions' programs running when it stops.
    for (const entry of fs.readdirSync('/proc')) {
      if (/^\d+$/.test(entry) && isProgram(Number(entry))) {
        try { if (fs.readlinkSync(`/proc/${entry}/cwd`) === dir) process.kill(Number(entry), 'SIGKILL'); } catch { /* gone */ }
      }
    }
    fs.rmSync(dir, { recursive: true, force: true });
  } };
}

async function startWetty() {
  const dir = tempDir('wardround-wetty-');
  fs.writeFileSync(path.join(dir, 'INSTALL.DBA'), 'video("cga","color","off")\r\nsound_effects("on")\r\n');
  fs.writeFileSync(path.join(dir, 'run.sh'),
    `#!/bin/sh\nWARDROUND_TONES=escape exec '${env.program}' --cases '${env.cases}' --no-editors\n`, { mode: 0o755 });
  const port = await freePort();
  // Run as root, wetty starts the command itself; otherwise it would ssh.
  const child = spawn(path.join(process.env.WETTY_MODULES, '.bin', 'wetty'),
    ['--host', '127.0.0.1', '--port', String(port), '--command', `${dir}/run.sh`, '--log-level', 'error'],
    { cwd: dir, stdio: 'ignore' });
  const url = `http://127.0.0.1:${port}`;
  await until('wetty to listen', async () => fetch(`${url}/`).then(() => true, () => false), 20000, 100);
  return { url, dir, child, known: new Set(), stop: async () => {
    const pids = tree(child.pid);
    child.kill('SIGTERM');
    await sleep(500);
    for (const pid of pids) { try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ } }
    fs.rmSync(dir, { recursive: true, force: true });
  } };
}

// wetty: socket.io events "input", "data" and "resize".
async function wettyConnect(url) {
  const { io } = require(path.join(process.env.WETTY_MODULES, 'socket.io-client'));
  const socket = io(url, { path: '/socket.io', transports: ['websocket'] });
  const connection = { onOutput: null };
  socket.on('data', (data) => {
    socket.emit('commit', data.length);
    if (connection.onOutput) connection.onOutput();
  });
  await new Promise((resolve, reject) => { socket.on('connect', resolve); socket.on('connect_error', reject); });
  socket.emit('resize', { cols: 80, rows: 25 });
  connection.send = (bytes) => socket.emit('input', bytes);
  connection.close = () => socket.close();
  return connection;
}

// The program of the session just opened on a peer.
function newProgram(peer) {
  return until('the program of a new session', () => {
    for (const pid of tree(peer.child.pid)) {
      if (isProgram(pid) && !peer.known.has(pid)) { peer.known.add(pid); return pid; }
    }
    return null;
  }, 20000, 20);
}

// shellinabox: its own protocol of form posts, the output by long polling.
async function shellinaboxConnect(url) {
  const post = (body) => fetch(url, {
    method: 'POST', body, headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
  }).then(async (r) => {
    try { return JSON.parse(await r.text()); } catch { return null; }  // key posts answer an "OK" page
  }, () => null);
  const first = await post(`width=80&height=25&rooturl=${encodeURIComponent(url)}`);
  const session = encodeURIComponent(first.session);
  const connection = { onOutput: null, open: true };
  const took = (reply) => { if (reply && reply.data && connection.onOutput) connection.onOutput(); return reply; };
  (async () => {
    while (connection.open) {
      const reply = took(await post(`width=80&height=25&session=${session}`));
      if (!reply) break;
    }
  })();
  connection.send = (bytes) => post(`width=80&height=25&session=${session}&keys=${Buffer.from(bytes).toString('hex').toUpperCase()}`).then(took);
  connection.close = () => { connection.open = false; };
  return connection;
}

async function play(connection, name, keys, latencies) {
  let waiter = null;
  connection.onOutput = () => { if (waiter) { waiter(process.hrtime.bigint()); waiter = null; } };
  const pid = connection.pid;
  await until(`${name} at the catalogue`, () => fs.existsSync(`/proc/${pid}`) && true, 5000);
  let state = await waitForKeyPrompt(pid);
  await sleep(17000);  // the title screens; the catalogue waits for a key after them
  state = await waitForKeyPrompt(pid);
  for (const key of keys) {
    const answered = new Promise((resolve) => { waiter = resolve; });
    const sent = process.hrtime.bigint();
    connection.send(sequences[key] || key);
    state = await waitForKeyPrompt(pid, state.switches, `${name} to take ${key}`);
    // What the key drew was written before the program waited again; a key
    // that changes nothing on the screen (Home at the top) is not timed.
    const first = await Promise.race([answered, sleep(300).then(() => null)]);
    waiter = null;
    if (first) latencies.push(Number(first - sent) / 1e6);
    if (think > 0) await sleep(think);
  }
}

const connectors = { 'wardround-serve': serveConnect, shellinabox: shellinaboxConnect, wetty: wettyConnect };

// A client process: connects the learners it is told to, one at a time,
// then plays them all at once and sends back what it measured. A learner
// that fails is counted, and the others play on.
function worker() {
  const connections = new Map();
  let connect;
  let url;
  process.on('message', async (message) => {
    if (message.type === 'setup') {
      connect = connectors[message.kind];
      url = message.url;
    } else if (message.type === 'connect') {
      try {
        connections.set(message.index, await connect(url, message.name));
        process.send({ type: 'connected', index: message.index });
      } catch (error) {
        process.send({ type: 'connected', index: message.index, error: error.message });
      }
    } else if (message.type === 'play') {
      const latencies = [];
      const failures = [];
      await Promise.all(message.learners.map(async ({ index, pid, name }) => {
        const connection = connections.get(index);
        try {
          connection.pid = pid;
          await play(connection, name, message.keys, latencies);
        } catch (error) {
          failures.push(`${name}: ${error.message}`);
        }
      }));
      process.send({ type: 'played', latencies, failures });
    } else if (message.type === 'close') {
      for (const c of connections.values()) c.close();
      process.exit(0);
    }
  });
}

// Messages from a client process, awaited one kind at a time.
function clientProcess(kind, url) {
  const child = fork(__filename, ['--client'], { stdio: ['ignore', 'inherit', 'inherit', 'ipc'] });
  const waiting = [];
  child.on('message', (message) => waiting.shift()(message));
  child.on('exit', (code) => { for (const w of waiting.splice(0)) w({ error: `client process exited (${code})`, latencies: [], failures: [] }); });
  child.send({ type: 'setup', kind, url });
  return {
    child,
    ask: (message) => new Promise((resolve) => { waiting.push(resolve); child.send(message); }),
    tell: (message) => child.send(message),
  };
}

async function main() {
  const kind = process.argv[2];
  const count = Number(process.argv[3] || 100);
  const clientCount = Number(process.argv[4] || Math.min(16, Math.max(1, Math.ceil(count / 25))));
  const plan = referencePath(0, 1, 'best');
  const keys = ['Enter', ...plan.keys.slice(0, -1)];  // stays at "What Next?": every session still alive at the end
  let peer;
  let root;
  let url;
  let programOf;
  if (kind === 'wardround-serve') {
    // Every learner comes from this machine's one address.
    peer = { server: await Server.start(['--max-sessions', String(count + 1), '--sign-ins-per-minute', String(count + 1)]) };
    peer.stop = () => peer.server.stop();
    root = peer.server.child.pid;
    url = peer.server.url;
    programOf = (name) => peer.server.pidOf(name);
  } else if (kind === 'shellinabox') {
    peer = await startShellinabox();
    root = peer.child.pid;
    url = peer.url;
    programOf = () => newProgram(peer);
  } else if (kind === 'wetty') {
    peer = await startWetty();
    root = peer.child.pid;
    url = peer.url;
    programOf = () => newProgram(peer);
  } else {
    throw new Error('usage: serve_load.js wardround-serve|shellinabox|wetty LEARNERS [CLIENT_PROCESSES]');
  }
  const clients = Array.from({ length: clientCount }, () => clientProcess(kind, url));
  try {
    const before = tree(root);
    const baseline = before.reduce((sum, pid) => sum + pss(pid), 0);
    const serverBaseline = pss(root);
    const cpuBefore = new Map(before.map((pid) => [pid, ticks(pid)]));
    const failures = [];
    const learners = clients.map(() => []);
    // One at a time, so that each new program is known as its learner's.
    for (let i = 0; i < count; i++) {
      const name = `Learner ${i + 1}`;
      const reply = await clients[i % clientCount].ask({ type: 'connect', index: i, name });
      if (reply.error) { failures.push(`${name}: ${reply.error}`); continue; }
      try {
        learners[i % clientCount].push({ index: i, name, pid: await programOf(name) });
      } catch (error) {
        failures.push(`${name}: ${error.message}`);
      }
    }
    const serverCpuBefore = ticks(root);
    const start = Date.now();
    const results = await Promise.all(clients.map((c, i) => c.ask({ type: 'play', learners: learners[i], keys })));
    const wall = (Date.now() - start) / 1000;
    const serverCpu = ticks(root) - serverCpuBefore;
    const latencies = results.flatMap((r) => r.latencies);
    for (const r of results) failures.push(...r.failures, ...(r.error ? [r.error] : []));
    const after = tree(root);
    const programs = after.filter(isProgram);
    const total = after.reduce((sum, pid) => sum + pss(pid), 0);
    const programPss = programs.reduce((sum, pid) => sum + pss(pid), 0);
    const cpu = after.reduce((sum, pid) => sum + ticks(pid) - (cpuBefore.get(pid) || 0), 0);
    latencies.sort((a, b) => a - b);
    const at = (q) => latencies[Math.min(latencies.length - 1, Math.floor(q * latencies.length))];
    const round = (x, places = 2) => Math.round(x * 10 ** places) / 10 ** places;
    const keysSent = learners.flat().length * keys.length;
    console.log(JSON.stringify({
      peer: kind, learners: count, client_processes: clientCount, think_ms: think, programs: programs.length,
      failed_sessions: failures.length, failures: failures.slice(0, 5),
      keys_each: keys.length, keys_timed: latencies.length,
      wall_s: round(wall, 1), kb_total_before: baseline, kb_total_after: total, kb_per_session: Math.round((total - baseline) / count),
      kb_server_per_session: Math.round((total - programPss - baseline) / count),
      kb_server_process_per_session: Math.round((pss(root) - serverBaseline) / count),
      kb_program_pss: programs.length ? Math.round(programPss / programs.length) : 0,
      cpu_percent_of_a_core: round((cpu / 100 / (wall + 17)) * 100, 1),
      server_cpu_percent_of_a_core: round((serverCpu / 100 / wall) * 100, 1),
      server_cpu_us_per_key: keysSent ? round((serverCpu * 10000) / keysSent, 1) : 0,
      latency_ms_median: round(at(0.5)), latency_ms_p99: round(at(0.99)),
    }));
  } finally {
    for (const c of clients) c.tell({ type: 'close' });
    await peer.stop();
  }
}
if (process.argv[2] === '--client') worker();
else main().catch((error) => { console.error(error.stack || error.message); process.exit(1); });
