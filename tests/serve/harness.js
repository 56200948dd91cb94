// What the browser tests share: a real wardround-serve on a free loopback
// port, a real headless Chromium, the terminal text read from the page's
// window.term, and keys sent only when the program waits for one.
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

// The full path of a program found on PATH, or undefined.
function onPath(program) {
  for (const dir of (process.env.PATH || '').split(':')) {
    const file = path.join(dir || '.', program);
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return file;
    } catch { /* not here */ }
  }
  return undefined;
}

const env = {
  serve: process.env.WARDROUND_SERVE,
  program: process.env.WARDROUND,
  cases: process.env.WARDROUND_CASES,
  guides: process.env.WARDROUND_GUIDES,
  keyPlan: process.env.SERVE_KEY_PLAN,
  chromium: process.env.CHROMIUM || onPath('chromium'),
};
for (const [name, value] of Object.entries(env)) {
  if (!value) {
    throw new Error(name === 'chromium' ? 'the test needs chromium on PATH or in CHROMIUM (make test installs it)'
      : `the test needs ${name} in its environment (run it through ctest)`);
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// Polls `probe` until it gives a truthy value; fails after `ms`.
async function until(what, probe, ms = 20000, every = 50) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out after ${ms} ms waiting for ${what}`);
    await sleep(every);
  }
}

// A PostgreSQL server of the test's own, on a socket in a fresh directory
// (run as "postgres" when the test runs as root: the server refuses root).
// With a password, the role needs it (SCRAM) and `uri` carries none: libpq
// must find it in PGPASSWORD or a password file.
function startPostgres({ password } = {}) {
  const bin = fs.readdirSync('/usr/lib/postgresql').map(Number).sort((a, b) => a - b)
    .map((version) => `/usr/lib/postgresql/${version}/bin`).at(-1);
  const dir = tempDir('wardround-pg-');
  const root = process.getuid && process.getuid() === 0;
  const run = (program, args) => (root
    ? execFileSync('runuser', ['-u', 'postgres', '--', program, ...args], { stdio: 'pipe' })
    : execFileSync(program, args, { stdio: 'pipe' }));
  if (root) execFileSync('chown', ['postgres', dir]);
  let auth = ['-A', 'trust'];
  if (password) {
    fs.writeFileSync(`${dir}/password`, `${password}\n`, { mode: 0o600 });
    if (root) execFileSync('chown', ['postgres', `${dir}/password`]);
    auth = ['-A', 'scram-sha-256', `--pwfile=${dir}/password`];
  }
  run(`${bin}/initdb`, [...auth, '-U', 'wardround', '-D', `${dir}/data`]);
  run(`${bin}/pg_ctl`, ['-D', `${dir}/data`, '-l', `${dir}/server.log`, '-w', '-o', `-k ${dir} -c listen_addresses=''`, 'start']);
  execFileSync(`${bin}/createdb`, ['-h', dir, '-U', 'wardround', 'class'],
    { env: { ...process.env, ...(password ? { PGPASSWORD: password } : {}) } });
  return {
    uri: `postgresql:///class?host=${dir}&user=wardround`,
    // Stops (SIGSTOP) or resumes (SIGCONT) the server and every backend.
    signal(name) {
      const leader = fs.readFileSync(`${dir}/data/postmaster.pid`, 'utf8').split('\n')[0].trim();
      const children = execFileSync('sh', ['-c', `pgrep -P ${leader} || true`], { encoding: 'utf8' }).split('\n').filter(Boolean);
      for (const pid of [leader, ...children]) process.kill(Number(pid), name);
    },
    stop() {
      try { run(`${bin}/pg_ctl`, ['-D', `${dir}/data`, '-m', 'immediate', '-w', 'stop']); } catch { /* gone */ }
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Each Set-Cookie of a fetch answer. Node 18's fetch (Debian 12's) has no
// getSetCookie: its joined header is split before each cookie's name.
function setCookies(res) {
  if (res.headers.getSetCookie) return res.headers.getSetCookie();
  const joined = res.headers.get('set-cookie');
  return joined ? joined.split(/,\s*(?=[^;,\s]+=)/) : [];
}

// A teacher's password file, as --hash-password makes it, removed after
// the test `t`.
function teacherPasswordFile(t, password = 'correct horse') {
  const dir = tempDir('wardround-teacher-');
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const file = path.join(dir, 'teacher.hash');
  fs.writeFileSync(file, execFileSync(env.serve, ['--hash-password'], { input: `${password}\n` }), { mode: 0o600 });
  return file;
}

// A port nobody listens on at this moment, for a program that cannot be
// told to pick its own.
async function freePort() {
  const probe = net.createServer();
  await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

class Server {
  // Starts wardround-serve with its own data directory; `environment` adds
  // to the test's own; `openClass` false leaves out --open-class.
  static async start(args = [], { environment = {}, openClass = true } = {}) {
    const server = new Server();
    server.data = tempDir('wardround-serve-data-');
    server.log = [];
    server.child = spawn(env.serve, ['--cases', env.cases, '--data', server.data, '--listen', '127.0.0.1:0', '--program', env.program,
      ...(openClass ? ['--open-class'] : []), ...args],
      { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...environment } });
    server.exited = new Promise((resolve) => server.child.on('exit', (code, signal) => resolve({ code, signal })));
    server.child.stderr.setEncoding('utf8');
    server.child.stderr.on('data', (text) => server.log.push(...text.split('\n').filter(Boolean)));
    let out = '';
    server.child.stdout.setEncoding('utf8');
    server.child.stdout.on('data', (text) => { out += text; });
    const match = await until('the server to print its address', () => /open (http\S+) in a browser/.exec(out), 10000);
    server.url = match[1];
    return server;
  }

  // Process ids of every session started for a learner name, newest last.
  pidsOf(name) {
    const quoted = JSON.stringify(name);
    return this.log.filter((line) => line.includes(`learner ${quoted} `))
      .map((line) => Number(/playing as process (\d+)/.exec(line)[1]));
  }

  async pidOf(name) {
    return until(`a session for ${name}`, () => this.pidsOf(name).at(-1), 10000);
  }

  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      this.child.kill('SIGTERM');
      const ended = await Promise.race([this.exited, sleep(10000).then(() => null)]);
      if (!ended) this.child.kill('SIGKILL');
      await this.exited;
    }
    fs.rmSync(this.data, { recursive: true, force: true });
  }
}

// Processes still alive in the group a session leader made.
function groupMembers(leader) {
  const members = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[2]) === leader || Number(entry) === leader) members.push(Number(entry));
    } catch { /* ended while we looked */ }
  }
  return members;
}

// The numbers of poll and ppoll (and ppoll_time64 on 32-bit machines) on
// every architecture Debian builds, as node names them. /proc shows a
// blocked call by number only.
const pollCalls = {
  x64: { poll: 7, ppoll: [271] },
  ia32: { poll: 168, ppoll: [309, 414] },
  arm: { poll: 168, ppoll: [336, 414] },
  arm64: { ppoll: [73] },
  riscv64: { ppoll: [73] },
  loong64: { ppoll: [73] },
  ppc64: { poll: 167, ppoll: [281] },
  s390x: { poll: 168, ppoll: [302] },
  mips64el: { poll: 5007, ppoll: [5261] },
}[process.arch];
if (!pollCalls) throw new Error(`no table of poll calls for the architecture ${process.arch}`);

// The program's state from /proc: waiting for a key means blocked in poll
// with no time limit (every timed wait of the program has one): poll with
// a timeout of -1, or ppoll with no timeout.
function programState(pid) {
  const call = fs.readFileSync(`/proc/${pid}/syscall`, 'utf8').trim().split(' ');
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const switches = Number(/voluntary_ctxt_switches:\s+(\d+)/.exec(status)[1]);
  const number = Number(call[0]);
  const timeout = call.length > 3 ? BigInt(call[3]) : -1n;
  const waitsForKey = (number === pollCalls.poll && (timeout & 0xffffffffn) === 0xffffffffn) ||
    (pollCalls.ppoll.includes(number) && timeout === 0n);
  return { waitsForKey, switches };
}

// Waits until the program has taken what was sent after `before` and waits
// for the next key.
async function waitForKeyPrompt(pid, before = -1, what = 'the program to wait for a key', timeout = 30000) {
  return until(what, () => {
    const state = programState(pid);
    return state.waitsForKey && state.switches > before ? state : null;
  }, timeout, 20);
}

// `preferences`: the profile's settings from the start (as a user would
// have set them), such as the cookies it blocks.
async function launchBrowser({ preferences } = {}) {
  const userDataDir = tempDir('wardround-chromium-');
  if (preferences) {
    fs.mkdirSync(path.join(userDataDir, 'Default'));
    fs.writeFileSync(path.join(userDataDir, 'Default', 'Preferences'), JSON.stringify(preferences));
  }
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--window-size=1100,800'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: env.chromium, headless: true, userDataDir, args,
    defaultViewport: { width: 1100, height: 760 },
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
  };
  return browser;
}

// The terminal's 25 lines, as the page's xterm.js holds them.
async function screenText(page) {
  return page.evaluate(() => {
    const buffer = window.term.buffer.active;
    const lines = [];
    for (let y = 0; y < window.term.rows; y++) lines.push(buffer.getLine(buffer.viewportY + y).translateToString(true));
    return lines.join('\n');
  });
}

async function waitForScreen(page, pattern, ms = 30000) {
  return until(`the screen to show ${pattern}`, async () => pattern.test(await screenText(page)), ms, 100);
}

// Signs in with the form; a new learner is shown their resume code first,
// which this gives back after going on to the terminal.
async function signIn(page, url, name, code, { resume } = {}) {
  await page.goto(url);
  await page.type('#name', name);
  if (code !== undefined) await page.type('#code', code);
  if (resume !== undefined) await page.type('#resume', resume);
  await Promise.all([page.waitForNavigation(), page.click('#start')]);
  if (!new URL(page.url()).pathname.startsWith('/welcome')) return undefined;
  const shown = await page.$eval('#resume-code', (e) => e.textContent);
  await Promise.all([page.waitForNavigation(), page.click('#start')]);
  return shown;
}

// Waits until the page shows all the program has written.
async function screenCaughtUp(page) {
  await page.evaluate(() => window.wardroundSync());
}

// Signs in and waits for the catalogue, with the program waiting for a key.
async function signInToCatalogue(page, server, name) {
  await signIn(page, server.url, name);
  await page.waitForFunction(() => window.term !== undefined);
  const pid = await server.pidOf(name);
  await waitForScreen(page, /Move the pointer to a case/, 60000);
  await waitForKeyPrompt(pid);
  await screenCaughtUp(page);
  return pid;
}

// Presses each key once the program waits for it.
async function pressKeys(page, pid, keys) {
  for (const key of keys) {
    const before = programState(pid).switches;
    await page.keyboard.press(key);
    await waitForKeyPrompt(pid, before, `the program to take ${key}`);
  }
  await screenCaughtUp(page);
}

// The keys of a reference path from the case guides, and its score.
function referencePath(caseNo, part, name) {
  const json = execFileSync(env.keyPlan, [env.guides, env.cases, String(caseNo), String(part), name], { encoding: 'utf8' });
  return JSON.parse(json);
}

// The tests that speak to the server without a browser: its origin as its
// own page sends it, the sign-in form, and the terminal's WebSocket. Each
// takes a server, or the address of a proxy in front of servers.
const baseOf = (target) => (typeof target === 'string' ? target : target.url);
const originOf = (target) => baseOf(target).replace(/\/$/, '');

// `cookie` is the session's; `cookies` all the response set (the learner's
// resume code among them), to send again as a browser would.
async function signInByForm(target, name, { code, origin = originOf(target), cookie } = {}) {
  const res = await fetch(`${baseOf(target)}signin`, {
    method: 'POST', redirect: 'manual', body: new URLSearchParams(code === undefined ? { name } : { name, code }),
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', Origin: origin, ...(cookie ? { Cookie: cookie } : {}) },
  });
  const set = setCookies(res).map((c) => c.split(';')[0]);
  return {
    status: res.status, cookie: set[0] || '', cookies: set.join('; '),
    retryAfter: res.headers.get('retry-after'), text: await res.text(),
  };
}

// A terminal connection: `opened` rejects with the HTTP status that refused
// it, `closed` gives the close code and reason; binary output is counted,
// text messages kept. An origin of null sends none.
function connectTerminal(target, { cookie, origin = originOf(target) } = {}) {
  const WebSocket = require('ws');
  const headers = cookie ? { Cookie: cookie } : {};
  const options = origin ? { headers, origin } : { headers };
  const ws = new WebSocket(`${baseOf(target).replace('http', 'ws')}terminal`, options);
  const client = { ws, messages: [], output: 0 };
  client.opened = new Promise((resolve, reject) => {
    ws.on('open', resolve);
    ws.on('unexpected-response', (req, res) => reject(Object.assign(new Error('refused'), { status: res.statusCode })));
    ws.on('error', reject);
  });
  client.closed = new Promise((resolve) => ws.on('close', (code, reason) => resolve({ code, reason: String(reason) })));
  ws.on('message', (data, binary) => {
    if (binary) client.output += data.length;
    else client.messages.push(String(data));
  });
  return client;
}

module.exports = {
  env, sleep, tempDir, until, Server, groupMembers, programState, waitForKeyPrompt, launchBrowser,
  screenText, screenCaughtUp, waitForScreen, signIn, signInToCatalogue, pressKeys, referencePath,
  originOf, signInByForm, connectTerminal, startPostgres, teacherPasswordFile, freePort, setCookies,
};
