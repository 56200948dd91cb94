// A course's teacher in the learning platform (LTI Advantage): picking a
// case part by Deep Linking, and the course view an instructor's launch
// opens, with the platform's roster (Names and Role Provisioning) beside
// who has played and the scores the platform refused (sent again from the
// page). The test platform of lti_platform.js shows the tool in its course
// page's frame in Chromium.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const {
  launchBrowser, screenText, waitForScreen, waitForKeyPrompt, referencePath, until, Server, teacherPasswordFile,
} = require('./harness');
const { assertAccessible } = require('./accessibility_checks');
const { Platform } = require('./lti_platform');
const { startTool, learnerOf, openCourse, frameMessage, pressInFrame } = require('./lti_tool_helpers');

const instructor = ['http://purl.imsglobal.org/vocab/lis/v2/membership#Instructor'];
const learnerRole = 'http://purl.imsglobal.org/vocab/lis/v2/membership#Learner';

// The frame of the course page once it is at `url`.
async function frameAt(page, url) {
  return until(`a frame at ${url}`, () => page.frames().find((f) => f.url().startsWith(url)), 20000);
}

test('a teacher picks a part by deep linking, learners launch it, and the teacher\'s course view lists the roster beside who played and the scores the platform refused', async (t) => {
  const platform = await Platform.start();
  t.after(() => platform.stop());
  const { server, toolUrl, config } = await startTool(platform, t,
    ['--teacher-password-file', teacherPasswordFile(t)]);
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const page = await browser.newPage();
  // Three pages of roster: two learners who will launch, one who never
  // does, and the teacher (no learner).
  platform.roster = [
    { user_id: 'sub-ada', name: 'Ada Lovelace', roles: [learnerRole], status: 'Active' },
    { user_id: 'sub-ben', name: 'Ben Bitdiddle', roles: [learnerRole], status: 'Active' },
    { user_id: 'sub-cy', name: 'Cy D. Fect', roles: [learnerRole], status: 'Active' },
    { user_id: 'sub-teacher', name: 'Prof. Hopper', roles: instructor, status: 'Active' },
  ];

  // Deep linking: the catalogue's parts, each a button; the pick comes back
  // to the platform signed by the tool, with the platform's data.
  let frame = await openCourse(page, platform, toolUrl,
    { sub: 'sub-teacher', name: 'Prof. Hopper', roles: instructor, deepLinking: { data: 'opaque-7&x' } });
  await frame.waitForSelector('button[data-case="0"][data-part="1"]', { timeout: 20000 });
  const offered = await frame.$$eval('button[data-part]', (bs) => bs.map((b) => `${b.dataset.case}/${b.dataset.part}`));
  await assertAccessible(frame, 'the deep linking pick page');
  assert.ok(offered.length >= 3 && offered.includes('0/2') && offered.includes('1/1'), offered.join(' '));
  await frame.click('button[data-case="0"][data-part="1"]');
  frame = await frameAt(page, `${platform.url}/deep-link-return`);
  await frame.waitForSelector('#added', { timeout: 20000 });
  assert.strictEqual(platform.deepLinks.length, 1);
  const response = platform.deepLinks[0];
  assert.strictEqual(response['https://purl.imsglobal.org/spec/lti-dl/claim/data'], 'opaque-7&x');
  const [item] = response['https://purl.imsglobal.org/spec/lti-dl/claim/content_items'];
  assert.strictEqual(item.type, 'ltiResourceLink');
  assert.strictEqual(item.url, `${toolUrl}/lti/launch`);
  assert.deepStrictEqual(item.custom, { set: item.custom.set, case: '0', part: '1' });
  assert.ok(item.custom.set, 'the link names its case set');
  assert.strictEqual(item.lineItem.scoreMaximum, 100);

  // A learner's deep linking request is refused.
  frame = await openCourse(page, platform, toolUrl, { sub: 'sub-ada', deepLinking: {} });
  assert.match(await frameMessage(frame), /only a teacher of the course adds a case/);

  // Ada launches the picked item; the platform refuses her score for good
  // (404): it is posted once and kept, not tried again.
  platform.scoreStatus = 404;
  frame = await openCourse(page, platform, toolUrl, { sub: 'sub-ada', name: 'Ada Lovelace', custom: item.custom, lineitem: 'item-9' });
  assert.strictEqual(frame.url(), `${toolUrl}/lti/play`);
  await frame.waitForFunction(() => window.term !== undefined);
  const ada = learnerOf(platform.issuer, 'sub-ada');
  const pid = await server.pidOf(ada);
  await waitForKeyPrompt(pid);
  assert.doesNotMatch(await screenText(frame), /Move the pointer to a case/, 'the item opens its part');
  await frame.click('#screen');
  const plan = referencePath(0, 1, 'best');
  await pressInFrame(page, frame, pid, plan.keys);
  await waitForScreen(frame, /Move the pointer to a case/);
  await until('the refusal kept', () => server.log.some((l) => /score of attempt \S+ refused by the platform \(status 404/.test(l)), 20000);
  await new Promise((resolve) => setTimeout(resolve, 5000));
  assert.strictEqual(platform.scores.length, 1, 'a refused score is not posted again');

  // Ben launches and plays nothing; a learner who is also the school's
  // administrator is a learner here, not the course's teacher.
  frame = await openCourse(page, platform, toolUrl, { sub: 'sub-ben', name: 'Ben Bitdiddle', custom: item.custom });
  assert.strictEqual(frame.url(), `${toolUrl}/lti/play`);
  frame = await openCourse(page, platform, toolUrl, { sub: 'sub-dee', name: 'Dee <b>Admin</b>',
    roles: [learnerRole, 'http://purl.imsglobal.org/vocab/lis/v2/institution/person#Administrator'] });
  assert.strictEqual(frame.url(), `${toolUrl}/lti/play`);
  const direct = await fetch(`${toolUrl}/lti/course`);
  assert.strictEqual(direct.status, 403, 'no course view without a teacher\'s launch');

  // The teacher's launch of the link opens the course view, no password.
  frame = await openCourse(page, platform, toolUrl, { sub: 'sub-teacher', name: 'Prof. Hopper', roles: instructor, custom: item.custom });
  assert.strictEqual(frame.url(), `${toolUrl}/lti/course`);
  await frame.waitForSelector('#learners', { timeout: 20000 });
  const rows = await frame.$$eval('#learners tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
  const byName = Object.fromEntries(rows.map(([name, ...rest]) => [name, rest]));
  assert.deepStrictEqual(Object.keys(byName).sort(), ['Ada Lovelace', 'Ben Bitdiddle', 'Cy D. Fect', 'Dee <b>Admin</b>'], JSON.stringify(rows));
  assert.match(byName['Ada Lovelace'][1], new RegExp(`case 0 part 1: ${plan.score} \\(1 attempt\\)`));
  assert.strictEqual(byName['Ben Bitdiddle'][0], 'yes');
  assert.match(byName['Ben Bitdiddle'][1], /^case 0 part 1: no score \(1 attempt\)$/, 'started, not scored');
  assert.deepStrictEqual(byName['Cy D. Fect'], ['yes', 'not yet']);
  assert.deepStrictEqual(byName['Dee <b>Admin</b>'], ['no', 'not yet'], 'launched, not in the roster');
  const rosterRequests = platform.rosterRequests.slice(-2);
  assert.strictEqual(rosterRequests.length, 2, 'the roster read page by page');
  assert.ok(rosterRequests.every((r) => r.accept === 'application/vnd.ims.lti-nrps.v2.membershipcontainer+json'));
  const refusedRows = await frame.$$eval('#refused tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
  assert.strictEqual(refusedRows.length, 1);
  assert.deepStrictEqual(refusedRows[0].slice(0, 2), ['Ada Lovelace', String(plan.score)]);
  assert.match(refusedRows[0][2], /status 404/);
  await assertAccessible(frame, 'the course page');
  // A post without the page's form token is refused, though the browser
  // sends the cookie with it.
  const forged = await frame.evaluate(() => fetch('/lti/course/resend', { method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' }, body: 'form=guessed&attempt=x' }).then((r) => r.status));
  assert.strictEqual(forged, 403);
  // Mended at the platform, the refused score is sent again from the page,
  // once, the score the chart shows.
  platform.scoreStatus = 200;
  await Promise.all([frame.waitForNavigation({ timeout: 20000 }), frame.click('#refused button.resend')]);
  await until('the score sent again', () => platform.scores.length === 2, 20000);
  assert.strictEqual(JSON.parse(platform.scores[1].body).scoreGiven, plan.score);
  await frame.goto(`${toolUrl}/lti/course`);
  await frame.waitForSelector('#learners', { timeout: 20000 });
  assert.strictEqual(await frame.$('#refused'), null, 'no longer refused');
  await new Promise((resolve) => setTimeout(resolve, 3000));
  assert.strictEqual(platform.scores.length, 2, 'sent again once');
  await frame.click('#learners a');
  await frame.waitForSelector('pre.chart', { timeout: 20000 });
  assert.strictEqual(await frame.$eval('h1', (h) => h.textContent), 'Ada Lovelace');
  assert.match(await frame.$eval('pre.chart', (p) => p.textContent), new RegExp(`${plan.score}`));
  await assertAccessible(frame, 'a learner\'s page of the course');

  // The password teacher's pages show the platform's names (as text), the
  // record names kept beside them and in the downloads.
  const teacher = (await fetch(`${toolUrl}/teacher/signin`, { method: 'POST', body: 'password=correct+horse', redirect: 'manual',
    headers: { Origin: toolUrl, 'Content-Type': 'application/x-www-form-urlencoded' } })).headers.get('set-cookie').split(';')[0];
  const teacherPage = (p) => fetch(`${toolUrl}${p}`, { headers: { Cookie: teacher } }).then((r) => r.text());
  const dee = learnerOf(platform.issuer, 'sub-dee');
  const classPage = await teacherPage('/teacher');
  assert.match(classPage, new RegExp(`<bdi>Ada Lovelace</bdi> <span class="record-name">\\(${ada}\\)</span>`));
  assert.match(await teacherPage(`/teacher/learner?name=${ada}`), /<h1><bdi>Ada Lovelace<\/bdi><\/h1>/);
  const table = await teacherPage('/teacher/class.csv');
  assert.match(table, new RegExp(`^${ada},`, 'm'));
  assert.doesNotMatch(table, /Ada Lovelace/);
  const deePage = await teacherPage(`/teacher/learner?name=${dee}`);
  assert.match(deePage, /Dee &lt;b&gt;Admin&lt;\/b&gt;/);
  assert.doesNotMatch(deePage, /<b>Admin/);

  // Ada is launched into another course too: its teacher sees her there
  // without her plays of the first course.
  frame = await openCourse(page, platform, toolUrl, { sub: 'sub-ada', name: 'Ada Lovelace', context: 'course-2', courseTitle: 'Surgery 202' });
  assert.strictEqual(frame.url(), `${toolUrl}/lti/play`);

  // Another course's teacher sees none of this course's learners, and none
  // of the plays of a learner of both.
  frame = await openCourse(page, platform, toolUrl, { sub: 'sub-teacher-2', name: 'Dr. Other', roles: instructor,
    context: 'course-2', courseTitle: 'Surgery 202' });
  await frame.waitForSelector('#learners', { timeout: 20000 });
  const otherRows = await frame.$$eval('#learners tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
  assert.deepStrictEqual(otherRows, [['Ada Lovelace', 'no', 'not yet']]);
  assert.strictEqual(await frame.$eval('h1', (h) => h.textContent), 'Surgery 202');
  await frame.goto(`${toolUrl}/lti/course/learner?name=${ada}`);
  assert.doesNotMatch(await frame.content(), /pre class="chart"/);
  await frame.goto(`${toolUrl}/lti/course/learner?name=${learnerOf(platform.issuer, 'sub-ben')}`);
  assert.match(await frame.content(), /no such learner in your course/);

  // The teacher's way in is kept in the records: another server of the
  // same records knows it, and signing out there ends it on both.
  const replica = await Server.start(['--lti-config', config, '--db', path.join(server.data, 'records.db')]);
  t.after(() => replica.stop());
  await frame.goto(`${replica.url}lti/course`);
  await frame.waitForSelector('#learners', { timeout: 20000 });
  assert.strictEqual(await frame.$eval('h1', (h) => h.textContent), 'Surgery 202');
  await Promise.all([frame.waitForNavigation({ timeout: 20000 }), frame.click('#signout')]);
  assert.match(await frame.content(), /You are signed out/);
  await frame.goto(`${toolUrl}/lti/course`);
  assert.match(await frame.content(), /Open wardround from your course as its teacher first/);
});
