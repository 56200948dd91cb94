// Signing in with the school's accounts (OpenID Connect) against a real
// OpenID provider (oidc-provider, in oidc_provider.mjs) in real headless
// Chromium: the learner leaves the sign-in page for the provider, signs in
// there and comes back to play as the provider's user; their records and
// chart are theirs, exported and erased as any learner's. Every bad
// sign-in (another browser's state, a code used again, a forged or
// expired token, one for another client) is refused with a page and a
// log line, and starts no session.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const {
  Server, launchBrowser, waitForScreen, waitForKeyPrompt, pressKeys, referencePath, tempDir, until, freePort,
  setCookies,
  env,
} = require('./harness');
const { assertAccessible, assertReflows } = require('./accessibility_checks');

const clientId = 'wardround-classroom';
const secret = `secret-${crypto.randomUUID()}`;

// The provider and a server that signs learners in with it; `openClass`
// false: the provider is the only way in.
async function startBoth(t, { openClass = true, names, args = [] } = {}) {
  const { startProvider } = await import('./oidc_provider.mjs');
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const provider = await startProvider({ clientId, secret, redirectUri: `${base}/oidc/callback`, names });
  t.after(() => provider.stop());
  const dir = tempDir('wardround-oidc-');
  const secretFile = path.join(dir, 'client-secret');
  fs.writeFileSync(secretFile, `${secret}\n`, { mode: 0o600 });
  const server = await Server.start(['--listen', `127.0.0.1:${port}`, '--oidc-issuer', provider.issuer,
    '--oidc-client-id', clientId, '--oidc-client-secret-file', secretFile, '--oidc-name', 'Riverside School', ...args],
    { openClass });
  t.after(async () => {
    await server.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });
  return { provider, server, base };
}

function learnerOf(issuer, sub) {
  return `oidc-${crypto.createHash('sha256').update(`${issuer}\n${sub}`).digest('hex').slice(0, 24)}`;
}

// From the server's sign-in page through the provider's login (and its
// consent, the first time) back to the server: the page it ends on, and
// the address the provider sent the browser back to.
async function signInThroughProvider(page, server, base, login) {
  let callback;
  const seen = (request) => { if (request.url().startsWith(`${base}/oidc/callback`)) callback = request.url(); };
  page.on('request', seen);
  await page.goto(server.url);
  await Promise.all([page.waitForNavigation(), page.click('#oidc')]);
  for (let step = 0; step < 4 && !page.url().startsWith(base); step++) {
    if (await page.$('input[name=login]')) {
      await page.type('input[name=login]', login);
      await page.type('input[name=password]', 'any password');
    }
    await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
  }
  assert.ok(page.url().startsWith(base), `back at the server: ${page.url()}`);
  // A good sign-in's page goes on to the start by itself.
  await until('the sign-in to end', async () => new URL(page.url()).pathname === '/'
    || (await page.$('#message').catch(() => null)) !== null, 15000);
  page.off('request', seen);
  return { callback };
}

test('a learner signs in with the school\'s accounts, plays a part as the provider\'s user, and their chart and records are theirs', async (t) => {
  const { provider, server, base } = await startBoth(t);
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const page = await browser.newPage();

  // The sign-in page offers the provider beside the typed names.
  await page.goto(server.url);
  assert.strictEqual(await page.$eval('#oidc', (e) => e.textContent), 'Sign in with Riverside School');
  assert.ok(await page.$('#name'), 'the typed name too, with --open-class');
  await assertAccessible(page, 'the sign-in page with the provider');
  await assertReflows(page, 'the sign-in page with the provider');

  await signInThroughProvider(page, server, base, 'grace.hopper');
  await page.waitForFunction(() => window.term !== undefined);
  const learner = learnerOf(provider.issuer, 'grace.hopper');
  const pid = await server.pidOf(learner);
  assert.ok(server.log.some((l) => l.includes(`OIDC sign-in of grace.hopper at ${provider.issuer} as ${learner} ("Grace Hopper")`)),
    server.log.join('\n'));
  // The code was redeemed with the client's secret, which no log holds.
  const basic = Buffer.from(`${clientId}:${encodeURIComponent(secret)}`).toString('base64');
  assert.strictEqual(provider.tokenRequests.at(-1).authorization, `Basic ${basic}`);
  assert.ok(!server.log.some((l) => l.includes(secret)), 'the secret is in the log');

  await waitForScreen(page, /Move the pointer to a case/, 60000);
  await waitForKeyPrompt(pid);
  const plan = referencePath(0, 1, 'best');
  await pressKeys(page, pid, ['Enter', ...plan.keys]);
  await waitForScreen(page, /Move the pointer to a case/);
  const printout = await page.evaluate(async () => (await fetch('/printout')).text());
  assert.match(printout, new RegExp(`YOUR SCORE IS: ${plan.score} out of 100`));

  // Another browser typing the learner's records name gets nothing of hers.
  const other = await browser.createBrowserContext();
  const stranger = await other.newPage();
  await stranger.goto(server.url);
  await stranger.type('#name', learner);
  await Promise.all([stranger.waitForNavigation(), stranger.click('#start')]);
  assert.match(await stranger.$eval('#message', (e) => e.textContent), /not a name/);
  const theirs = await stranger.evaluate(async () => (await fetch('/printout')).status);
  assert.strictEqual(theirs, 401);

  // Signing in again on another computer gives back the session she plays.
  const elsewhere = await browser.createBrowserContext();
  const again = await elsewhere.newPage();
  await signInThroughProvider(again, server, base, 'grace.hopper');
  await again.waitForFunction(() => window.term !== undefined);
  assert.strictEqual(server.pidsOf(learner).length, 1, 'a second session was started');

  // Her records are exported and erased by the name they are kept under,
  // once she has signed out.
  const report = process.env.WARDROUND_REPORT;
  const db = path.join(server.data, 'records.db');
  const exported = JSON.parse(execFileSync(report, ['--db', db, '--export-learner', learner, '--data', server.data], { encoding: 'utf8' }));
  assert.strictEqual(exported.learner, learner);
  assert.strictEqual(exported.name, 'Grace Hopper', 'the provider\'s name kept for the teacher\'s pages');
  assert.deepStrictEqual(exported.records.map((r) => r.score), [plan.score]);
  assert.ok(exported.directory.files.some((f) => JSON.stringify(f).includes('PRINTOUT.TXT')), JSON.stringify(exported.directory));
  const out = await page.evaluate(async () => (await fetch('/signout', { method: 'POST' })).status);
  assert.strictEqual(out, 200);
  await until('her session to end', () => !fs.existsSync(`/proc/${pid}`), 15000);
  execFileSync(report, ['--db', db, '--erase-learner', learner, '--data', server.data], { encoding: 'utf8' });
  assert.throws(() => execFileSync(report, ['--db', db, '--export-learner', learner, '--data', server.data], { stdio: 'pipe' }),
    /no records of/);
});

// With several case sets and none named, the learner chooses one before
// leaving for the provider, and plays in it when they come back.
test('with several case sets the learner chooses one before the provider and plays in it', async (t) => {
  const secondSet = path.join(path.dirname(env.cases), 'cases-2');
  const { provider, server, base } = await startBoth(t, { openClass: false, args: ['--cases', `acute=${secondSet}`] });
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const page = await browser.newPage();
  await page.goto(server.url);
  await Promise.all([page.waitForNavigation(), page.click('#oidc')]);
  assert.strictEqual(new URL(page.url()).pathname, '/oidc/start', 'not sent to the provider before a set is chosen');
  assert.ok(await page.$('#set-cases') && await page.$('#set-acute'), 'both sets offered');
  await assertAccessible(page, 'the choice of case sets before the provider');
  await Promise.all([page.waitForNavigation(), page.click('#set-acute')]);
  for (let step = 0; step < 4 && !page.url().startsWith(base); step++) {
    if (await page.$('input[name=login]')) {
      await page.type('input[name=login]', 'ada.lovelace');
      await page.type('input[name=password]', 'any password');
    }
    await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
  }
  await page.waitForFunction(() => window.term !== undefined, { timeout: 30000 });
  assert.ok(await server.pidOf(learnerOf(provider.issuer, 'ada.lovelace')));
  await waitForScreen(page, /Anaphylaxis in a child/, 60000);
  // A set a link names goes straight to the provider, as with one set.
  const named = await fetch(`${base}/oidc/start?set=acute`, { redirect: 'manual' });
  assert.strictEqual(named.status, 302);
});

test('with the provider the only way in, the start page offers only it and takes no typed names', async (t) => {
  const { server } = await startBoth(t, { openClass: false });
  const page = await (await fetch(server.url)).text();
  assert.match(page, /id="oidc" href="\/oidc\/start">Sign in with Riverside School</);
  assert.doesNotMatch(page, /id="name"/);
  const typed = await fetch(`${server.url}signin`, { method: 'POST', body: new URLSearchParams({ name: 'Grace' }) });
  assert.strictEqual(typed.status, 404);
  // A link that names a case set keeps it through the provider.
  assert.match(await (await fetch(`${server.url}?set=cases`)).text(), /href="\/oidc\/start\?set=cases"/);
});

test('a client secret file others may read stops the server, and the secret is never shown', async () => {
  const dir = tempDir('wardround-oidc-');
  try {
    const file = path.join(dir, 'client-secret');
    fs.writeFileSync(file, `${secret}\n`, { mode: 0o644 });
    fs.chmodSync(file, 0o644);
    const run = spawnSync(env.serve, ['--cases', env.cases, '--data', path.join(dir, 'data'), '--listen', '127.0.0.1:0',
      '--program', env.program, '--oidc-issuer', 'https://id.school.example', '--oidc-client-id', clientId,
      '--oidc-client-secret-file', file], { encoding: 'utf8', timeout: 20000 });
    assert.strictEqual(run.status, 2, run.stderr);
    assert.match(run.stderr, /may be read or written by others \(mode 644\): make it 0600/);
    assert.ok(!run.stderr.includes(secret) && !run.stdout.includes(secret));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// Each rewrites the ID token the provider's token endpoint gives.
const badTokens = [
  { what: 'a token whose signature is not the provider\'s',
    tamper: async (token) => `${token.slice(0, -20)}${token.slice(-20).split('').reverse().join('')}`, says: /signature/ },
  { what: 'a token for another client', tamper: (token, p) => p.resign(token, { aud: 'another-client' }), says: /not for this server \(aud\)/ },
  { what: 'an expired token',
    tamper: (token, p) => p.resign(token, { iat: Math.floor(Date.now() / 1000) - 7200, exp: Math.floor(Date.now() / 1000) - 3600 }),
    says: /expired \(exp\)/ },
  { what: 'a token of another issuer', tamper: (token, p) => p.resign(token, { iss: 'https://elsewhere.example' }), says: /another issuer \(iss\)/ },
  { what: 'a token of another sign-in', tamper: (token, p) => p.resign(token, { nonce: 'an-earlier-nonce' }), says: /\(nonce\)/ },
  { what: 'a token signed with a key the provider never published',
    tamper: async (token, p) => p.resign(token, {}, { key: await p.strayKey(), kid: 'stray-key' }), says: /not one of the/ },
];

test('bad sign-ins are refused, each with its reason, and start no session', async (t) => {
  const { provider, server, base } = await startBoth(t);
  const browser = await launchBrowser();
  t.after(() => browser.close());

  const refusedSince = async (logged, page, says) => {
    assert.match(await page.$eval('#message', (e) => e.textContent), says);
    await until('the refusal in the log', () => server.log.slice(logged).some((l) => /OIDC sign-in refused/.test(l)), 5000);
    assert.ok(!server.log.slice(logged).some((l) => /playing as process/.test(l)), 'a session was started');
  };

  // A first good sign-in: its code and state, to use again.
  const first = await browser.newPage();
  const { callback } = await signInThroughProvider(first, server, base, 'first');
  await first.waitForFunction(() => window.term !== undefined);
  const used = new URL(callback);

  for (const { what, tamper, says } of badTokens) {
    await t.test(what, async () => {
      const context = await browser.createBrowserContext();
      try {
        const page = await context.newPage();
        const logged = server.log.length;
        provider.tamper = (token) => tamper(token, provider);
        await signInThroughProvider(page, server, base, `user-${crypto.randomUUID()}`);
        await refusedSince(logged, page, says);
      } finally {
        provider.tamper = null;
        await context.close();
      }
    });
  }

  await t.test('a state this browser was not sent away with', async () => {
    const page = await first.browser().newPage();
    const logged = server.log.length;
    await page.goto(`${base}/oidc/callback?code=${used.searchParams.get('code')}&state=${'0'.repeat(64)}`);
    await refusedSince(logged, page, /not started in this browser/);
    await assertAccessible(page, 'the refusal page');
  });

  await t.test('the provider\'s answer used again', async () => {
    const state = used.searchParams.get('state');
    const again = await fetch(callback, { headers: { Cookie: `wardround_oidc=${state}` } });
    assert.strictEqual(again.status, 400);
    assert.match(await again.text(), /used already/);
  });

  await t.test('a code used before, with a sign-in of its own', async () => {
    const logged = server.log.length;
    const start = await fetch(`${base}/oidc/start`, { redirect: 'manual' });
    assert.strictEqual(start.status, 302);
    const cookie = setCookies(start).map((c) => c.split(';')[0]).find((c) => c.startsWith('wardround_oidc='));
    const state = new URL(start.headers.get('location')).searchParams.get('state');
    const replay = await fetch(`${base}/oidc/callback?code=${encodeURIComponent(used.searchParams.get('code'))}&state=${state}`,
      { headers: { Cookie: cookie } });
    assert.strictEqual(replay.status, 400);
    assert.match(await replay.text(), /did not take the sign-in&#39;s code: status 400 \(invalid_grant\)/);
    assert.ok(!server.log.slice(logged).some((l) => /playing as process/.test(l)), 'a session was started');
  });

  await t.test('the learner refusing at the provider', async () => {
    const start = await fetch(`${base}/oidc/start`, { redirect: 'manual' });
    const cookie = setCookies(start).map((c) => c.split(';')[0]).find((c) => c.startsWith('wardround_oidc='));
    const state = new URL(start.headers.get('location')).searchParams.get('state');
    const back = await fetch(`${base}/oidc/callback?error=access_denied&error_description=no&state=${state}`, { headers: { Cookie: cookie } });
    assert.strictEqual(back.status, 400);
    assert.match(await back.text(), /refused the sign-in \(access_denied: no\)/);
  });
});
