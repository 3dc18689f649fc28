// The player elements in host pages of their own, in Chromium: the site
// copied into nux/ of a host folder, as an archive would put it, and the
// host pages under the site's strict policy. Keys reach only the focused
// element and scroll nothing; the form's NuX.App is the native program's;
// loop restarts; out of view an element asks for no animation frame and
// goes on from where it stopped; a poster fetches nothing of the program;
// a bad attribute is refused on the element. And the site's own pages read
// their options after '#' and copy a link to the run.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { serveSite } from '../serve.mjs';
import { launchBrowser } from './browser.mjs';
import { kExitTimeout, watch } from './pages.mjs';
import { kAnswerCases, nativeApplication, nativeRefusal, site } from './programs.mjs';

// The site's own policy, as the build wrote it into its pages.
const policy = () => /http-equiv="Content-Security-Policy" content="([^"]+)"/
  .exec(fs.readFileSync(path.join(site(), 'embed.html'), 'utf8'))[1];
const host = (body) => `<!doctype html><html lang="en"><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="${policy()}"><title>host</title><link rel="icon" href="data:,">
<script src="nux/nux-player.js" defer></script></head><body>${body}</body></html>`;
// A page much taller than the window, so that a key that scrolls shows.
const kTall = '<div class="tall"></div>';

// The host folder: the site in nux/, and the host pages of the tests.
function hostFolder() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'nux-host-'));
  fs.cpSync(site(), path.join(folder, 'nux'), { recursive: true });
  fs.writeFileSync(path.join(folder, 'host.css'), '.tall { height: 3000px; } iframe { border: 0; }');
  const pages = {
    // Two intros and a form in the page, one more intro in an iframe.
    'three.html': host(`<link rel="stylesheet" href="host.css">
<nux-intro id="a" autoplay fit="1"></nux-intro><nux-intro id="b" autoplay fit="1"></nux-intro><iframe
src="framed.html" width="360" height="300" title="framed"></iframe>
<nux-appform id="form" autoplay loop fit="1"></nux-appform>${kTall}`),
    'framed.html': host('<nux-intro id="c" autoplay fit="1"></nux-intro>'),
    'poster.html': host('<nux-intro poster fit="1"></nux-intro>'),
    'loop.html': host('<nux-intro autoplay loop frames="20" fit="1"></nux-intro>'),
    'answers.html': host(kAnswerCases.map(({ name, answers }) => `<nux-appform id="${name.replace(/ /g, '-')}"
autoplay fit="1" answers="${encodeURIComponent(answers)}"></nux-appform>`).join('')),
    'refused.html': host(['fit="3x"', 'fit="0"', 'fit="17"', 'fit="1" frames="-1"', 'fit="1" frames="1e3"']
      .map((attributes) => `<nux-intro autoplay ${attributes}></nux-intro>`).join('')),
    'disk.html': host('<nux-intro autoplay frames="5" fit="1"></nux-intro>'),
    'one.html': host('<nux-intro autoplay fit="1"></nux-intro>'),
  };
  for (const [name, text] of Object.entries(pages)) fs.writeFileSync(path.join(folder, name), text);
  return folder;
}

// Counts the animation frames and timers the page asks for, and waits for
// frames of its own (not counted): a span of page time with no timer of the
// test's. Keeps the elements' events from the start (nuxTestEvents).
function countFrames() {
  window.nuxTestEvents = [];
  for (const type of ['ended', 'nuxapp']) {
    document.addEventListener(type, (event) => window.nuxTestEvents.push({
      type, id: event.target.id, code: event.detail.code, bytes: event.detail.bytes && Array.from(event.detail.bytes),
    }), true);
  }
  const frame = window.requestAnimationFrame.bind(window);
  const timer = window.setTimeout.bind(window);
  window.nuxTestFrames = 0;
  window.requestAnimationFrame = (callback) => {
    window.nuxTestFrames += 1;
    return frame(callback);
  };
  window.setTimeout = (...args) => {
    window.nuxTestFrames += 1;
    return timer(...args);
  };
  window.nuxTestWait = (n) => new Promise((resolve) => {
    const step = () => (--n > 0 ? frame(step) : resolve());
    frame(step);
  });
}

const stateOf = (page, selector) => page.$eval(selector, (element) => element.getAttribute('state'));
async function waitForState(page, selector, state) {
  await page.waitForFunction(([s, want]) => {
    const element = document.querySelector(s);
    return element && element.getAttribute('state') === want;
  }, [selector, state], { timeout: kExitTimeout });
}

describe('the player elements', { concurrency: true }, () => {
  let folder;
  let server;
  let base;
  let browser;
  const open = async (name, { init = countFrames, options = {} } = {}) => {
    const page = await browser.newPage({ viewport: { width: 1024, height: 900 }, ...options });
    if (init) await page.addInitScript(init);
    const problems = watch(page, `${base}nux/`);
    // The host's own pages are the host's requests, not the player's.
    const hostRequests = (list) => list.filter((p) => !/\/(\w+\.html|host\.css)$/.test(p));
    await page.goto(`${base}${name}`);
    return { page, problems, hostRequests };
  };

  before(async () => {
    folder = hostFolder();
    ({ server, url: base } = await serveSite(folder));
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    server?.close();
    fs.rmSync(folder, { recursive: true, force: true });
  });

  test('keys reach the focused element only, Tab and a click give the focus, nothing scrolls', async () => {
    const { page, problems, hostRequests } = await open('three.html');
    for (const id of ['#a', '#b', '#form']) await waitForState(page, id, 'running');
    const frame = page.frame({ url: /framed\.html$/ });
    await waitForState(frame, '#c', 'running');
    // Keys at the page reach none of them, and scroll nothing of theirs.
    await page.keyboard.press('x');
    // Tab: the first intro has the focus, and shows it.
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'a');
    assert.equal(await page.$eval('#a', (element) => getComputedStyle(element).outlineStyle), 'solid');
    // Keys that would scroll the page end the focused intro only.
    for (const key of ['ArrowDown', 'Space', 'PageDown', 'End']) await page.keyboard.press(key);
    await waitForState(page, '#a', 'exited:0');
    assert.equal(await stateOf(page, '#b'), 'running');
    // The form takes typed keys once clicked, as the focused element.
    await page.click('#form');
    await page.keyboard.type('Zed');
    await page.keyboard.press('Space');
    await page.waitForFunction(() => document.querySelector('#form').shadowRoot.querySelector('.said')
      .textContent === 'Q. What is your handle? A. Zed ', null, { timeout: kExitTimeout });
    assert.equal(await stateOf(page, '#b'), 'running');
    // The intro in the iframe, clicked: its keys are its own.
    await frame.click('#c');
    await page.keyboard.press('ArrowDown');
    await waitForState(frame, '#c', 'exited:0');
    assert.equal(await stateOf(page, '#b'), 'running');
    assert.deepEqual(await page.evaluate(() => [window.scrollX, window.scrollY]), [0, 0]);
    assert.deepEqual(hostRequests(problems), []);
    await page.close();
  });

  test('the form gives the native NuX.App for the same keys, then starts again', async () => {
    const answers = ['Zed', 'Coder', 'n', '555', 'Zed Z', 'no', 'n'];
    const { page, problems, hostRequests } = await open('three.html');
    await waitForState(page, '#form', 'running');
    await page.click('#form');
    // Each answer once its question is asked (each question is another).
    let asked = '';
    for (const answer of answers) {
      asked = await (await page.waitForFunction((previous) => {
        const said = document.querySelector('#form').shadowRoot.querySelector('.said').textContent;
        return said.startsWith('Q. ') && said.endsWith(' A. ') && said !== previous && said;
      }, asked, { timeout: kExitTimeout })).jsonValue();
      await page.keyboard.type(answer);
      await page.keyboard.press('Enter');
    }
    await page.waitForFunction(() => window.nuxTestEvents.some((e) => e.id === 'form' && e.type === 'ended'),
                               null, { timeout: kExitTimeout });
    const events = await page.evaluate(() => window.nuxTestEvents.filter((e) => e.id === 'form'));
    assert.deepEqual(events.map((e) => [e.type, e.code]), [['nuxapp', undefined], ['ended', 0]]);
    const bytes = Buffer.from(events[0].bytes);
    assert.deepEqual(bytes, nativeApplication(`${answers.join('\n')}\n`));
    // The element's own download link holds the same bytes.
    const offered = await page.evaluate(async () => {
      const link = document.querySelector('#form').shadowRoot.querySelector('a[download]');
      return [link.getAttribute('download'), Array.from(new Uint8Array(await (await fetch(link.href)).arrayBuffer()))];
    });
    assert.deepEqual([offered[0], Buffer.from(offered[1])], ['NuX.App', bytes]);
    // loop: the form starts again after its closing screen.
    await waitForState(page, '#form', 'running');
    assert.deepEqual(hostRequests(problems), []);
    await page.close();
  });

  test('answers: the form headless writes the native NuX.App for each', async () => {
    const { page, problems, hostRequests } = await open('answers.html');
    await page.waitForFunction((n) => window.nuxTestEvents.filter((e) => e.type === 'ended').length === n,
                               kAnswerCases.length, { timeout: kExitTimeout });
    const files = await page.evaluate(() => window.nuxTestEvents.filter((e) => e.type === 'nuxapp'));
    assert.equal(files.length, kAnswerCases.length);
    for (const { name, answers } of kAnswerCases) {
      const file = files.find((f) => f.id === name.replace(/ /g, '-'));
      assert.deepEqual(Buffer.from(file.bytes), nativeApplication(answers), name);
    }
    assert.deepEqual(hostRequests(problems), []);
    await page.close();
  });

  test('loop: the intro starts again after its fade', async () => {
    const { page, problems, hostRequests } = await open('loop.html');
    await page.waitForFunction(() => window.nuxTestEvents.length === 2, null, { timeout: kExitTimeout });
    assert.deepEqual(await page.evaluate(() => window.nuxTestEvents.map((e) => [e.type, e.code])),
                     [['ended', 0], ['ended', 0]]);
    assert.notEqual(await stateOf(page, 'nux-intro'), 'exited:0');
    assert.deepEqual(hostRequests(problems), []);
    await page.close();
  });

  test('out of view it asks for no animation frame nor timer, and goes on from the PC time it stopped at', async () => {
    const { page, problems, hostRequests } = await open('three.html');
    for (const id of ['#a', '#b', '#form']) await waitForState(page, id, 'running');
    const frame = page.frame({ url: /framed\.html$/ });
    await waitForState(frame, '#c', 'running');
    await page.evaluate(() => window.scrollTo(0, 2500));
    for (const id of ['#a', '#b', '#form']) await waitForState(page, id, 'paused');
    await waitForState(frame, '#c', 'paused');
    const stopped = await page.evaluate(async () => {
      const times = () => [...document.querySelectorAll('nux-intro, nux-appform')].map((e) => e.currentTime);
      await window.nuxTestWait(5);  // what was asked for before the pause has come
      const before = { frames: window.nuxTestFrames, times: times() };
      await window.nuxTestWait(60);
      return { before, after: { frames: window.nuxTestFrames, times: times() } };
    });
    assert.deepEqual(stopped.after, stopped.before);
    const framed = await frame.evaluate(async () => {
      const before = [window.nuxTestFrames, document.querySelector('#c').currentTime];
      await window.nuxTestWait(30);
      return [before, [window.nuxTestFrames, document.querySelector('#c').currentTime]];
    });
    assert.deepEqual(framed[1], framed[0]);
    // Back in view: on from where it stopped, not from where the page's
    // clock has got to.
    const resumed = await page.evaluate(async () => {
      const intro = document.querySelector('#a');
      const stoppedAt = intro.currentTime;
      const shownAt = performance.now();
      window.scrollTo(0, 0);
      for (let i = 0; i < 600 && intro.getAttribute('state') !== 'running'; ++i) await window.nuxTestWait(1);
      await window.nuxTestWait(10);
      return { stoppedAt, now: intro.currentTime, since: (performance.now() - shownAt) / 1000 };
    });
    assert.ok(resumed.now > resumed.stoppedAt, JSON.stringify(resumed));
    assert.ok(resumed.now - resumed.stoppedAt <= resumed.since + 0.05, JSON.stringify(resumed));
    assert.deepEqual(hostRequests(problems), []);
    await page.close();
  });

  test('in a background tab it pauses, and goes on when shown', async () => {
    const { page, problems, hostRequests } = await open('one.html');
    await waitForState(page, 'nux-intro', 'running');
    // The tab hidden and shown as the browser tells a page (headless
    // Chromium keeps every tab shown).
    const shown = (visible) => page.evaluate((v) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => !v });
      document.dispatchEvent(new Event('visibilitychange'));
    }, visible);
    await shown(false);
    await waitForState(page, 'nux-intro', 'paused');
    const stopped = await page.evaluate(async () => {
      const intro = document.querySelector('nux-intro');
      await window.nuxTestWait(5);
      const before = [window.nuxTestFrames, intro.currentTime];
      await window.nuxTestWait(60);
      return [before, [window.nuxTestFrames, intro.currentTime]];
    });
    assert.deepEqual(stopped[1], stopped[0]);
    await shown(true);
    await waitForState(page, 'nux-intro', 'running');
    await page.waitForFunction((t) => document.querySelector('nux-intro').currentTime > t, stopped[0][1],
                               { timeout: kExitTimeout });
    assert.deepEqual(hostRequests(problems), []);
    await page.close();
  });

  test('poster: a still and nothing of the program until started', async () => {
    const { page, problems, hostRequests } = await open('poster.html');
    const requests = [];
    page.on('request', (request) => requests.push(new URL(request.url()).pathname));
    await page.waitForFunction(() => {
      const still = document.querySelector('nux-intro').shadowRoot.querySelector('img');
      return !still.hidden && still.complete && still.naturalWidth === 320;
    }, null, { timeout: kExitTimeout });
    await page.evaluate(() => window.nuxTestWait(30));
    const program = () => requests.filter((p) => /(intro|appform)(-file)?\.(js|wasm)$/.test(p)).sort();
    assert.deepEqual(program(), []);
    assert.equal(await page.evaluate(() => window.nuxTestFrames), 0);
    assert.equal(await stateOf(page, 'nux-intro'), 'idle');
    await page.click('nux-intro');
    await waitForState(page, 'nux-intro', 'running');
    assert.deepEqual(program(), ['/nux/intro.js', '/nux/intro.wasm']);
    assert.deepEqual(hostRequests(problems), []);
    await page.close();
  });

  test('a bad attribute is refused on the element, in the native words', async () => {
    const { page, problems, hostRequests } = await open('refused.html');
    const bounds = 'a whole number from 1 to 16 or fill';
    const expected = [
      `nux-intro: fit needs ${bounds}, not "3x"`, `nux-intro: fit needs ${bounds}, not "0"`,
      `nux-intro: fit needs ${bounds}, not "17"`,
      nativeRefusal('NUX_INTRO', ['--frames', '-1']).line, nativeRefusal('NUX_INTRO', ['--frames', '1e3']).line,
    ];
    await page.waitForFunction((n) => [...document.querySelectorAll('nux-intro')]
      .filter((e) => !e.shadowRoot.querySelector('.message').hidden).length === n, expected.length,
    { timeout: kExitTimeout });
    const said = await page.$$eval('nux-intro', (elements) => elements.map((e) => [
      e.shadowRoot.querySelector('.message').textContent, e.getAttribute('state')]));
    assert.deepEqual(said.map(([line]) => line), expected);
    assert.deepEqual(said.slice(3).map(([, state]) => state), ['exited:2', 'exited:2']);
    assert.deepEqual(hostRequests(problems), []);
    await page.close();
  });

  test('from disk, with no global name but its two elements', async () => {
    const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
    await page.addInitScript(() => {
      window.nuxTestBefore = Object.getOwnPropertyNames(window);
    });
    const problems = watch(page, pathToFileURL(folder).href);
    await page.goto(pathToFileURL(path.join(folder, 'disk.html')).href);
    await waitForState(page, 'nux-intro', 'exited:0');
    const added = await page.evaluate(() => Object.getOwnPropertyNames(window)
      .filter((name) => !window.nuxTestBefore.includes(name) && name !== 'nuxTestBefore'));
    assert.deepEqual(added, []);
    assert.deepEqual(await page.evaluate(() => [customElements.get('nux-intro') !== undefined,
      customElements.get('nux-appform') !== undefined]), [true, true]);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('share links', { concurrency: true }, () => {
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

  test('the pages read their options after # and copy a link to the run', async () => {
    const context = await browser.newContext({ viewport: { width: 1024, height: 700 } });
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: base });
    const page = await context.newPage();
    const problems = watch(page, base);
    const copied = async () => {
      await page.click('#copy-link');
      await page.waitForFunction(() => document.getElementById('copy-link').textContent === 'Link copied',
                                 null, { timeout: kExitTimeout });
      return page.evaluate(() => navigator.clipboard.readText());
    };
    // The same refusal after '#' as after '?'.
    await page.goto(`${base}intro.html#frames=-1`);
    await page.waitForFunction(() => document.body.dataset.state === 'exited:2', null, { timeout: kExitTimeout });
    assert.match(await page.textContent('#message'), /--frames needs a whole number/);
    // A run ended by a key: its link ends it in the same frame.
    await page.goto(`${base}intro.html`);
    await page.waitForFunction(() => window.NuxPage.canvases[0].pictures > 0, null, { timeout: kExitTimeout });
    await page.keyboard.press('x');
    await page.waitForFunction(() => document.body.dataset.state === 'exited:0', null, { timeout: kExitTimeout });
    const link = await copied();
    const frames = Number(new URL(link).hash.match(/^#frames=([0-9]+)$/)?.[1]);
    assert.ok(frames >= 1, link);
    assert.equal(new URL(link).pathname, '/intro.html');
    // The form's link keeps the answers as they were given.
    const answers = encodeURIComponent('Zed\nCoder\n');
    await page.goto(`${base}appform.html#headless&answers=${answers}`);
    await page.waitForFunction(() => document.body.dataset.state === 'exited:0', null, { timeout: kExitTimeout });
    assert.equal(await copied(), `${base}appform.html#headless&answers=${answers}`);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
