// Several case sets on one server: a learner chooses one after signing in
// (by keys alone) or follows a link that names it, plays it, and the
// records name the set; a broken set among them stops the server at
// start with its file and line.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const {
  env, Server, launchBrowser, tempDir, until, waitForScreen, waitForKeyPrompt, screenCaughtUp, signInByForm,
  teacherPasswordFile,
} = require('./harness');

const secondSet = path.join(path.dirname(env.cases), 'cases-2');

// The learner, set and case of every record, oldest first.
function recordedSets(data) {
  const script = 'import sqlite3,sys,json;c=sqlite3.connect(sys.argv[1]);'
    + 'print(json.dumps(c.execute("SELECT learner, case_set, case_title FROM plays ORDER BY id").fetchall()))';
  return JSON.parse(execFileSync('python3', ['-c', script, path.join(data, 'records.db')], { encoding: 'utf8' }));
}

async function startFirstCase(page, server, name) {
  await page.waitForFunction(() => window.term !== undefined);
  const pid = await server.pidOf(name);
  await waitForScreen(page, /Move the pointer to a case/, 60000);
  await waitForKeyPrompt(pid);
  await screenCaughtUp(page);
  await page.keyboard.press('Enter');
}

// A new learner of an open class is shown their resume code once.
async function passWelcome(page) {
  if (!new URL(page.url()).pathname.startsWith('/welcome')) return;
  await Promise.all([page.waitForNavigation(), page.click('#start')]);
}

test('two case sets: chosen by keys or named by a link, each learner\'s records name their set', async (t) => {
  const server = await Server.start(['--cases', `acute=${secondSet}`, '--teacher-password-file', teacherPasswordFile(t)]);
  const browser = await launchBrowser();
  try {
    // The form alone names no set: the learner is asked, and a set that
    // is not served is refused.
    const asked = await signInByForm(server, 'Nobody');
    assert.strictEqual(asked.status, 200);
    assert.match(asked.text, /<legend>/);
    assert.match(asked.text, /value="cases" checked/);
    assert.match(asked.text, /value="acute"/);
    assert.strictEqual(asked.cookie, '', 'no session before a set is chosen');
    const res = await fetch(`${server.url}signin`, {
      method: 'POST', redirect: 'manual', body: new URLSearchParams({ name: 'Nobody', set: '../cases' }),
      headers: { 'Content-Type': 'application/x-www-form-urlencoded', Origin: server.url.replace(/\/$/, '') },
    });
    assert.strictEqual(res.status, 400);

    // Ada chooses by keys: Down to the second set, Enter starts.
    const ada = await browser.newPage();
    await ada.goto(server.url);
    await ada.type('#name', 'Ada');
    await Promise.all([ada.waitForNavigation(), ada.keyboard.press('Enter')]);
    await ada.waitForSelector('input[name="set"]:focus');
    await ada.keyboard.press('ArrowDown');
    await Promise.all([ada.waitForNavigation(), ada.keyboard.press('Enter')]);
    await passWelcome(ada);
    await waitForScreen(ada, /Anaphylaxis in a child/, 60000);
    await startFirstCase(ada, server, 'Ada');

    // Ben follows a link that names the first set: no question.
    const ben = await (await browser.createBrowserContext()).newPage();  // a cookie jar of its own
    await ben.goto(`${server.url}?set=cases`);
    await ben.type('#name', 'Ben');
    await Promise.all([ben.waitForNavigation(), ben.click('#start')]);
    await passWelcome(ben);
    await waitForScreen(ben, /Acute chest pain/, 60000);
    await startFirstCase(ben, server, 'Ben');

    const rows = await until('both parts recorded', () => {
      const all = recordedSets(server.data);
      return all.length === 2 ? all : null;
    }, 30000, 200);
    rows.sort();
    assert.deepStrictEqual(rows, [['Ada', 'acute', 'Anaphylaxis in a child'], ['Ben', 'cases', 'Acute chest pain']]);

    // The teacher's class page names each row's set, and each part link
    // opens the part of its own set: both sets have a case 0 part 1.
    const teacher = await (await browser.createBrowserContext()).newPage();
    await teacher.goto(`${server.url}teacher`);
    await teacher.type('#password', 'correct horse');
    await Promise.all([teacher.waitForNavigation(), teacher.click('#signin')]);
    const table = await teacher.$$eval('#class tbody tr', (trs) => trs.map((tr) => [...tr.cells].slice(0, 2)
      .map((cell) => cell.textContent).concat(tr.querySelector('a[href^="/teacher/part"]').getAttribute('href'))));
    assert.deepStrictEqual(table, [['Ada', 'acute', '/teacher/part?case=0&part=1&set=acute'],
      ['Ben', 'cases', '/teacher/part?case=0&part=1&set=cases']]);
    await Promise.all([teacher.waitForNavigation(), teacher.click('#class a[href$="set=acute"]')]);
    assert.strictEqual(await teacher.$eval('#set', (p) => p.textContent), 'Case set acute');
    await teacher.goto(`${server.url}teacher?set=cases`);
    assert.deepStrictEqual(await teacher.$$eval('#class tbody tr', (trs) => trs.map((tr) => tr.cells[0].textContent)),
      ['Ben'], 'one set\'s page shows its own learners');
  } finally {
    await browser.close();
    await server.stop();
  }
});

test('a broken third set stops the server at start, naming its file and line', async () => {
  const broken = tempDir('wardround-broken-set-');
  const data = tempDir('wardround-serve-data-');
  try {
    fs.cpSync(env.cases, broken, { recursive: true });
    fs.appendFileSync(path.join(broken, 'CASE01.DBA'), 'frame("unclosed\n');
    const child = spawn(env.serve, ['--cases', env.cases, '--cases', `acute=${secondSet}`, '--cases', `third=${broken}`,
      '--data', data, '--listen', '127.0.0.1:0', '--program', env.program, '--open-class'], { stdio: ['ignore', 'pipe', 'pipe'] });
    let err = '';
    let out = '';
    child.stderr.on('data', (text) => { err += text; });
    child.stdout.on('data', (text) => { out += text; });
    const code = await new Promise((resolve) => child.on('exit', resolve));
    assert.strictEqual(code, 1, err);
    assert.match(err, /CASE01\.DBA:\d+:\d+: error:/);
    assert.match(err, /the case set third .* not started/);
    assert.doesNotMatch(err, /the case set (cases|acute) /, 'the sound sets are not blamed');
    assert.doesNotMatch(out, /open http/, 'it never listened');
  } finally {
    fs.rmSync(broken, { recursive: true, force: true });
    fs.rmSync(data, { recursive: true, force: true });
  }
});
