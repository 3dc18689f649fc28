// What the page tests share: the site and a browser for them, watching a
// page for what must not happen, its end, and the file it offers.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { serveSite } from '../serve.mjs';
import { launchBrowser } from './browser.mjs';
import { site } from './programs.mjs';

export const kExitTimeout = 120_000;  // only a broken page takes this long

// The built site served on a port of its own and a browser, for the tests of
// one file: set before they start, closed after them.
export function siteAndBrowser() {
  const opened = {};
  before(async () => {
    ({ server: opened.server, url: opened.base } = await serveSite(site()));
    opened.browser = await launchBrowser();
  });
  after(async () => {
    await opened.browser?.close();
    opened.server?.close();
  });
  return opened;
}

// Collects into the returned list every console error or warning, page
// error and request that does not go to `root` (the site), blob: or data:.
export function watch(page, root) {
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning')
      problems.push(`console ${message.type()}: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith(root) && !url.startsWith('blob:') && !url.startsWith('data:'))
      problems.push(`loaded from outside the site: ${url}`);
  });
  return problems;
}

export async function exitCode(page) {
  await page.waitForFunction(() => document.body.dataset.state.startsWith('exited:'), null,
                             { timeout: kExitTimeout });
  return Number((await page.evaluate(() => document.body.dataset.state)).split(':')[1]);
}

// The bytes behind the nth download link (0: the newest file).
export async function offeredFile(page, nth = 0) {
  const offered = await page.evaluate(async (n) => {
    const link = document.querySelectorAll('.download')[n];
    const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
    return { name: link.getAttribute('download'), bytes: Array.from(bytes) };
  }, nth);
  assert.equal(offered.name, 'NuX.App');
  return Buffer.from(offered.bytes);
}
