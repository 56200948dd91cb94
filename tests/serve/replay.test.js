// The debrief replay: a part played by keys in the browser is kept as an
// asciicast file whose output, replayed by asciinema itself into tmux,
// ends on the screen the learner saw, and whose markers are the program's
// own events.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const {
  env, Server, launchBrowser, signInToCatalogue, screenText, pressKeys, referencePath, until, sleep, tempDir, teacherPasswordFile,
} = require('./harness');

// Every replay file under the server's data directory.
function replayFiles(data) {
  const files = [];
  for (const learner of fs.readdirSync(data)) {
    const dir = path.join(data, learner, 'replays');
    if (fs.existsSync(dir)) for (const file of fs.readdirSync(dir)) files.push(path.join(dir, file));
  }
  return files;
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// What asciinema cat makes of the file on an 80 x 25 terminal, once it is
// done, line by line.
async function replayedInTmux(file) {
  const socket = `wardround-replay-test-${process.pid}`;
  const tmux = (...args) => execFileSync('tmux', ['-L', socket, '-f', '/dev/null', ...args], { encoding: 'utf8' });
  try {
    tmux('new-session', '-d', '-x', '80', '-y', '25', `asciinema cat '${file}' && touch '${file}.done'; sleep 60`);
    await until('asciinema cat to finish', () => fs.existsSync(`${file}.done`), 30000, 100);
    await sleep(300);
    return tmux('capture-pane', '-p').split('\n').slice(0, 25).map((line) => line.trimEnd());
  } finally {
    try { tmux('kill-server'); } catch { /* already gone */ }
    fs.rmSync(`${file}.done`, { force: true });
  }
}

test('a part played by keys replays in asciinema to the screen the learner saw, with the program\'s markers', async (t) => {
  const passwordFile = teacherPasswordFile(t);
  const server = await Server.start(['--teacher-password-file', passwordFile]);
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const page = await browser.newPage();
  const pid = await signInToCatalogue(page, server, 'Ada');
  const plan = referencePath(0, 1, 'best');
  // Into the part, then each key of the best path up to "What Next?".
  await pressKeys(page, pid, ['Enter']);
  for (const key of plan.keys) {
    if (/What Next\?/.test(await screenText(page))) break;
    await pressKeys(page, pid, [key]);
  }
  const seen = (await screenText(page)).split('\n').map((line) => line.trimEnd());
  assert.ok(seen.some((line) => /What Next\?/.test(line)), seen.join('\n'));
  // Signing out ends the program at "What Next?", and its replay with it.
  await Promise.all([page.waitForNavigation(), page.click('#signout button')]);
  await until('the program to end', () => !alive(pid), 15000);

  const files = await until('the replay file', () => { const all = replayFiles(server.data); return all.length === 1 ? all : null; });
  const lines = fs.readFileSync(files[0], 'utf8').trimEnd().split('\n').map((line) => JSON.parse(line));
  const header = lines[0];
  assert.strictEqual(header.version, 2);
  assert.deepStrictEqual([header.width, header.height], [80, 25]);
  assert.match(header.title, /part 1 of 3/);
  const events = lines.slice(1);
  assert.ok(events.every((e) => Array.isArray(e) && typeof e[0] === 'number' && ['o', 'm'].includes(e[1])));
  assert.ok(events.every((e, i) => i === 0 || e[0] >= events[i - 1][0]), 'times never go back');
  assert.ok(events.every((e) => !e[2].includes('\x1b]7700;')), 'no event sequence is left in the output');
  const markers = events.filter((e) => e[1] === 'm').map((e) => e[2]);
  assert.ok(markers.filter((m) => m.startsWith('Order: ')).length >= 3, markers.join('\n'));
  assert.ok(markers.some((m) => m.startsWith('Result: ')), markers.join('\n'));
  assert.ok(markers.includes(`Score: ${plan.score} (excellent)`) || markers.some((m) => m.startsWith(`Score: ${plan.score} `)),
    markers.join('\n'));
  assert.ok(markers.includes('Discussion and critique'), markers.join('\n'));

  const replayed = await replayedInTmux(files[0]);
  assert.deepStrictEqual(replayed, seen);

  // The teacher's player, from the learner's page, jumps to the score.
  const origin = server.url.replace(/\/$/, '');
  const signedIn = await fetch(`${server.url}teacher/signin`, { method: 'POST', body: 'password=correct+horse', redirect: 'manual',
    headers: { Origin: origin, 'Content-Type': 'application/x-www-form-urlencoded' } });
  assert.strictEqual(signedIn.status, 303);
  const [name, value] = signedIn.headers.get('set-cookie').split(';')[0].split('=');
  const teacher = await (await browser.createBrowserContext()).newPage();
  const problems = [];
  teacher.on('pageerror', (error) => problems.push(String(error)));
  teacher.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
  await teacher.setCookie({ name, value, url: `${server.url}teacher` });
  await teacher.goto(`${server.url}teacher/learner?name=Ada`);
  await Promise.all([teacher.waitForNavigation(), teacher.click('a.replay')]);
  await teacher.waitForSelector('.ap-player').catch(async (error) => {
    throw new Error(`${error.message}\n${problems.join('\n')}\n${(await teacher.content()).slice(0, 3000)}`);
  });
  const scoreButton = await teacher.waitForSelector('xpath///button[starts-with(normalize-space(.), "0:") or contains(., "Score:")][contains(., "Score:")]');
  await scoreButton.click();
  await until('the player to show the score', async () => {
    const text = await teacher.evaluate(() => document.querySelector('.ap-player').innerText);
    return /Now press any key to receive/.test(text) && text.includes(String(plan.score));
  }, 20000, 200);
  assert.deepStrictEqual(problems, []);
});
