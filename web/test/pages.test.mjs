// The site's pages in Chromium: the same pixels and the same NuX.App as the
// native programs, the intro at the PC's own rate, nothing logged, nothing
// loaded from outside the site.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { pathToFileURL } from 'node:url';
import path from 'node:path';
import { serveSite } from '../serve.mjs';
import { launchBrowser } from './browser.mjs';
import {
  firstDifference, kAnswerCases, nativeApplication, nativeIntroFrame, rgbOf, site,
} from './programs.mjs';

// The tests run side by side, each in a page of its own: most of their time
// goes to waiting for a page's own clock (the form's waits, ten seconds of the
// intro's rate), and one after another would only add up the waiting.
const kPageTests = [];
const pageTest = (name, body) => kPageTests.push({ name, body });

const kRetraceHz = 70.086;
const kExitTimeout = 120_000;  // only a broken page takes this long

let server;
let base;
let browser;

before(async () => {
  ({ server, url: base } = await serveSite(site()));
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  server?.close();
});

// A page with its console, errors and requests watched.
async function open(address) {
  const page = await browser.newPage({ viewport: { width: 1024, height: 900 } });
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning')
      problems.push(`console ${message.type()}: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  const root = address.startsWith('file:') ? pathToFileURL(site()).href : base;
  page.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith(root) && !url.startsWith('blob:') && !url.startsWith('data:'))
      problems.push(`loaded from outside the site: ${url}`);
  });
  await page.goto(address);
  return { page, problems };
}

async function exitCode(page) {
  await page.waitForFunction(() => document.body.dataset.state.startsWith('exited:'), null,
                             { timeout: kExitTimeout });
  return Number((await page.evaluate(() => document.body.dataset.state)).split(':')[1]);
}

async function vgaPixels(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('vga');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    return { width: canvas.width, height: canvas.height, rgba: Array.from(data) };
  });
}

async function offeredFile(page) {
  return Buffer.from(await page.evaluate(async () => {
    const link = document.getElementById('download');
    const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
    return { name: link.getAttribute('download'), bytes: Array.from(bytes) };
  }).then((offered) => {
    assert.equal(offered.name, 'NuX.App');
    return offered.bytes;
  }));
}

pageTest('the intro page leaves the native frame before the fade on its canvas', async () => {
  for (const frames of [1, 300]) {
    const { page, problems } = await open(`${base}intro.html?headless&frames=${frames}&screenshot`);
    assert.equal(await exitCode(page), 0);
    const picture = await vgaPixels(page);
    assert.deepEqual([picture.width, picture.height], [320, 200]);
    const native = nativeIntroFrame(frames);
    assert.equal(firstDifference(rgbOf(picture.rgba), native.rgb), null, `frame ${frames}`);
    assert.deepEqual(problems, []);
    await page.close();
  }
});

pageTest('the intro page works opened straight from disk', async () => {
  const address = `${pathToFileURL(path.join(site(), 'intro.html')).href}?headless&frames=5&screenshot`;
  const { page, problems } = await open(address);
  assert.equal(await exitCode(page), 0);
  const native = nativeIntroFrame(5);
  assert.equal(firstDifference(rgbOf((await vgaPixels(page)).rgba), native.rgb), null);
  assert.deepEqual(problems, []);
  await page.close();
});

pageTest('the form page offers the native NuX.App for answers in its address, both branches', async () => {
  for (const { name, answers } of kAnswerCases) {
    const { page, problems } =
      await open(`${base}appform.html?headless&answers=${encodeURIComponent(answers)}`);
    assert.equal(await exitCode(page), 0, name);
    assert.deepEqual(await offeredFile(page), nativeApplication(answers), name);
    assert.match(await page.textContent('#file-text'), /NuX Application/);
    assert.deepEqual(problems, [], name);
    await page.close();
  }
});

pageTest('the form page takes typed keys and keeps the file until it is downloaded', async () => {
  const answers = ['Zed', 'Coder', 'n', '555', 'Zed Z', 'no', 'n'];
  const { page, problems } = await open(`${base}appform.html`);
  // Typed ahead, from the moment the page has loaded, however long it takes
  // to start the program: the keys wait for the first question, as on the PC.
  for (const answer of answers) {
    await page.keyboard.type(answer);
    await page.keyboard.press('Enter');
  }
  assert.equal(await exitCode(page), 0);
  const expected = nativeApplication(`${answers.join('\n')}\n`);
  assert.deepEqual(await offeredFile(page), expected);
  // A reload still offers it, from the browser's storage.
  await page.reload();
  await page.waitForSelector('#file:not([hidden])');
  assert.deepEqual(await offeredFile(page), expected);
  assert.match(await page.textContent('#file-note'), /earlier visit/);
  const download = page.waitForEvent('download');
  await page.click('#download');
  assert.equal((await download).suggestedFilename(), 'NuX.App');
  assert.equal(await page.evaluate(() => localStorage.getItem('nux.app.pending')), null);
  assert.deepEqual(problems, []);
  await page.close();
});

pageTest('the intro keeps the PC\'s 70.086 Hz and a key ends it with the fade', async () => {
  const { page, problems } = await open(`${base}intro.html`);
  await page.waitForFunction(() => window.NuxPage.canvases[0].pictures > 0);
  const rate = await page.evaluate(() => new Promise((resolve) => {
    const entry = window.NuxPage.canvases[0];
    const first = { pictures: entry.pictures, at: window.NuxPage.pageTime() };
    setTimeout(() => {
      const seconds = (window.NuxPage.pageTime() - first.at) / 1000;
      resolve((entry.pictures - first.pictures) / seconds);
    }, 10_000);
  }));
  assert.ok(Math.abs(rate / kRetraceHz - 1) < 0.02, `${rate.toFixed(3)} frames a second`);

  const before = await page.evaluate(() => window.NuxPage.canvases[0].pictures);
  await page.keyboard.press('Space');
  assert.equal(await exitCode(page), 0);
  // The fade: 64 steps of two retraces each, and then black.
  const fade = (await page.evaluate(() => window.NuxPage.canvases[0].pictures)) - before;
  assert.ok(fade >= 128, `${fade} frames after the key`);
  const last = await vgaPixels(page);
  assert.ok(last.rgba.every((value, i) => i % 4 === 3 || value === 0), 'faded to black');
  assert.equal(await page.isHidden('#vga'), true);
  assert.equal(await page.isVisible('#text'), true);
  assert.deepEqual(problems, []);
  await page.close();
});

describe('the pages', { concurrency: true }, () => {
  for (const { name, body } of kPageTests) test(name, body);
});
