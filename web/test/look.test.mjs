// The pages' CRT look in Chromium: the program draws it at the canvas's size
// on the screen, the very pixels of the native upscale at that size; ?look=
// and the control beside "Full screen" choose it, and the choice is kept for
// the next visit. A file of its own, with its own browser: the page tests of
// pages.test.mjs run side by side in theirs and some of them race the
// programs' own clocks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { exitCode, siteAndBrowser, watch } from './pages.mjs';
import { firstDifference, nativeIntroCrt, rgbOf } from './programs.mjs';

const opened = siteAndBrowser();

async function vgaPixels(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('vga');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    return { width: canvas.width, height: canvas.height, rgba: Array.from(data) };
  });
}

test('the CRT look on the page is the native upscale at its size, and is kept', async () => {
  const context = await opened.browser.newContext({ viewport: { width: 1400, height: 1200 } });
  const problems = [];
  const visit = async (address) => {
    const page = await context.newPage();
    problems.push(...watch(page, opened.base));
    await page.goto(`${opened.base}${address}`);
    assert.equal(await exitCode(page), 0, address);
    return page;
  };
  const crt = await visit('intro.html?headless&frames=300&screenshot&look=crt');
  const picture = await vgaPixels(crt);
  assert.deepEqual([picture.width, picture.height], [1280, 960]);
  const native = nativeIntroCrt(300, 4);
  assert.deepEqual([native.width, native.height], [1280, 960]);
  assert.equal(firstDifference(rgbOf(picture.rgba), native.rgb), null);
  assert.equal(await crt.getAttribute('#look', 'aria-pressed'), 'true');
  await crt.close();
  // Kept: the next visit starts in it; the control turns it off, and that
  // is kept too.
  const again = await visit('intro.html?headless&frames=5&screenshot');
  assert.equal((await vgaPixels(again)).width, 1280);
  await again.click('#look');
  assert.equal(await again.getAttribute('#look', 'aria-pressed'), 'false');
  await again.close();
  const sharp = await visit('intro.html?headless&frames=5&screenshot');
  assert.equal((await vgaPixels(sharp)).width, 320);
  assert.equal(await sharp.getAttribute('#look', 'aria-pressed'), 'false');
  await sharp.close();
  assert.deepEqual(problems, []);
  await context.close();
});

// The CRT look is drawn by the GPU (WebGL2) when the page has one, the very
// bytes of the native upscale, at a size with the full look and at one with
// the softer look. Headless Chromium's GPU is drawn in software, which the
// page leaves to the program: here it is shown as a GPU of the machine, and
// as it is. Without WebGL2 the program draws it itself, the same bytes.
const kGpus = {
  machine: () => {
    const getParameter = WebGL2RenderingContext.prototype.getParameter;
    WebGL2RenderingContext.prototype.getParameter = function (name) {
      return name === 0x9246 /* UNMASKED_RENDERER_WEBGL */ ? 'a GPU' : getParameter.call(this, name);
    };
  },
  software: () => {},
  none: () => {
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
      return type === 'webgl2' ? null : getContext.call(this, type, ...rest);
    };
  },
};
test('the CRT look drawn by the GPU, or else by the program, is the native upscale', async () => {
  const cases = [
    { scale: 4, viewport: { width: 1400, height: 1200 }, gpu: 'machine', drawnBy: 'gpu' },
    { scale: 3, viewport: { width: 1000, height: 860 }, gpu: 'machine', drawnBy: 'gpu' },
    { scale: 3, viewport: { width: 1000, height: 860 }, gpu: 'software', drawnBy: 'cpu' },
    { scale: 3, viewport: { width: 1000, height: 860 }, gpu: 'none', drawnBy: 'cpu' },
  ];
  const natives = new Map();
  for (const { scale, viewport, gpu, drawnBy } of cases) {
    const name = `x${scale}, GPU: ${gpu}`;
    const context = await opened.browser.newContext({ viewport });
    await context.addInitScript(kGpus[gpu]);
    const page = await context.newPage();
    const problems = watch(page, opened.base);
    await page.goto(`${opened.base}intro.html?headless&frames=300&screenshot&look=crt`);
    assert.equal(await exitCode(page), 0, name);
    assert.equal(await page.evaluate(() => window.NuxPage.canvases[0].crtDrawnBy), drawnBy, name);
    const picture = await vgaPixels(page);
    if (!natives.has(scale)) natives.set(scale, nativeIntroCrt(300, scale));
    const native = natives.get(scale);
    assert.deepEqual([picture.width, picture.height], [native.width, native.height], name);
    assert.equal(firstDifference(rgbOf(picture.rgba), native.rgb), null, name);
    // The page's check reads the GPU's picture back once, which Chromium
    // notes as a stall.
    assert.deepEqual(problems.filter((line) => !line.includes('GPU stall due to ReadPixels')), [], name);
    await context.close();
  }
});

// The form's text screen on the GPU: the page's check at the canvas's size
// (a test screen as wide and tall as text mode's) finds the GPU's picture
// alike, and the GPU draws the form from then on.
test('the form in the CRT look is drawn by the GPU', async () => {
  const context = await opened.browser.newContext({ viewport: { width: 1000, height: 860 } });
  await context.addInitScript(kGpus.machine);
  const page = await context.newPage();
  const problems = watch(page, opened.base);
  await page.goto(`${opened.base}appform.html?look=crt`);
  await page.waitForFunction(() => window.NuxPage.canvases[1].pictures > 2);
  const shown = await page.evaluate(() => {
    const entry = window.NuxPage.canvases[1];
    return { drawnBy: entry.crtDrawnBy, width: entry.canvas.width, styled: parseFloat(entry.canvas.style.width),
             onGpu: entry.gpu.shown };
  });
  assert.deepEqual(shown, { drawnBy: 'gpu', width: shown.styled, styled: shown.styled, onGpu: true });
  assert.ok(shown.width > 720);
  assert.deepEqual(problems.filter((line) => !line.includes('GPU stall due to ReadPixels')), []);
  await context.close();
});

// A running intro switched by the control draws its next pictures at the
// canvas's size on the screen.
test('the control switches a running intro to the CRT look', async () => {
  const page = await opened.browser.newPage({ viewport: { width: 1024, height: 900 } });
  const problems = watch(page, opened.base);
  await page.goto(`${opened.base}intro.html`);
  await page.waitForFunction(() => window.NuxPage.canvases[0].pictures > 0);
  assert.equal((await vgaPixels(page)).width, 320);
  await page.click('#look');
  await page.waitForFunction(() => document.getElementById('vga').width > 320);
  const shown = await page.evaluate(() => {
    const canvas = document.getElementById('vga');
    return [canvas.width, canvas.height, parseFloat(canvas.style.width), parseFloat(canvas.style.height)];
  });
  assert.deepEqual([shown[0], shown[1]], [shown[2], shown[3]], 'drawn at its size on the screen');
  assert.deepEqual(problems, []);
  await page.close();
});
