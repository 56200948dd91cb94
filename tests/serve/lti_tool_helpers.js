// What the LTI browser tests share: the tool started for a test platform,
// the platform's course page opened in Chromium, and keys pressed into the
// tool's frame.
'use strict';
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { Server, waitForKeyPrompt, programState, tempDir, until, freePort } = require('./harness');

// The tool, registered with `platform`, given `args` besides.
async function startTool(platform, t, args = []) {
  const port = await freePort();
  const toolUrl = `http://127.0.0.1:${port}`;
  const dir = tempDir('wardround-lti-');
  const config = path.join(dir, 'lti.json');
  fs.writeFileSync(config, JSON.stringify(platform.config(toolUrl, path.join(dir, 'tool-key.pem'))));
  platform.toolUrl = toolUrl;
  const server = await Server.start(['--listen', `127.0.0.1:${port}`, '--lti-config', config, ...args]);
  t.after(async () => {
    await server.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });
  return { server, toolUrl, dir, config };
}

// The learner's name in the records for a platform's user.
function learnerOf(issuer, sub) {
  return `lti-${crypto.createHash('sha256').update(`${issuer}\n${sub}`).digest('hex').slice(0, 24)}`;
}

// Opens the course page and gives the tool's frame once it has loaded.
async function openCourse(page, platform, toolUrl, launch = {}) {
  await page.goto(platform.coursePage(toolUrl, launch));
  return until('the tool in the course page\'s frame', () => page.frames().find((f) => f.url().startsWith(toolUrl)), 20000);
}

async function frameMessage(frame) {
  await frame.waitForSelector('#message', { timeout: 20000 });
  return frame.$eval('#message', (e) => e.textContent);
}

// Presses keys into the frame's terminal, each once the program waits.
async function pressInFrame(page, frame, pid, keys) {
  for (const key of keys) {
    const before = programState(pid).switches;
    await page.keyboard.press(key);
    await waitForKeyPrompt(pid, before, `the program to take ${key}`);
  }
  await frame.evaluate(() => window.wardroundSync());
}

module.exports = { startTool, learnerOf, openCourse, frameMessage, pressInFrame };
