// Hostile and broken input: each gets a clear refusal or a sane result,
// and the server and the other learners' sessions go on.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const { execFileSync } = require('node:child_process');
const {
  Server, launchBrowser, signInToCatalogue, pressKeys, programState, waitForKeyPrompt, until, originOf, signInByForm,
  connectTerminal,
} = require('./harness');

async function refusedStatus(client) {
  try {
    await client.opened;
  } catch (error) {
    return error.status;
  }
  return 'opened';
}

const terminalSize = (pid) => execFileSync('stty', ['-F', fs.readlinkSync(`/proc/${pid}/fd/0`), 'size'],
  { encoding: 'utf8' }).trim();

test('bad input is refused or made harmless while another learner plays on', async (t) => {
  const server = await Server.start();
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const page = await browser.newPage();
  const annPid = await signInToCatalogue(page, server, 'Ann');
  const annCookie = (await page.cookies()).filter((c) => c.name === 'wardround_session')
    .map((c) => `${c.name}=${c.value}`).join('; ');
  assert.match(annCookie, /^wardround_session=[0-9a-f]{64}$/);

  await t.test('a WebSocket from another origin, or with none, is refused', async () => {
    assert.strictEqual(await refusedStatus(connectTerminal(server, { cookie: annCookie, origin: 'http://evil.example' })), 403);
    assert.strictEqual(await refusedStatus(connectTerminal(server, { cookie: annCookie, origin: null })), 403);
  });

  await t.test('a stolen cookie does not show the session while its learner has it open', async () => {
    const thief = connectTerminal(server, { cookie: annCookie });
    await thief.opened;
    const { code } = await thief.closed;
    assert.strictEqual(code, 1000);
    assert.match(thief.messages.join('\n'), /^xbusy:This session is open in another tab/m);
    assert.strictEqual(thief.output, 0, 'the thief was sent the screen');
  });

  await t.test('a forged cookie is not known', async () => {
    const forged = `wardround_session=${'ab'.repeat(32)}`;
    const client = connectTerminal(server, { cookie: forged });
    await client.opened;
    await client.closed;
    assert.match(client.messages.join('\n'), /^xYour sign-in is not known/m);
    const home = await fetch(server.url, { headers: { Cookie: forged } });
    assert.match(await home.text(), /<form method="post" action="\/signin">/);
  });

  const zed = await signInByForm(server, 'Zed');
  assert.strictEqual(zed.status, 303);
  const zedPid = await server.pidOf('Zed');

  await t.test('a 1 MB message closes that connection only; the session goes on', async () => {
    const client = connectTerminal(server, { cookie: zed.cookie });
    await client.opened;
    client.ws.send(`k${'x'.repeat(1 << 20)}`);
    // The server closes with 1009 (too big); a client still busy writing
    // the rest of its megabyte may see only the connection drop (1006).
    const { code } = await client.closed;
    assert.ok([1009, 1006].includes(code), `closed with ${code}`);
    assert.ok(fs.existsSync(`/proc/${zedPid}`), 'the program ended');
    const again = connectTerminal(server, { cookie: zed.cookie });
    await again.opened;
    await until('the screen after reconnecting', () => again.output > 0, 10000);
    again.ws.close();
    await again.closed;
  });

  await t.test('10,000 keys in one message are cut to what the program can take', async () => {
    const client = connectTerminal(server, { cookie: zed.cookie });
    await client.opened;
    client.ws.send(`k${'\x1b[B'.repeat(10000)}`);
    await until('the notice', () => client.messages.some((m) => /^nKeys are coming faster.*dropped/.test(m)), 10000);
    const state = await waitForKeyPrompt(zedPid);
    client.ws.send('k\x1b[A');
    await waitForKeyPrompt(zedPid, state.switches, 'the program to take a key after the flood');
    client.ws.close();
    await client.closed;
  });

  await t.test('a request for a 10 x 3 terminal leaves it at 80 x 25', async () => {
    const client = connectTerminal(server, { cookie: zed.cookie });
    await client.opened;
    client.ws.send('r10x3');
    await until('the notice', () => client.messages.some((m) => /^nThe terminal stays 80 x 25/.test(m)), 10000);
    assert.strictEqual(terminalSize(zedPid), '25 80');
    client.ws.close();
    await client.closed;
  });

  await t.test('names too long, or with path separators, never choose a path', async () => {
    const long = await signInByForm(server, 'n'.repeat(10000));
    assert.strictEqual(long.status, 400);
    assert.match(long.text, /That name is too long/);
    const huge = await fetch(`${server.url}signin`, {
      method: 'POST', body: `name=${'n'.repeat(1 << 20)}`,
      headers: { 'Content-Type': 'application/x-www-form-urlencoded', Origin: originOf(server) },
    });
    assert.strictEqual(huge.status, 413);
    const sly = await signInByForm(server, '../../escape/here\\there');
    assert.strictEqual(sly.status, 303);
    const entries = fs.readdirSync(server.data).sort();
    // The index, the learners' generated directories and the class's records, nothing else.
    assert.ok(entries.every((e) => e === 'learners.txt' || /^learner-[0-9a-f]{16}$/.test(e) ||
      /^records\.db(-shm|-wal)?$/.test(e)), entries.join(' '));
    assert.ok(!fs.existsSync(`${server.data}/../../escape`));
    const forms = await signInByForm(server, 'Mallory', { origin: 'http://evil.example' });
    assert.strictEqual(forms.status, 403);
  });

  // Through all of it the server ran on and Ann's program took her keys.
  assert.strictEqual(server.child.exitCode, null);
  await pressKeys(page, annPid, ['ArrowDown', 'ArrowUp']);
  assert.ok(programState(annPid).waitsForKey);
});
