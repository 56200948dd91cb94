// What the accessibility tests share: axe-core's WCAG 2.0, 2.1 and 2.2 A
// and AA rules run over a page, the 320 CSS px reflow check, and what the
// terminal page sends and where its focus is.
'use strict';
const assert = require('node:assert');
const { AxePuppeteer } = require('@axe-core/puppeteer');

const wcagTags = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'];

// axe's violations on the page as it is now, one line each.
async function violations(page) {
  const results = await new AxePuppeteer(page).withTags(wcagTags).analyze();
  return results.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`);
}

async function assertAccessible(page, what) {
  assert.deepStrictEqual(await violations(page), [], `axe found violations on ${what}`);
}

// At 320 CSS pixels wide the page has no sideways scrolling.
async function assertReflows(page, what) {
  const viewport = page.viewport();
  await page.setViewport({ width: 320, height: 640 });
  const wide = await page.evaluate(() => document.documentElement.scrollWidth);
  await page.setViewport(viewport);
  assert.ok(wide <= 320, `${what} is ${wide} CSS px wide at a 320 px viewport`);
}

// What the page's terminal hands on as typed keys, from now on.
async function recordKeys(page) {
  await page.evaluate(() => {
    window.sentKeys = [];
    window.term.onData((data) => window.sentKeys.push(data));
  });
}
const sentKeys = (page) => page.evaluate(() => window.sentKeys.splice(0));
const focusedId = (page) => page.evaluate(() =>
  (document.activeElement === window.term.textarea ? 'terminal' : document.activeElement.id || document.activeElement.closest('[id]')?.id || 'page'));

// What the page sends the server from now on, each message as it goes.
async function recordMessages(page) {
  await page.evaluate(() => {
    window.sentMessages = [];
    const send = WebSocket.prototype.send;
    WebSocket.prototype.send = function (data) {
      window.sentMessages.push(String(data));
      return send.call(this, data);
    };
  });
}

module.exports = { wcagTags, violations, assertAccessible, assertReflows, recordKeys, sentKeys, focusedId, recordMessages };
