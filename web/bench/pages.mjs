// The pages' figures, measured in headless Chromium on this machine:
//   node bench/pages.mjs [site folder]
// - transfer size: every file a page loads, gzip -9 as a server would send it;
// - a first visit to each page, its service worker included: what the server
//   sends until the worker has kept the site, before the worker starts (the
//   page's own) and in all, gzip -9, and whether any file goes twice;
// - navigation to the first intro picture drawn on the canvas (median of 7),
//   the canvas 960x720 on the screen: the first that shows something (the
//   page draws no all-black picture on its black canvas), and a check that
//   the canvas then holds colours;
// - CPU of the intro page over 10 s (its renderer process's CPU time and
//   Chromium's TaskDuration, shares of one core; three rounds, the median and
//   the spread), in the sharp look and the CRT one, and the longest wait of a
//   frame for its drawing against the display's refresh interval: without a
//   GPU, and as on a machine with one, the CRT look drawn by the program and
//   by the page's GPU;
// - CPU of the form page over 10 s while its bars bounce, and how many
//   animation frames a second it asks for.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { serveSite } from '../serve.mjs';
import { launchBrowser } from '../test/browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(process.argv[2] || path.join(here, '..', '..', 'build-web', 'site'));
const { server, url } = await serveSite(site);
const browser = await launchBrowser();

async function transferred(page) {
  const files = new Set();
  const open = await browser.newPage();
  open.on('request', (request) => {
    if (request.url().startsWith(url)) files.add(new URL(request.url()).pathname.slice(1));
  });
  await open.goto(`${url}${page}?headless&frames=1&answers=x`);
  await open.waitForFunction(() => document.body.dataset.state.startsWith('exited:'));
  await open.close();
  let raw = 0;
  let gzip = 0;
  for (const file of files) {
    const data = fs.readFileSync(path.join(site, file || 'index.html'));
    raw += data.length;
    gzip += zlib.gzipSync(data, { level: 9 }).length;
  }
  return { files: [...files].sort(), raw, gzip };
}

for (const [page, goal] of [['intro.html', 100], ['appform.html', 150]]) {
  const { files, raw, gzip } = await transferred(page);
  console.log(`${page}: ${files.length} files, ${(raw / 1024).toFixed(1)} KB, ` +
              `${(gzip / 1024).toFixed(1)} KB gzip (goal <= ${goal} KB)`);
}

// What the server sends for a first visit to `page` in a fresh browser
// context, until its service worker has kept the site.
async function firstVisit(page) {
  const sent = [];
  const count = (request) => sent.push(new URL(request.url, url).pathname);
  server.on('request', count);
  const context = await browser.newContext();
  const open = await context.newPage();
  await open.goto(`${url}${page}`);
  await open.evaluate(() => navigator.serviceWorker.ready.then(({ active }) => new Promise((resolve) => {
    if (active.state === 'activated') resolve();
    active.addEventListener('statechange', () => active.state === 'activated' && resolve());
  })));
  await context.close();
  server.off('request', count);
  const size = (files) => files.reduce((sum, file) => {
    const data = fs.readFileSync(path.join(site, file.endsWith('/') ? `${file}index.html` : file));
    return { raw: sum.raw + data.length, gzip: sum.gzip + zlib.gzipSync(data, { level: 9 }).length };
  }, { raw: 0, gzip: 0 });
  const worker = sent.indexOf('/sw.js');
  return { all: size(sent), own: size(worker < 0 ? sent : sent.slice(0, worker)), requests: sent.length,
           twice: sent.filter((file, i) => sent.indexOf(file) !== i) };
}
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
for (const page of ['intro.html', 'appform.html', 'index.html']) {
  const { all, own, requests, twice } = await firstVisit(page);
  console.log(`first visit to ${page}: ${requests} requests, ${kb(all.gzip)} gzip (${kb(all.raw)}); ` +
              `before its worker ${kb(own.gzip)} gzip (${kb(own.raw)}); sent twice: ` +
              `${twice.length ? twice.join(' ') : 'nothing'}`);
}

// A viewport in which the intro's canvas stands 960x720 (three times 320x240).
const kViewport = { width: 1100, height: 1000 };
const firsts = [];
let shownSize = '';
for (let run = 0; run < 7; ++run) {
  const page = await browser.newPage({ viewport: kViewport });
  await page.goto(`${url}intro.html`);
  await page.waitForFunction(() => window.NuxPage.canvases[0].firstDrawnAt !== null);
  const first = await page.evaluate(() => {
    const { canvas, firstDrawnAt } = window.NuxPage.canvases[0];
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let coloured = false;
    for (let i = 0; i < data.length && !coloured; i += 4) coloured = data[i] + data[i + 1] + data[i + 2] > 0;
    return { at: firstDrawnAt, coloured, size: `${canvas.style.width} x ${canvas.style.height}` };
  });
  if (!first.coloured) throw new Error('the first picture drawn is black');
  shownSize = first.size;
  firsts.push(first.at);
  await page.close();
}
firsts.sort((a, b) => a - b);
console.log(`navigation to the first coloured intro picture (canvas ${shownSize}): median ` +
            `${firsts[3].toFixed(0)} ms, ${firsts[0].toFixed(0)}-${firsts[6].toFixed(0)} ms ` +
            '(goal <= 70 ms)');

// The CPU of a browser's processes by type (renderer, GPU, ...), each
// process's time since `before` (SystemInfo's listing of a moment before).
async function processCpu(browserCdp, before = []) {
  const { processInfo } = await browserCdp.send('SystemInfo.getProcessInfo');
  const byType = {};
  for (const { type, id, cpuTime } of processInfo) {
    const earlier = before.find((process) => process.id === id);
    byType[type] = (byType[type] || 0) + cpuTime - (earlier ? earlier.cpuTime : 0);
  }
  return { byType, processInfo };
}

// How the CRT look reaches the screen in a run: drawn by the program
// ('program'), or by the page's GPU ('gpu'). For the GPU the page is told
// that the browser's GPU (SwiftShader, which it leaves to the program) is a
// machine's; once the program's start check has read the GPU's test picture
// back (and found it alike), every later draw is cut to one pixel by a
// scissor: the page's calls, uploads and showing stay as they are, and the
// shading, which a machine's GPU does in its own hardware, costs next to
// nothing, so that it keeps up as that GPU would.
const kDrawnBy = {
  program: () => {},
  gpu: () => {
    const proto = WebGL2RenderingContext.prototype;
    const { getParameter, readPixels, drawArrays } = proto;
    proto.getParameter = function (name) {
      return name === 0x9246 /* UNMASKED_RENDERER_WEBGL */ ? 'a GPU' : getParameter.call(this, name);
    };
    const checked = new WeakSet();
    proto.readPixels = function (...rest) {
      checked.add(this);
      return readPixels.apply(this, rest);
    };
    proto.drawArrays = function (...rest) {
      if (checked.has(this)) {
        this.enable(this.SCISSOR_TEST);
        this.scissor(0, 0, 1, 1);
      }
      return drawArrays.apply(this, rest);
    };
  },
};

// The intro page's CPU and frames in one look, in `browser`: Chromium's
// TaskDuration (the main thread's tasks, their waits included) and the CPU
// time of the page's renderer process (all its threads, no waits), the GPU
// process's beside it, over 10 s, each a share of one core.
async function introFigures(browser, look, drawnBy = 'program') {
  const page = await browser.newPage({ viewport: kViewport });
  await page.addInitScript(kDrawnBy[drawnBy]);
  const browserCdp = await browser.newBrowserCDPSession();
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  await page.goto(`${url}intro.html?look=${look}`);
  await page.waitForFunction(() => window.NuxPage.canvases[0].pictures > 70);
  const metric = async (name) =>
    (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
  const task0 = await metric('TaskDuration');
  const { processInfo } = await processCpu(browserCdp);
  const start = Date.now();
  const refresh = await page.evaluate(() => new Promise((resolve) => {
    const entry = window.NuxPage.canvases[0];
    entry.longestWait = 0;
    const frames = [];
    const first = entry.pictures;
    function tick(now) {
      frames.push(now);
      if (frames.length < 600) requestAnimationFrame(tick);
      else {
        const intervals = frames.slice(1).map((t, i) => t - frames[i]).sort((a, b) => a - b);
        resolve({ interval: intervals[intervals.length >> 1], longestWait: entry.longestWait,
                  pictures: entry.pictures - first, seconds: (frames.at(-1) - frames[0]) / 1000 });
      }
    }
    requestAnimationFrame(tick);
  }));
  const task = (await metric('TaskDuration')) - task0;
  const { byType } = await processCpu(browserCdp, processInfo);
  const wall = (Date.now() - start) / 1000;
  const shown = await page.evaluate(() => {
    const entry = window.NuxPage.canvases[0];
    return { canvas: `${entry.canvas.width}x${entry.canvas.height}`,
             drawnBy: entry.canvas.width > 320 ? entry.crtDrawnBy : 'sharp' };
  });
  await page.close();
  await browserCdp.detach();
  if (look === 'crt' && shown.drawnBy !== (drawnBy === 'gpu' ? 'gpu' : 'cpu')) {
    throw new Error(`the CRT look was drawn by the ${shown.drawnBy}, not the ${drawnBy}`);
  }
  return { task: task / wall, renderer: (byType.renderer || 0) / wall, gpu: (byType.GPU || 0) / wall,
           fps: refresh.pictures / refresh.seconds, refresh, canvas: shown.canvas };
}

// Each figure in rounds (the machine is shared: each is given as the median
// and the spread), the runs of a round one after another.
const kRounds = Number(process.env.NUX_PAGE_ROUNDS || 3);
const percent = (share) => `${(100 * share).toFixed(2)}%`;
function spread(values, format) {
  const sorted = [...values].sort((a, b) => a - b);
  return `${format(sorted[sorted.length >> 1])} (${format(sorted[0])}-${format(sorted.at(-1))})`;
}
// The runs: without a GPU (the program draws the CRT look), and as on a
// machine with one (the page's canvases and compositing on the GPU; the CRT
// look by the program as where the GPU's picture differs, and by the GPU).
const kSetups = [
  { name: 'without a GPU', gpu: false, runs: [['sharp', 'program'], ['crt', 'program']] },
  { name: 'on a GPU', gpu: true, runs: [['sharp', 'program'], ['crt', 'program'], ['crt', 'gpu']] },
];
for (const setup of kSetups) {
  const setupBrowser = setup.gpu ? await launchBrowser({ gpu: true }) : browser;
  const figures = setup.runs.map(() => []);
  for (let round = 0; round < kRounds; ++round) {
    for (const [i, [look, drawnBy]] of setup.runs.entries()) {
      figures[i].push(await introFigures(setupBrowser, look, drawnBy));
    }
  }
  const median = (list, key) => [...list.map((f) => f[key])].sort((a, b) => a - b)[list.length >> 1];
  for (const [i, [look, drawnBy]] of setup.runs.entries()) {
    const runs = figures[i];
    const name = look === 'sharp' ? 'sharp look' : `CRT look drawn by the ${drawnBy}`;
    console.log(`intro page CPU ${setup.name}, ${name} (canvas ${runs[0].canvas}), over ` +
                `${kRounds} runs of 10 s: renderer ${spread(runs.map((f) => f.renderer), percent)} ` +
                `of a core, TaskDuration ${spread(runs.map((f) => f.task), percent)}, GPU process ` +
                `${spread(runs.map((f) => f.gpu), percent)}`);
    const slowest = Math.min(...runs.map((f) => f.fps));
    console.log(`  frames: ${spread(runs.map((f) => f.fps), (v) => v.toFixed(3))} a second` +
                `${slowest < 70 ? ' (fewer than the PC\'s 70.086)' : ''}; longest wait for drawing ` +
                `${Math.max(...runs.map((f) => f.refresh.longestWait)).toFixed(1)} ms, display ` +
                `refresh ${runs[0].refresh.interval.toFixed(1)} ms`);
    if (look !== 'sharp') {
      console.log(`  ${(median(runs, 'renderer') / median(figures[0], 'renderer')).toFixed(2)} times ` +
                  `the sharp look's renderer CPU, ${(median(runs, 'task') / median(figures[0], 'task'))
                    .toFixed(2)} times its TaskDuration (goal <= 3 times)`);
    }
  }
  if (setup.gpu) await setupBrowser.close();
}

// The form page while the bars of its first question bounce: its CPU, and
// the animation frames it asks for (counted by a wrapper put in before the
// page's own scripts run).
const form = await browser.newPage({ viewport: kViewport });
await form.addInitScript(() => {
  window.nuxAnimationFrames = 0;
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => {
    window.nuxAnimationFrames += 1;
    return request(callback);
  };
});
const formCdp = await form.context().newCDPSession(form);
await formCdp.send('Performance.enable');
await form.goto(`${url}appform.html`);
// The first question stands about 7.1 s after the start.
await form.waitForFunction(() => window.NuxPage.pageTime() > 8000, null, { timeout: 60_000 });
const formMetric = async (name) =>
  (await formCdp.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
const formTask0 = await formMetric('TaskDuration');
const formFrames0 = await form.evaluate(() => window.nuxAnimationFrames);
const formPictures0 = await form.evaluate(() => window.NuxPage.canvases[1].pictures);
const formStart = Date.now();
await form.waitForTimeout(10_000);
const formWall = (Date.now() - formStart) / 1000;
const formTask = (await formMetric('TaskDuration')) - formTask0;
const formFrames = (await form.evaluate(() => window.nuxAnimationFrames)) - formFrames0;
const formPictures = (await form.evaluate(() => window.NuxPage.canvases[1].pictures)) - formPictures0;
console.log(`form page CPU while the bars bounce: ${(100 * formTask / formWall).toFixed(2)}% of a ` +
            `core over ${formWall.toFixed(1)} s; ${(formFrames / formWall).toFixed(1)} animation ` +
            `frames and ${(formPictures / formWall).toFixed(1)} pictures a second`);
await browser.close();
server.close();
