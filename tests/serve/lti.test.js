// wardround launched from a learning platform (LTI 1.3): the test platform
// of lti_platform.js shows the tool in an iframe of its course page in real
// headless Chromium, with the tool on another site (127.0.0.1 against
// localhost). A good launch plays the linked part in the frame, as the
// platform's user; every bad launch is refused with a page and a log line.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const {
  launchBrowser, screenText, waitForScreen, waitForKeyPrompt, referencePath, until, teacherPasswordFile, setCookies,
} = require('./harness');
const { Platform } = require('./lti_platform');
const { startTool, learnerOf, openCourse, frameMessage, pressInFrame } = require('./lti_tool_helpers');

test('a launch from the course plays the linked part in the platform\'s frame, as the platform\'s user, and its score reaches the line item', async (t) => {
  const platform = await Platform.start();
  t.after(() => platform.stop());
  const { server, toolUrl, dir } = await startTool(platform, t);
  const browser = await launchBrowser();
  t.after(() => browser.close());

  // The tool's key: made at the first start, 0600, published with its kid.
  const keyFile = path.join(dir, 'tool-key.pem');
  assert.strictEqual(fs.statSync(keyFile).mode & 0o777, 0o600);
  const jwks = await (await fetch(`${toolUrl}/lti/jwks`)).json();
  assert.strictEqual(jwks.keys.length, 1);
  assert.deepStrictEqual(Object.keys(jwks.keys[0]).sort(), ['alg', 'e', 'kid', 'kty', 'n', 'use']);
  const registration = await (await fetch(`${toolUrl}/lti/register`)).text();
  for (const url of ['/lti/login', '/lti/launch', '/lti/jwks']) assert.ok(registration.includes(`${toolUrl}${url}`), url);

  const page = await browser.newPage();
  const frame = await openCourse(page, platform, toolUrl, { custom: { case: '0', part: '1' }, sub: 'sub-grace', lineitem: 'item-7' });
  assert.strictEqual(frame.url(), `${toolUrl}/lti/play`);
  await frame.waitForFunction(() => window.term !== undefined);
  const learner = learnerOf(platform.issuer, 'sub-grace');
  const pid = await server.pidOf(learner);
  assert.ok(server.log.some((line) => line.includes(`as ${learner} ("Grace Hopper")`)), server.log.join('\n'));
  const plan = referencePath(0, 1, 'best');
  await waitForKeyPrompt(pid);
  const first = await screenText(frame);
  assert.doesNotMatch(first, /Move the pointer to a case/, 'the link opens its part, not the catalogue');
  await frame.click('#screen');
  // The platform is down when the part ends: the score waits and is sent
  // once it is back.
  platform.down = true;
  await pressInFrame(page, frame, pid, plan.keys);
  await waitForScreen(frame, /Move the pointer to a case/);
  await until('a refused post of the score', () => server.log.some((l) => /score of attempt \S+ not taken \(.*status 503\)/.test(l)), 20000);
  assert.strictEqual(platform.scores.length, 0);
  platform.down = false;
  await until('the score at the line item', () => platform.scores.length > 0, 30000);
  await new Promise((resolve) => setTimeout(resolve, 3000));
  assert.strictEqual(platform.scores.length, 1, 'the score is sent once');
  const [posted] = platform.scores;
  assert.strictEqual(posted.lineitem, '/lineitems/item-7');
  assert.strictEqual(posted.type, 'application/vnd.ims.lis.v1.score+json');
  assert.strictEqual(posted.authorization, `Bearer ${platform.accessToken}`);
  const score = JSON.parse(posted.body);
  assert.strictEqual(score.scoreGiven, plan.score, 'the score the chart shows');
  assert.strictEqual(score.scoreMaximum, 100);
  assert.strictEqual(score.userId, 'sub-grace');
  assert.strictEqual(score.activityProgress, 'Completed');
  assert.strictEqual(score.gradingProgress, 'FullyGraded');
  assert.match(score.comment, /^Rating: (excellent|good|fair|poor)\.\n\S/);
  assert.match(score.timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  // The token came for the tool's signed assertion.
  assert.strictEqual(platform.tokenRequests.at(-1).scope, 'https://purl.imsglobal.org/spec/lti-ags/scope/score');
});

test('a launch puts its learner in the course section and the course it names, for the teacher\'s group filter', async (t) => {
  const platform = await Platform.start();
  t.after(() => platform.stop());
  const { server, toolUrl } = await startTool(platform, t, ['--teacher-password-file', teacherPasswordFile(t)]);
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const lis = 'https://purl.imsglobal.org/spec/lti/claim/lis';
  const launches = [
    { sub: 'sub-grace', section: 'MED101-S2' },
    { sub: 'sub-alan', section: 'MED101-S1' },
  ];
  for (const { sub, section } of launches) {
    const page = await browser.newPage();
    await openCourse(page, platform, toolUrl, {
      custom: { case: '0', part: '1' }, sub, claims: { [lis]: { course_section_sourcedid: section, person_sourcedid: sub } },
    });
    await waitForKeyPrompt(await server.pidOf(learnerOf(platform.issuer, sub)));
  }
  const grace = learnerOf(platform.issuer, 'sub-grace'), alan = learnerOf(platform.issuer, 'sub-alan');
  const signedIn = await fetch(`${server.url}teacher/signin`, {
    method: 'POST', body: 'password=correct+horse', redirect: 'manual',
    headers: { Origin: server.url.replace(/\/$/, ''), 'Content-Type': 'application/x-www-form-urlencoded' },
  });
  const cookie = setCookies(signedIn)[0].split(';')[0];
  // The page, and its class table alone ("Playing now" lists everyone playing).
  const classPage = async (group) =>
    (await fetch(`${server.url}teacher${group ? `?group=${encodeURIComponent(group)}` : ''}`, { headers: { Cookie: cookie } })).text();
  const classTable = async (group) => {
    const page = await classPage(group);
    const table = /<table id="class"[\s\S]*?<\/table>/.exec(page);
    assert.ok(table, page);
    return table[0];
  };
  const whole = await classPage();
  for (const group of ['MED101-S1', 'MED101-S2', 'Medicine 101']) assert.ok(whole.includes(`>${group}</option>`), group);
  const section = await classTable('MED101-S2');
  assert.ok(section.includes(grace) && !section.includes(alan), 'only the section\'s learner');
  const course = await classTable('Medicine 101');
  assert.ok(course.includes(grace) && course.includes(alan), 'the course\'s learners');
});

// Each launch changes one thing of a good one; the frame shows why it was
// refused and the server logs it; none starts a session.
const badLaunches = [
  { what: 'a token for another tool', launch: { claims: { aud: 'another-tool' } }, says: /not for this tool \(aud\)/ },
  { what: 'several audiences without azp', launch: { claims: { aud: ['wardround-client-7', 'another-tool'] } },
    says: /several audiences and no authorized party/ },
  { what: 'an authorized party that is not the tool', launch: { claims: { azp: 'another-tool' } }, says: /another party \(azp\)/ },
  { what: 'an expired token', launch: { claims: { iat: Math.floor(Date.now() / 1000) - 7200, exp: Math.floor(Date.now() / 1000) - 3600 } },
    says: /expired/ },
  { what: 'a token issued ten minutes ahead', launch: { claims: { iat: Math.floor(Date.now() / 1000) + 600, exp: Math.floor(Date.now() / 1000) + 900 } },
    says: /issued in the future/ },
  { what: 'the nonce of an earlier launch', launch: { nonce: 'previous' }, says: /does not answer this launch's login \(nonce\)/ },
  { what: 'a key the platform never published', launch: { stray: true }, says: /is not one of the platform's/ },
  { what: 'another issuer in the token', launch: { claims: { iss: 'https://elsewhere.example' } }, says: /another issuer \(iss\)/ },
  { what: 'a login from an unregistered issuer', launch: { issuer: 'https://elsewhere.example' }, says: /not registered with this tool \(iss/ },
  { what: 'an unknown deployment in the token', launch: { claims: { [`https://purl.imsglobal.org/spec/lti/claim/deployment_id`]: 'deployment-9' } },
    says: /deployment is not one registered/ },
  { what: 'an unknown deployment in the login', launch: { loginDeployment: 'deployment-9' }, says: /deployment is not registered/ },
  { what: 'an unknown deployment in Canvas\'s spelling', launch: { loginDeployment: 'deployment-9', deploymentSpelling: 'deployment_id' },
    says: /deployment is not registered/ },
  { what: 'a deep linking request', launch: { claims: { 'https://purl.imsglobal.org/spec/lti/claim/message_type': 'LtiSubmissionReviewRequest' } },
    says: /message this tool does not take/ },
  { what: 'another LTI version', launch: { claims: { 'https://purl.imsglobal.org/spec/lti/claim/version': '1.2.0' } }, says: /not LTI version 1.3.0/ },
];

test('bad launches are refused, each with its reason, and good ones at the edges go through', async (t) => {
  const platform = await Platform.start();
  t.after(() => platform.stop());
  const { server, toolUrl } = await startTool(platform, t);
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const page = await browser.newPage();

  // A first good launch, so the tool has the platform's keys cached and
  // there is a nonce to replay.
  let frame = await openCourse(page, platform, toolUrl, { sub: 'sub-first' });
  assert.strictEqual(frame.url(), `${toolUrl}/lti/play`);

  for (const { what, launch, says } of badLaunches) {
    await t.test(what, async () => {
      const logged = server.log.length;
      frame = await openCourse(page, platform, toolUrl, { sub: `sub-${crypto.randomUUID()}`, ...launch });
      assert.match(await frameMessage(frame), says);
      await until('the refusal in the log', () => server.log.slice(logged).some((l) => /LTI (login|launch) refused/.test(l)), 5000);
      assert.ok(!server.log.slice(logged).some((l) => /playing as process/.test(l)), 'a session was started');
    });
  }

  await t.test('the launch form posted a second time', async () => {
    const replay = await fetch(`${toolUrl}/lti/launch`, { method: 'POST', body: new URLSearchParams(platform.lastLaunchForm) });
    assert.strictEqual(replay.status, 400);
    assert.match(await replay.text(), /used already/);
  });

  const good = [
    { what: 'a token issued within the clock leeway ahead', launch: { claims: { iat: Math.floor(Date.now() / 1000) + 20 } } },
    { what: 'a new key the platform rotated to', rotate: true },
    { what: 'the deployment in Canvas\'s spelling', launch: { deploymentSpelling: 'deployment_id' } },
    { what: 'several audiences with the tool as azp', launch: { claims: { aud: ['wardround-client-7', 'x'], azp: 'wardround-client-7' } } },
    { what: 'the first user launched again, who gets their session back', launch: { sub: 'sub-first' }, again: true },
  ];
  for (const { what, launch, rotate, again } of good) {
    await t.test(what, async () => {
      if (rotate) await platform.rotate();
      const sub = `sub-${crypto.randomUUID()}`;
      const logged = server.log.length;
      frame = await openCourse(page, platform, toolUrl, { sub, ...launch });
      assert.strictEqual(frame.url(), `${toolUrl}/lti/play`);
      await frame.waitForFunction(() => window.term !== undefined);
      if (again) {
        assert.ok(!server.log.slice(logged).some((l) => /playing as process/.test(l)), 'a second session was started');
        assert.strictEqual(server.pidsOf(learnerOf(platform.issuer, 'sub-first')).length, 1);
      } else {
        await server.pidOf(learnerOf(platform.issuer, sub));
      }
    });
  }
});

