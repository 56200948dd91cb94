// The teacher's view in a real browser: two wardround-serve instances share
// one real PostgreSQL server (started here), a learner plays a part on
// each (one along the guide's poor path, one ordering nothing), and both
// learners show in wardround-report and on the teacher's
// page of either server, behind the teacher's password, with every name
// shown as text.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const {
  env, sleep, Server, launchBrowser, signInToCatalogue, pressKeys, referencePath, screenText, waitForScreen, tempDir,
  startPostgres, teacherPasswordFile,
} = require('./harness');

const report = process.env.WARDROUND_REPORT;
const hostile = 'O\'Brien <img src=x onerror=alert(1)>;--';

// Plays part 1 of the first case with no orders: the last entry of every
// menu (F10), through "What Next?" (whose last entry leaves the case) back
// to the catalogue.
async function playAPart(page, pid) {
  await pressKeys(page, pid, ['Enter']);
  for (let i = 0; i < 40 && !/Move the pointer to a case/.test(await screenText(page)); i++) {
    await pressKeys(page, pid, ['F10']);
  }
  await waitForScreen(page, /Move the pointer to a case/);
}

// How many rows of a page's screenshot are mostly black: the pages are
// dark text on a light background, so none should be (text, a caret or a
// button's label are never half a row).
async function blackPixels(browser, page) {
  const shot = await page.screenshot({ encoding: 'base64' });
  const probe = await browser.newPage();
  try {
    return await probe.evaluate(async (data) => {
      const image = new Image();
      image.src = `data:image/png;base64,${data}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
      let blackRows = 0;
      for (let y = 0; y < canvas.height; y++) {
        let black = 0;
        for (let x = 0; x < canvas.width; x++) {
          const i = (y * canvas.width + x) * 4;
          if (pixels[i] < 12 && pixels[i + 1] < 12 && pixels[i + 2] < 12) black++;
        }
        if (black > canvas.width / 2) blackRows++;
      }
      return blackRows;
    }, shot);
  } finally {
    await probe.close();
  }
}

test('two servers share one PostgreSQL database; the teacher sees both learners', async (t) => {
  const postgres = startPostgres();
  t.after(() => postgres.stop());
  const passwordFile = teacherPasswordFile(t);
  const args = ['--db', postgres.uri, '--teacher-password-file', passwordFile];
  const first = await Server.start(args);
  const second = await Server.start(args);
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await first.stop(); await second.stop(); });

  const ann = await browser.newPage();
  const annPid = await signInToCatalogue(ann, first, hostile);
  await pressKeys(ann, annPid, ['Enter', ...referencePath(0, 1, 'poor').keys]);
  await waitForScreen(ann, /Move the pointer to a case/);
  const teacher = await (await browser.createBrowserContext()).newPage();
  await teacher.goto(`${second.url}teacher`);
  assert.strictEqual(await blackPixels(browser, teacher), 0, 'rows of the sign-in page are black');
  await teacher.type('#password', 'wrong horse');
  await Promise.all([teacher.waitForNavigation(), teacher.click('#signin')]);
  assert.match(await teacher.$eval('#message', (e) => e.textContent), /not right/);
  assert.strictEqual(await teacher.$('#class'), null, 'the class showed without the password');
  await teacher.type('#password', 'correct horse');
  await Promise.all([teacher.waitForNavigation(), teacher.click('#signin')]);

  // Ben plays while the class page is open: his score shows without a reload.
  const ben = await (await browser.createBrowserContext()).newPage();
  await playAPart(ben, await signInToCatalogue(ben, second, 'Ben'));
  await teacher.waitForFunction(() => [...document.querySelectorAll('#class tbody tr')]
    .some((tr) => tr.cells[0].textContent === 'Ben' && /\d/.test(tr.cells[4].textContent)), { timeout: 30000 });

  const csv = execFileSync(report, ['--db', postgres.uri, '--class', '--csv'], { encoding: 'utf8' });
  assert.match(csv, /^Ben,[\w-]*,0-1,/m);
  assert.ok(csv.split('\n').some((line) => [`"${hostile}",`, `${hostile},`].some((start) =>
    line.startsWith(start) && /^[\w-]*,0-1,/.test(line.slice(start.length)))), csv);
  // The same table, and the statements, downloaded from the page.
  const download = (link) => teacher.evaluate(async (selector) => {
    const response = await fetch(document.querySelector(selector).href);
    return { type: response.headers.get('content-type'), saved: response.headers.get('content-disposition'), text: await response.text() };
  }, link);
  const classCsv = await download('#class-csv');
  assert.strictEqual(classCsv.text, csv);
  assert.match(classCsv.saved, /^attachment; filename="class.csv"$/);
  const statements = await download('#statements');
  const verbs = statements.text.trim().split('\n').map((line) => JSON.parse(line).verb.id);
  assert.strictEqual(verbs.filter((verb) => verb.endsWith('/completed')).length, 2, 'one completion a learner');

  const rows = await teacher.$$eval('#class tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
  assert.deepStrictEqual(rows.map((row) => row[0]).sort(), ['Ben', hostile].sort(), JSON.stringify(rows));
  for (const row of rows) assert.match(row[4], /^-?\d+$/, 'each has a score');
  assert.strictEqual(await teacher.$('img'), null, 'a learner\'s name became markup');
  // Its own learner to watch, and the first server's marked with that server.
  const live = await teacher.$$eval('#live li', (lis) => lis.map((li) => ({
    name: li.querySelector('a').textContent, watch: li.querySelector('a.watch') !== null,
    server: li.querySelector('.server')?.textContent ?? '',
  })));
  assert.deepStrictEqual(live.map(({ name, watch }) => [name, watch]), [['Ben', true], [hostile, false]],
    'the second server lists its own learner and the first server\'s as playing');
  assert.match(live[1].server, /^on server \w+$/);

  await Promise.all([teacher.waitForNavigation(), teacher.click('#parts a')]);
  assert.ok((await teacher.$$('svg.histogram rect')).length >= 12, 'no histogram');
  const bars = await teacher.$$eval('svg.orders text', (texts) => texts.map((x) => x.textContent));
  assert.ok(bars.length > 0, 'no bars of orders');

  await teacher.goto(`${second.url}teacher/learner?name=${encodeURIComponent(hostile)}`);
  assert.strictEqual(await teacher.$eval('h1', (h) => h.textContent), hostile);
  assert.match(await teacher.$eval('pre.chart', (pre) => pre.textContent), /YOUR SCORE IS: -?\d+ out of 100/);
  assert.strictEqual(await teacher.$('img'), null);
  assert.match((await download('#learner-csv')).text, /^started,ended,set,part,/);
  // Longer than the window, scrolled to its end: light to the last pixel.
  await teacher.setViewport({ width: 900, height: 300 });
  await teacher.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
  assert.strictEqual(await blackPixels(browser, teacher), 0, 'rows of the learner\'s page turn black below the window');

  // Signed out, the pages are closed again; a learner's cookie opens nothing.
  await Promise.all([teacher.waitForNavigation(), teacher.click('nav button')]);
  await teacher.goto(`${second.url}teacher`);
  assert.ok(await teacher.$('#password'));
  await ben.goto(`${second.url}teacher`);
  assert.ok(await ben.$('#password'), 'a learner reached the teacher\'s view');
});

test('a server without a teacher\'s password has no teacher\'s view', async (t) => {
  const server = await Server.start();
  t.after(() => server.stop());
  const response = await fetch(`${server.url}teacher`);
  assert.strictEqual(response.status, 404);
  const signIn = await fetch(`${server.url}teacher/signin`, { method: 'POST', body: 'password=x',
    headers: { Origin: server.url.replace(/\/$/, ''), 'Content-Type': 'application/x-www-form-urlencoded' } });
  assert.strictEqual(signIn.status, 404);
});

// A database that stops answering (every PostgreSQL process stopped)
// delays only the teacher's request, which gets a refusal within its time
// limit; meanwhile other visitors get their pages and a playing learner's
// keys are answered as before.
test('a PostgreSQL that stops answering holds up only the teacher\'s page', async (t) => {
  const postgres = startPostgres();
  t.after(() => postgres.stop());
  const passwordFile = teacherPasswordFile(t);
  const server = await Server.start(['--db', postgres.uri, '--teacher-password-file', passwordFile]);
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const ann = await browser.newPage();
  const annPid = await signInToCatalogue(ann, server, 'Ann');

  const origin = server.url.replace(/\/$/, '');
  const signedIn = await fetch(`${server.url}teacher/signin`, { method: 'POST', body: 'password=correct+horse', redirect: 'manual',
    headers: { Origin: origin, 'Content-Type': 'application/x-www-form-urlencoded' } });
  assert.strictEqual(signedIn.status, 303);
  const cookie = signedIn.headers.get('set-cookie').split(';')[0];
  assert.strictEqual((await fetch(`${server.url}teacher`, { headers: { Cookie: cookie } })).status, 200);

  postgres.signal('SIGSTOP');
  let resumed = false;
  t.after(() => { if (!resumed) postgres.signal('SIGCONT'); });
  const asked = Date.now();
  const teacherPage = fetch(`${server.url}teacher`, { headers: { Cookie: cookie } })
    .then((response) => ({ status: response.status, ms: Date.now() - asked }));
  await sleep(300);
  const visitor = Date.now();
  assert.strictEqual((await fetch(server.url, { signal: AbortSignal.timeout(5000) })).status, 200);
  assert.ok(Date.now() - visitor < 1000, `another visitor waited ${Date.now() - visitor} ms`);
  const keys = Date.now();
  await pressKeys(ann, annPid, ['ArrowDown', 'ArrowUp']);
  assert.ok(Date.now() - keys < 3000, `the learner's keys waited ${Date.now() - keys} ms`);
  const answer = await teacherPage;
  assert.strictEqual(answer.status, 503, 'the teacher is told the records did not answer');
  assert.ok(answer.ms < 15000, `the teacher waited ${answer.ms} ms`);
  postgres.signal('SIGCONT');
  resumed = true;
  assert.strictEqual((await fetch(`${server.url}teacher`, { headers: { Cookie: cookie } })).status, 200);
});

// The learner's program runs with its HOME in the learner's directory; the
// server's own password file must still reach its libpq.
test('a PostgreSQL that asks for a password: the server\'s ~/.pgpass serves every learner', async (t) => {
  const password = 'kept out of the URI';
  const postgres = startPostgres({ password });
  t.after(() => postgres.stop());
  const home = tempDir('wardround-serve-home-');
  t.after(() => fs.rmSync(home, { recursive: true, force: true }));
  fs.writeFileSync(path.join(home, '.pgpass'), `*:*:*:wardround:${password}\n`, { mode: 0o600 });
  const server = await Server.start(['--db', postgres.uri], { environment: { HOME: home } });
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const page = await browser.newPage();
  const pid = await signInToCatalogue(page, server, 'Pia');
  await pressKeys(page, pid, ['Enter', ...referencePath(0, 1, 'poor').keys]);
  await waitForScreen(page, /Move the pointer to a case/);
  assert.doesNotMatch(await screenText(page), /could not be saved|not saved/i);
  const csv = execFileSync(report, ['--db', postgres.uri, '--class', '--csv'],
    { encoding: 'utf8', env: { ...process.env, PGPASSWORD: password } });
  assert.match(csv, /Pia/);
});
