// Every teacher's page, checked by axe-core in real Chromium against the
// WCAG 2.0, 2.1 and 2.2 A and AA rules, and at 320 CSS px wide.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const {
  env, Server, launchBrowser, signInToCatalogue, pressKeys, referencePath, waitForScreen, tempDir, teacherPasswordFile,
} = require('./harness');
const { assertAccessible, assertReflows } = require('./accessibility_checks');

// Every teacher's page, with a learner's part in the records to show:
// the sign-in page (also refusing a wrong password), the class, a part, a
// learner with records and one without, and the refusal of a bad address.
test('the teacher\'s pages have no WCAG violation and reflow at 320 px', async (t) => {
  const passwordFile = teacherPasswordFile(t);
  const server = await Server.start(['--teacher-password-file', passwordFile]);
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const learner = await browser.newPage();
  const pid = await signInToCatalogue(learner, server, 'Ann');
  await pressKeys(learner, pid, ['Enter', ...referencePath(0, 1, 'poor').keys]);
  await waitForScreen(learner, /Move the pointer to a case/);

  const page = await (await browser.createBrowserContext()).newPage();
  const check = async (what) => {
    await assertAccessible(page, what);
    await assertReflows(page, what);
  };
  await page.goto(`${server.url}teacher`);
  await check('the teacher\'s sign-in page');
  await page.type('#password', 'wrong horse');
  await Promise.all([page.waitForNavigation(), page.click('#signin')]);
  assert.match(await page.$eval('#message', (e) => e.textContent), /not right/);
  await check('the teacher\'s sign-in page with a refusal');
  await page.type('#password', 'correct horse');
  await Promise.all([page.waitForNavigation(), page.click('#signin')]);
  await page.waitForSelector('#class tbody tr');
  await check('the class page');
  await page.goto(`${server.url}teacher?from=2000-01-01&to=2000-01-02`);
  await check('the class page limited to days with no parts');
  await page.goto(`${server.url}teacher/part?case=0&part=1`);
  await page.waitForSelector('svg.histogram');
  await check('the page of a part');
  await page.goto(`${server.url}teacher/part?case=0&part=2`);
  await check('the page of a part nobody finished');
  await page.goto(`${server.url}teacher/learner?name=Ann`);
  await page.waitForSelector('pre.chart');
  await check('a learner\'s page');
  await page.goto(`${server.url}teacher/learner?name=Nobody`);
  await check('the page of a learner with no records');
  await page.goto(`${server.url}teacher/part?case=x`);
  await check('the refusal of a part that cannot be');
});
