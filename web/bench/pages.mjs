// The pages' figures, measured in headless Chromium on this machine:
//   node bench/pages.mjs [site folder]
// - transfer size: every file a page loads, gzip -9 as a server would send it;
// - navigation to the first intro frame drawn on the canvas (median of 7);
// - CPU of the intro page over 10 s (Chromium's TaskDuration, share of one
//   core), and the longest wait of a frame for its drawing against the
//   display's refresh interval.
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

const firsts = [];
for (let run = 0; run < 7; ++run) {
  const page = await browser.newPage();
  await page.goto(`${url}intro.html`);
  await page.waitForFunction(() => window.NuxPage.canvases[0].firstDrawnAt !== null);
  firsts.push(await page.evaluate(() => window.NuxPage.canvases[0].firstDrawnAt));
  await page.close();
}
firsts.sort((a, b) => a - b);
console.log(`navigation to the first intro frame: median ${firsts[3].toFixed(0)} ms, ` +
            `${firsts[0].toFixed(0)}-${firsts[6].toFixed(0)} ms (goal <= 300 ms)`);

const page = await browser.newPage();
const cdp = await page.context().newCDPSession(page);
await cdp.send('Performance.enable');
await page.goto(`${url}intro.html`);
await page.waitForFunction(() => window.NuxPage.canvases[0].pictures > 70);
const metric = async (name) =>
  (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
const task0 = await metric('TaskDuration');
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
const wall = (Date.now() - start) / 1000;
console.log(`intro page CPU: ${(100 * task / wall).toFixed(2)}% of a core over ${wall.toFixed(1)} s ` +
            '(goal <= 5%)');
console.log(`frames: ${(refresh.pictures / refresh.seconds).toFixed(3)} a second; longest wait for ` +
            `drawing ${refresh.longestWait.toFixed(1)} ms, display refresh ${refresh.interval.toFixed(1)} ms`);
await browser.close();
server.close();
