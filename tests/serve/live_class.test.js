// The teacher's class page as the class plays, in a real browser: who is
// playing and where, and each score, come without a reload (the page
// follows the class's event stream); a page without script has a Refresh
// link; each learner playing has a link to watch their screen; the event
// streams are bounded.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const http = require('node:http');
const {
  Server, launchBrowser, signInToCatalogue, pressKeys, screenText, waitForScreen, until, teacherPasswordFile, setCookies,
} = require('./harness');

async function teacherCookie(server) {
  const signedIn = await fetch(`${server.url}teacher/signin`, {
    method: 'POST', body: 'password=correct+horse', redirect: 'manual',
    headers: { Origin: server.url.replace(/\/$/, ''), 'Content-Type': 'application/x-www-form-urlencoded' },
  });
  return setCookies(signedIn)[0].split(';')[0];
}

// An event stream opened as a page opens it: its status, and the request
// to end it by.
function openStream(server, cookie) {
  return new Promise((resolve, reject) => {
    const req = http.get(`${server.url}teacher/events`, { headers: { Cookie: cookie, Accept: 'text/event-stream' } }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (chunk) => { text += chunk; });
      res.on('error', () => {});
      resolve({ status: res.statusCode, type: res.headers['content-type'], req, text: () => text });
    });
    req.on('error', reject);
  });
}

test('the class page shows who plays, where, and each score as it comes, without a reload', async (t) => {
  const server = await Server.start(['--teacher-password-file', teacherPasswordFile(t)]);
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const cookie = await teacherCookie(server);
  const [name, value] = cookie.split('=');
  const teacher = await (await browser.createBrowserContext()).newPage();
  await teacher.setCookie({ name, value, url: `${server.url}teacher` });
  const answer = await teacher.goto(`${server.url}teacher`);
  assert.strictEqual(answer.headers().refresh, undefined, 'the page reloads itself');
  assert.strictEqual(await teacher.$eval('#live', (e) => e.textContent), 'Nobody is playing.');
  await teacher.evaluate(() => { window.sameDocument = true; });

  const ada = await browser.newPage();
  const pid = await signInToCatalogue(ada, server, 'Ada');
  await teacher.waitForFunction(() => document.querySelector('#live li a')?.textContent === 'Ada', { timeout: 20000 });
  await pressKeys(ada, pid, ['Enter']);
  const where = await until('where Ada is', () => teacher.evaluate(() => document.querySelector('#live li .where')?.textContent), 20000, 100);
  assert.match(where, /part 1 of \d+$/);
  for (let i = 0; i < 40 && !/Move the pointer to a case/.test(await screenText(ada)); i++) {
    await pressKeys(ada, pid, ['F10']);
  }
  await waitForScreen(ada, /Move the pointer to a case/);
  await teacher.waitForFunction(() => [...document.querySelectorAll('#class tbody tr')]
    .some((tr) => tr.cells[0].textContent === 'Ada' && /^-?\d+$/.test(tr.cells[4].textContent)), { timeout: 20000 });
  const score = await teacher.$eval('#class tbody tr', (tr) => tr.cells[4].textContent);
  assert.match(await teacher.$eval('#live-status', (e) => e.textContent), new RegExp(`^Ada: ${score} points \\(\\w+\\) on .+part 1 of \\d+\\.$`));
  assert.ok((await teacher.$$('#parts li')).length > 0, 'the parts list follows too');
  assert.strictEqual(await teacher.evaluate(() => window.sameDocument), true, 'the page was reloaded');

  // Watch, beside the learner playing, opens the live view of their screen.
  assert.strictEqual(await teacher.$eval('#live li a.watch', (a) => a.getAttribute('aria-label')), 'Watch Ada\'s screen');
  await Promise.all([teacher.waitForNavigation(), teacher.click('#live li a.watch')]);
  assert.strictEqual(new URL(teacher.url()).pathname, '/teacher/watch');
  await teacher.waitForFunction(() => window.term !== undefined);
  await until('the watched screen', async () => /Move the pointer to a case/.test(await screenText(teacher)), 20000, 100);

  // Without script: the same page, and a Refresh link that reads it again.
  const plain = await (await browser.createBrowserContext()).newPage();
  await plain.setJavaScriptEnabled(false);
  await plain.setCookie({ name, value, url: `${server.url}teacher` });
  await plain.goto(`${server.url}teacher?from=2000-01-01`);
  await Promise.all([plain.waitForNavigation(), plain.click('#refresh')]);
  assert.strictEqual(new URL(plain.url()).search, '?from=2000-01-01');
  assert.ok(await plain.$('#class tbody tr'));
});

test('the event streams: the teacher\'s only, bounded, and each told of the class', async (t) => {
  const server = await Server.start(['--teacher-password-file', teacherPasswordFile(t)]);
  t.after(() => server.stop());
  const refused = await openStream(server, 'wardround_teacher=forged');
  assert.strictEqual(refused.status, 403);
  const cookie = await teacherCookie(server);
  const streams = [];
  t.after(() => { for (const s of streams) s.req.destroy(); });
  for (let i = 0; i < 20; i++) streams.push(await openStream(server, cookie));
  assert.ok(streams.every((s) => s.status === 200 && s.type === 'text/event-stream; charset=utf-8'));
  const extra = await openStream(server, cookie);
  assert.strictEqual(extra.status, 503, 'more streams than the bound');
  extra.req.destroy();
  // A closed stream gives its place back.
  streams.shift().req.destroy();
  await until('a place again', async () => {
    const again = await openStream(server, cookie);
    if (again.status === 200) streams.push(again);
    else again.req.destroy();
    return again.status === 200;
  }, 10000, 100);

  const browser = await launchBrowser();
  t.after(() => browser.close());
  const ada = await browser.newPage();
  await signInToCatalogue(ada, server, 'Ada');
  await until('every stream told', () => streams.every((s) => /event: joined\ndata: \{"name":"Ada"\}\n\n/.test(s.text())), 10000, 50);
});
