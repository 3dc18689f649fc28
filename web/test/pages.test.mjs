// The site's pages in Chromium: the same pixels and the same NuX.App as the
// native programs, the intro at the PC's own rate, nothing logged, nothing
// loaded from outside the site.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import { fileURLToPath, pathToFileURL } from 'node:url';
import path from 'node:path';
import { serveSite } from '../serve.mjs';
import { exitCode, kExitTimeout, offeredFile, siteAndBrowser, watch } from './pages.mjs';
import { createRequire } from 'node:module';
import {
  firstDifference, kAnswerCases, nativeApplication, nativeIntroFrame, nativeRefusal, rgbOf, site,
} from './programs.mjs';

const require = createRequire(import.meta.url);

// The tests run side by side, each in a page of its own: most of their time
// goes to waiting for a page's own clock (the form's waits, ten seconds of the
// intro's rate), and one after another would only add up the waiting.
const kPageTests = [];
const pageTest = (name, body) => kPageTests.push({ name, body });

const kRetraceHz = 70.086;

const opened = siteAndBrowser();

// A page with its console, errors and requests watched; `options` are the
// browser context's (a phone's, say) and `context` an open one to use.
async function open(address, { options = {}, context = null, init = null } = {}) {
  const page = context
    ? await context.newPage()
    : await opened.browser.newPage({ viewport: { width: 1024, height: 900 }, ...options });
  if (init) await page.addInitScript(init);
  const problems = watch(page, address.startsWith('file:') ? pathToFileURL(site()).href : opened.base);
  await page.goto(address);
  return { page, problems };
}

async function vgaPixels(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('vga');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    return { width: canvas.width, height: canvas.height, rgba: Array.from(data) };
  });
}

pageTest('the intro page leaves the native frame before the fade on its canvas', async () => {
  for (const frames of [1, 300]) {
    const { page, problems } = await open(`${opened.base}intro.html?headless&frames=${frames}&screenshot`);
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
      await open(`${opened.base}appform.html?headless&answers=${encodeURIComponent(answers)}`);
    assert.equal(await exitCode(page), 0, name);
    assert.deepEqual(await offeredFile(page), nativeApplication(answers), name);
    assert.match(await page.textContent('.file-text'), /NuX Application/);
    assert.deepEqual(problems, [], name);
    await page.close();
  }
});

// What the page says for a screen reader once the form asks `prompt` with
// `answer` typed.
async function waitForAsking(page, prompt, answer = '') {
  await page.waitForFunction(([p, a]) => document.getElementById('said').textContent === `${p} A. ${a}`,
                             [prompt, answer], { timeout: kExitTimeout });
}
const kPrompts = [
  'Q. What is your handle?', 'Q. What position R U applying for?',
  'Q. Number where U can be reached?', 'Q. Who shall I ask for?', 'Q. Can U program?',
  'Q. Can U call long-distance?', 'Q. Do you (help) run a board?',
];

// Answers that end the form after seven questions.
const kTypedAnswers = ['Zed', 'Coder', 'n', '555', 'Zed Z', 'no', 'n'];
// The first answer typed ahead, from the moment the page has loaded,
// however long it takes to start the program: the keys wait for the first
// question in the keyboard buffer, as on the PC. The others as asked.
async function typeAnswers(page, answers) {
  await page.keyboard.type(answers[0]);
  await page.keyboard.press('Enter');
  for (let i = 1; i < answers.length; ++i) {
    await waitForAsking(page, kPrompts[i]);
    await page.keyboard.type(answers[i]);
    await page.keyboard.press('Enter');
  }
}

pageTest('the form page takes typed keys and keeps the file until it is downloaded', async () => {
  const answers = kTypedAnswers;
  const { page, problems } = await open(`${opened.base}appform.html`);
  await typeAnswers(page, answers);
  assert.equal(await exitCode(page), 0);
  const expected = nativeApplication(`${answers.join('\n')}\n`);
  assert.deepEqual(await offeredFile(page), expected);
  // A reload still offers it, from the browser's storage.
  await page.reload();
  await page.waitForSelector('.file');
  assert.deepEqual(await offeredFile(page), expected);
  assert.match(await page.textContent('.file-note'), /earlier visit/);
  const download = page.waitForEvent('download');
  await page.click('.download');
  assert.equal((await download).suggestedFilename(), 'NuX.App');
  assert.equal(await page.evaluate(() => Object.keys(localStorage).length), 0);
  assert.deepEqual(problems, []);
  await page.close();
});

pageTest('on a phone a tap brings up the keyboard and composed words come as typed', async () => {
  const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true,
                  hasTouch: true };
  const answers = ['coder', 'Sysop', 'no', '555 0100', 'Zed', 'nope', 'none'];
  const { page, problems } = await open(`${opened.base}appform.html`, { options: phone });
  const cdp = await page.context().newCDPSession(page);
  await waitForAsking(page, kPrompts[0]);
  const box = await page.locator('#text').boundingBox();
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'typing');
  for (let i = 0; i < answers.length; ++i) {
    await waitForAsking(page, kPrompts[i]);
    // A predictive keyboard: the word grows in the composition, then is committed.
    for (let n = 1; n <= answers[i].length; ++n) {
      await cdp.send('Input.imeSetComposition',
                     { text: answers[i].slice(0, n), selectionStart: n, selectionEnd: n });
    }
    // The word being composed shows over the screen where it goes, and the
    // form is not given it until it is committed.
    await page.waitForFunction((word) => {
      const shown = document.getElementById('composing');
      return !shown.hidden && shown.textContent === word;
    }, answers[i], { timeout: kExitTimeout });
    assert.equal(await page.textContent('#said'), `${kPrompts[i]} A. `);
    const composed = await page.locator('#composing').boundingBox();
    const screen = await page.locator('#text').boundingBox();
    assert.ok(composed.y >= screen.y && composed.y + composed.height <= screen.y + screen.height &&
              composed.x >= screen.x && composed.x < screen.x + screen.width, JSON.stringify(composed));
    await cdp.send('Input.insertText', { text: answers[i] });
    await waitForAsking(page, kPrompts[i], answers[i]);
    assert.equal(await page.isHidden('#composing'), true);
    await page.keyboard.press('Enter');
  }
  assert.equal(await exitCode(page), 0);
  assert.deepEqual(await offeredFile(page), nativeApplication(`${answers.join('\n')}\n`));
  assert.deepEqual(problems, []);
  await page.context().close();
});

pageTest('the form page takes characters typed without a key of their own, and a paste', async () => {
  const { page, problems } = await open(`${opened.base}appform.html`);
  await waitForAsking(page, kPrompts[0]);
  await page.click('#screen .display');
  // As an input method or a dead key gives them; € and ő are not in code
  // page 437 and are left out, as natively.
  await page.keyboard.insertText('Zoë Größ €ő');
  await waitForAsking(page, kPrompts[0], 'Zoë Größ ');
  await page.keyboard.press('Enter');
  await waitForAsking(page, kPrompts[1]);
  const pasted = 'Coder\nno\r\n555 ½\nZed\nnope\nnone\n';
  await page.evaluate((text) => {
    const data = new DataTransfer();
    data.setData('text/plain', text);
    document.getElementById('typing').dispatchEvent(
      new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, pasted);
  assert.equal(await exitCode(page), 0);
  assert.deepEqual(await offeredFile(page), nativeApplication(`Zoë Größ €ő\n${pasted}`));
  assert.match(await page.textContent('main'), /code page 437/);
  assert.deepEqual(problems, []);
  await page.close();
});

pageTest('text committed wherever the focus is reaches the form whole, with no click', async () => {
  const { page, problems } = await open(`${opened.base}appform.html`);
  const cdp = await page.context().newCDPSession(page);
  // A letter a dead key makes: the key itself, then the letter as text.
  const dead = async (letter) => {
    for (const type of ['rawKeyDown', 'keyUp'])
      await cdp.send('Input.dispatchKeyEvent', { type, key: 'Dead', code: 'BracketLeft', windowsVirtualKeyCode: 219 });
    await cdp.send('Input.insertText', { text: letter });
  };
  await waitForAsking(page, kPrompts[0]);
  // At the page's button, a dead key's letter and a typed one; then with
  // nothing focused (the focus taken away), another dead key's letter.
  await page.focus('#fullscreen');
  await dead('ë');
  await waitForAsking(page, kPrompts[0], 'ë');
  await page.focus('#fullscreen');
  await page.keyboard.type('Z');
  await page.evaluate(() => document.activeElement.blur());
  await dead('ö');
  await waitForAsking(page, kPrompts[0], 'ëZö');
  // Eight letters committed one right after another, a word of 20 letters
  // in one commit, and a key typed right after it, which waits behind it.
  for (const letter of 'äüßçéàñÅ') await cdp.send('Input.insertText', { text: letter });
  await cdp.send('Input.insertText', { text: 'abcdefghijklmnopqrst' });
  await page.keyboard.type('X');
  await waitForAsking(page, kPrompts[0], 'ëZöäüßçéàñÅabcdefghijklmnopqrstX');
  await page.keyboard.press('Enter');
  await waitForAsking(page, kPrompts[1]);
  assert.deepEqual(problems, []);
  await page.close();
});

pageTest('a flood of keys keeps 15 of them, as the PC\'s keyboard buffer did', async () => {
  const { page, problems } = await open(`${opened.base}appform.html`);
  await waitForAsking(page, kPrompts[0]);
  await page.evaluate(() => {
    for (let i = 0; i < 2000; ++i)
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'x', bubbles: true, cancelable: true }));
  });
  await waitForAsking(page, kPrompts[0], 'x'.repeat(15));
  await page.keyboard.press('Enter');
  await waitForAsking(page, kPrompts[1]);
  assert.equal(await page.evaluate(() => window.NuxPage && document.body.dataset.state), 'running');
  assert.deepEqual(problems, []);
  await page.close();
});

pageTest('a screen reader hears the question, the answer as typed and the closing words', async () => {
  const { page, problems } = await open(`${opened.base}appform.html`);
  await waitForAsking(page, kPrompts[0]);
  await page.keyboard.type('Zed');
  await waitForAsking(page, kPrompts[0], 'Zed');
  const tree = await page.locator('body').ariaSnapshot();
  assert.match(tree, /status: Q\. What is your handle\? A\. Zed/);
  assert.match(tree, /img "The application form's text screen"/);
  assert.match(tree, /textbox "Q\. What is your handle\?"/);
  assert.match(tree, /button "Full screen"/);
  await page.keyboard.press('Enter');
  for (const [i, answer] of ['Coder', 'n', '555', 'Z', 'no', 'n'].entries()) {
    await waitForAsking(page, kPrompts[i + 1]);
    await page.keyboard.type(answer);
    await page.keyboard.press('Enter');
  }
  await page.waitForFunction(() => /Thanks! Your answers are now in the file/.test(
    document.getElementById('said').textContent), null, { timeout: kExitTimeout });
  assert.deepEqual(problems, []);
  await page.close();
});

pageTest('after each program has ended, Tab reaches the page\'s buttons and links', async () => {
  for (const [address, wanted] of [
    [`intro.html?headless&frames=5`, 'Run it again'],
    [`appform.html?headless&answers=Zed`, 'Download NuX.App'],
  ]) {
    const { page, problems } = await open(`${opened.base}${address}`);
    assert.equal(await exitCode(page), 0);
    const reached = [];
    for (let i = 0; i < 8; ++i) {
      await page.keyboard.press('Tab');
      reached.push(await page.evaluate(() => document.activeElement.textContent.trim()));
    }
    assert.ok(reached.includes(wanted), `${address}: ${reached.join(', ')}`);
    assert.deepEqual(problems, []);
    await page.close();
  }
});

pageTest('at the intro\'s DOS prompt the page says it has ended and Enter runs it again', async () => {
  const { page, problems } = await open(`${opened.base}intro.html?headless&frames=5`);
  assert.equal(await exitCode(page), 0);
  assert.match(await page.textContent('#hint'), /has ended/);
  await Promise.all([page.waitForEvent('load'), page.keyboard.press('Enter')]);
  assert.equal(await exitCode(page), 0);
  assert.deepEqual(problems, []);
  await page.close();
});

pageTest('the pages refuse what the native programs refuse, and say so', async () => {
  for (const frames of ['-1', '99999999999999999999', '0']) {
    const { page, problems } = await open(`${opened.base}intro.html?headless&frames=${frames}`);
    assert.equal(await exitCode(page), 2, frames);
    const native = nativeRefusal('NUX_INTRO', ['--headless', '--frames', frames]);
    assert.ok((await page.textContent('#message')).includes(native.line), frames);
    assert.deepEqual(problems, [], frames);
    await page.close();
  }
  // A flag given a value, as the native reader refuses --headless=0.
  for (const [address, program] of [['intro.html?headless=0&frames=5', 'NUX_INTRO'],
                                    ['appform.html?headless=0', 'NUX_APPFORM']]) {
    const { page, problems } = await open(`${opened.base}${address}`);
    assert.equal(await exitCode(page), 2, address);
    const native = nativeRefusal(program, ['--headless=0']);
    assert.equal(native.code, 2, address);
    assert.ok((await page.textContent('#message')).includes(native.line), `${address}: ${native.line}`);
    assert.deepEqual(problems, [], address);
    await page.close();
  }
  // A long run on the virtual clock leaves the page responsive.
  const { page } = await open(`${opened.base}intro.html?headless&frames=1000000000`);
  await page.waitForFunction(() => document.body.dataset.state === 'running');
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'running');
  await page.close();
  // No answers on the virtual clock: as from an empty pipe, not a frozen tab.
  const empty = await open(`${opened.base}appform.html?headless`);
  assert.equal(await exitCode(empty.page), 0);
  assert.deepEqual(await offeredFile(empty.page), nativeApplication(''));
  await empty.page.close();
});

pageTest('the answers in the address are bytes: a NUL does not cut them', async () => {
  const { page, problems } = await open(`${opened.base}appform.html?headless&answers=before%00after%0Asecond%0A%FF+x`);
  assert.equal(await exitCode(page), 0);
  assert.deepEqual(await offeredFile(page),
                   nativeApplication(Buffer.from('before\0after\nsecond\n\xff x', 'latin1')));
  assert.deepEqual(problems, []);
  await page.close();
});

pageTest('forms finished in two tabs are each kept until downloaded', async () => {
  const context = await opened.browser.newContext();
  const a = await open(`${opened.base}appform.html?headless&answers=Alpha`, { context });
  assert.equal(await exitCode(a.page), 0);
  const b = await open(`${opened.base}appform.html?headless&answers=Bravo`, { context });
  assert.equal(await exitCode(b.page), 0);
  assert.equal(await b.page.locator('.file').count(), 2);
  const download = a.page.waitForEvent('download');
  await a.page.click('.download');
  await download;
  await b.page.close();
  const later = await open(`${opened.base}appform.html`, { context });
  await later.page.waitForSelector('.file');
  assert.equal(await later.page.locator('.file').count(), 1);
  assert.deepEqual(await offeredFile(later.page), nativeApplication('Bravo'));
  for (const p of [a, later]) assert.deepEqual(p.problems, []);
  await context.close();
});

pageTest('storage that is full, denied or tampered with is handled and said', async () => {
  const cases = [
    { name: 'full', init: () => {
      Storage.prototype.setItem = () => {
        throw new DOMException('full', 'QuotaExceededError');
      };
    } },
    { name: 'denied', init: () => {
      Object.defineProperty(window, 'localStorage', {
        get: () => {
          throw new DOMException('denied', 'SecurityError');
        },
      });
    } },
  ];
  for (const { name, init } of cases) {
    const { page, problems } = await open(`${opened.base}appform.html?headless&answers=Zed`, { init });
    assert.equal(await exitCode(page), 0, name);
    assert.match(await page.textContent('.file-note'), /does not let the page keep them/, name);
    const download = page.waitForEvent('download');
    await page.click('.download');
    await download;
    assert.deepEqual(await offeredFile(page), nativeApplication('Zed'), name);
    assert.deepEqual(problems, [], name);
    await page.close();
  }
  // A file kept from an earlier visit, among entries that are not the
  // page's own, under keys before and after its own: still offered.
  const tampered = await open(`${opened.base}appform.html?headless&answers=Kept`);
  assert.equal(await exitCode(tampered.page), 0);
  await tampered.page.evaluate(() => {
    localStorage.setItem('nux.app.pending', '{"file":null}');
    localStorage.setItem('nux.app.pending.1', '{"file":"@@@","readable":"x"}');
    localStorage.setItem('nux.app.pending.2', '{"file":"abcde","readable":"x"}');
    for (const key of ['0', '3', 'a', 'zzzz', '99999999999999'])
      localStorage.setItem(`nux.app.pending.${key}`, 'not json');
  });
  await tampered.page.goto(`${opened.base}appform.html?headless&answers=Zed`);
  assert.equal(await exitCode(tampered.page), 0);
  assert.equal(await tampered.page.locator('.file').count(), 2);
  assert.deepEqual(await offeredFile(tampered.page), nativeApplication('Zed'));
  assert.deepEqual(await offeredFile(tampered.page, 1), nativeApplication('Kept'));
  assert.equal(await tampered.page.evaluate(() => localStorage.getItem('nux.app.pending.3')), 'not json');
  assert.deepEqual(tampered.problems, []);
  await tampered.page.close();
});

pageTest('a program that cannot start says so on the page', async () => {
  let page = await opened.browser.newPage();
  // A policy without 'wasm-unsafe-eval': no WebAssembly.
  await page.route(`${opened.base}intro.html`, async (route) => {
    const response = await route.fetch();
    await route.fulfill({ response, headers: { ...response.headers(),
                                               'content-security-policy': "default-src 'self'" } });
  });
  await page.goto(`${opened.base}intro.html`);
  assert.equal(await exitCode(page), 1);
  assert.match(await page.textContent('#message'), /cannot start/);
  await page.close();
  // (A new browser context: in this one the service worker would load it.)
  page = await opened.browser.newPage();
  await page.route(`${opened.base}appform.wasm`, (route) => route.fulfill({ status: 404, body: '' }));
  await page.goto(`${opened.base}appform.html`);
  assert.equal(await exitCode(page), 1);
  assert.match(await page.textContent('#message'), /cannot start/);
  await page.close();
});

pageTest('every page is under the site\'s one policy: no script of its own runs', async () => {
  const policies = [];
  for (const address of ['index.html', 'intro.html?headless&frames=5', 'appform.html?headless&answers=Zed',
                         'embed.html']) {
    const page = await opened.browser.newPage();
    await page.goto(`${opened.base}${address}`);
    policies.push(await page.getAttribute('meta[http-equiv="Content-Security-Policy"]', 'content'));
    // An inline script runs as it is added, unless the policy refuses it:
    // then the page hears of the refusal.
    const refused = await page.evaluate(() => new Promise((resolve) => {
      document.addEventListener('securitypolicyviolation', (event) => resolve(event.effectiveDirective),
                                { once: true });
      const script = document.createElement('script');
      script.textContent = 'window.nuxInlineRan = true;';
      document.head.append(script);
      if (window.nuxInlineRan) resolve('it ran');
    }));
    assert.equal(refused, 'script-src-elem', address);
    if (address.includes('?')) assert.equal(await exitCode(page), 0, address);
    await page.close();
  }
  assert.match(policies[0], /^default-src 'self'; script-src 'self' 'wasm-unsafe-eval';/);
  assert.deepEqual(policies, policies.map(() => policies[0]));
});

pageTest('axe finds nothing serious on the pages', async () => {
  const context = await opened.browser.newContext({ bypassCSP: true, viewport: { width: 1024, height: 900 } });
  for (const [address, ready] of [
    ['index.html', 'h1'],
    ['intro.html', 'body[data-state="running"]'],
    ['intro.html?headless&frames=5', 'body[data-state="exited:0"]'],
    ['appform.html', 'body[data-state="running"]'],
    ['appform.html?headless&answers=Zed', '.file'],
    ['embed.html', 'nux-appform[state]'],
  ]) {
    const page = await context.newPage();
    await page.goto(`${opened.base}${address}`);
    await page.waitForSelector(ready, { state: 'attached' });
    await page.addScriptTag({ path: require.resolve('axe-core/axe.min.js') });
    const results = await page.evaluate(() => window.axe.run());
    const serious = results.violations.filter((v) => ['serious', 'critical'].includes(v.impact));
    assert.deepEqual(serious.map((v) => `${v.id}: ${v.help}`), [], address);
    await page.close();
  }
  await context.close();
});

// Resolves once the page's service worker is the site's (it has kept its
// whole version).
async function workerActive(page) {
  await page.evaluate((timeout) => new Promise((resolve, reject) => {
    setTimeout(() => reject(new Error('no service worker took over')), timeout);
    navigator.serviceWorker.ready.then(({ active }) => {
      if (active.state === 'activated') resolve();
      active.addEventListener('statechange', () => {
        if (active.state === 'activated') resolve();
      });
    });
  }), kExitTimeout);
}

pageTest('once visited, both pages start with no network', async () => {
  // The release page, or one of the programs' pages, visited once.
  for (const visited of ['index.html', 'intro.html?headless&frames=5']) {
    const context = await opened.browser.newContext();
    const first = await context.newPage();
    await first.goto(`${opened.base}${visited}`);
    await workerActive(first);
    await first.reload();
    await first.waitForFunction(() => navigator.serviceWorker.controller !== null);
    await context.setOffline(true);
    for (const address of ['intro.html?headless&frames=5&screenshot', 'appform.html?headless&answers=Zed',
                           'index.html']) {
      const page = await context.newPage();
      await page.goto(`${opened.base}${address}`);
      if (address !== 'index.html') assert.equal(await exitCode(page), 0, `${visited}: ${address}`);
      else assert.match(await page.textContent('h1'), /NuX release/);
      await page.close();
    }
    const manifest = await first.evaluate(async () => (await fetch('nux.webmanifest')).json());
    assert.equal(manifest.start_url, 'index.html');
    await context.close();
  }
});

// The version of the site in `folder` and the files its worker keeps, as
// the build wrote them into sw.js.
function siteVersion(folder) {
  const worker = fs.readFileSync(path.join(folder, 'sw.js'), 'utf8');
  const version = /const kVersion = '([0-9a-f]+)';/.exec(worker)[1];
  const files = [...worker.matchAll(/^ {2}'([^']+)': '[0-9a-f]{64}',$/gm)].map((m) => m[1]);
  return { version, files };
}
// Writes sw.js in `folder` anew for the files there, as the build does.
function stampWorker(folder) {
  const web = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');
  const run = spawnSync('cmake', [`-DSITE=${folder}`, `-DWORKER=${path.join(web, 'sw.js')}`,
                                  `-DFILES=${siteVersion(folder).files.join(',')}`, '-P',
                                  path.join(web, 'stamp-worker.cmake')], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
}
// Every cache of the page's origin with the addresses in it.
async function cachesOf(page) {
  return page.evaluate(async () => {
    const kept = {};
    for (const name of await caches.keys()) {
      const requests = await (await caches.open(name)).keys();
      kept[name] = requests.map((request) => request.url.slice(location.origin.length)).sort();
    }
    return kept;
  });
}
// Asks for the site's worker anew: 'activated' when a new version took
// over, 'redundant' when it did not.
async function updateWorker(page) {
  return page.evaluate((timeout) => new Promise((resolve, reject) => {
    setTimeout(() => reject(new Error('the new worker neither took over nor gave up')), timeout);
    navigator.serviceWorker.getRegistration().then((registration) => registration.update().then(() => {
      const worker = registration.installing || registration.waiting;
      if (!worker) {
        resolve('unchanged');
        return;
      }
      const settled = () => ['activated', 'redundant'].includes(worker.state);
      if (settled()) resolve(worker.state);
      worker.addEventListener('statechange', () => {
        if (settled()) resolve(worker.state);
      });
    })).catch(reject);
  }), kExitTimeout);
}

pageTest('a first visit moves each file once; the worker keeps one version, no answers', async () => {
  const requests = [];
  const { server: own, url } = await serveSite(site());
  own.on('request', (request) => requests.push(new URL(request.url, url).pathname));
  const context = await opened.browser.newContext();
  try {
    const page = await context.newPage();
    await page.goto(`${url}intro.html`);
    await workerActive(page);
    const { version, files } = siteVersion(site());
    const kept = files.map((file) => `/${file}`).sort();
    // The page's own files, then (once its program has started) the
    // worker, which asks only for the rest: every file once.
    const worker = requests.indexOf('/sw.js');
    assert.deepEqual(requests.slice(0, worker).sort(), ['/intro.html', '/nux.css', '/offline.js', '/nux-page.js',
                                                          '/intro.js', '/intro-page.js', '/intro.wasm'].sort());
    assert.deepEqual([...requests].sort(), [...kept, '/sw.js'].sort());
    // Answers in an address are not kept.
    const form = await context.newPage();
    await form.goto(`${url}appform.html?headless&answers=Secret`);
    assert.equal(await exitCode(form), 0);
    assert.deepEqual(await cachesOf(form), { [`nux-site-${version}`]: kept });
  } finally {
    await context.close();
    own.close();
  }
});

pageTest('a new version of the site takes over only once all of it is in', async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'nux-site-'));
  fs.cpSync(site(), folder, { recursive: true });
  const { server: own, url } = await serveSite(folder);
  const context = await opened.browser.newContext();
  const mark = (file, words) => fs.appendFileSync(path.join(folder, file), `\n// ${words}\n`);
  // What a page started with no network gets: whether nux-page.js and
  // intro.js are the new build's.
  const offline = async () => {
    await context.setOffline(true);
    const page = await context.newPage();
    await page.goto(`${url}intro.html?headless&frames=5`);
    assert.equal(await exitCode(page), 0);
    const marked = await page.evaluate(async () => Promise.all(['nux-page.js', 'intro.js']
      .map(async (file) => (await (await fetch(file)).text()).includes('// build 2'))));
    await page.close();
    await context.setOffline(false);
    return marked;
  };
  try {
    const page = await context.newPage();
    await page.goto(`${url}intro.html?headless&frames=5`);
    await workerActive(page);
    const old = siteVersion(folder).version;
    // A rebuild (two files changed, sw.js written anew) while the server's
    // copy of intro.js is not yet the new one: the old version stays whole.
    const copied = fs.readFileSync(path.join(folder, 'intro.js'));
    mark('nux-page.js', 'build 2');
    mark('intro.js', 'build 2');
    stampWorker(folder);
    const fresh = siteVersion(folder).version;
    assert.notEqual(fresh, old);
    fs.writeFileSync(path.join(folder, 'intro.js'), copied);
    assert.equal(await updateWorker(page), 'redundant');
    assert.deepEqual(Object.keys(await cachesOf(page)), [`nux-site-${old}`]);
    assert.deepEqual(await offline(), [false, false]);
    // The copy done: the new version takes over whole, the old is dropped.
    mark('intro.js', 'build 2');
    assert.equal(await updateWorker(page), 'activated');
    assert.deepEqual(Object.keys(await cachesOf(page)), [`nux-site-${fresh}`]);
    assert.deepEqual(await offline(), [true, true]);
  } finally {
    await context.close();
    own.close();
    fs.rmSync(folder, { recursive: true });
  }
});

pageTest('the screen fits: full screen at 4:3, a phone\'s landscape, the end in view', async () => {
  const desk = await open(`${opened.base}appform.html`, { options: { viewport: { width: 1920, height: 1080 } } });
  await desk.page.click('#fullscreen');
  await desk.page.waitForFunction(() => document.fullscreenElement !== null);
  await desk.page.waitForFunction(() => document.getElementById('text').style.width === '1440px');
  assert.equal(await desk.page.evaluate(() => document.getElementById('text').style.height), '1080px');
  await desk.page.close();
  const phone = { viewport: { width: 844, height: 390 }, isMobile: true, hasTouch: true };
  const intro = await open(`${opened.base}intro.html`, { options: phone });
  await intro.page.waitForFunction(() => window.NuxPage.canvases[0].pictures > 0);
  const width = await intro.page.evaluate(() => parseFloat(document.getElementById('vga').style.width));
  assert.ok(width > 400, `${width} px wide`);
  await intro.page.close();
  const small = await open(`${opened.base}appform.html?headless&answers=Zed`,
                           { options: { viewport: { width: 1366, height: 650 } } });
  assert.equal(await exitCode(small.page), 0);
  await small.page.waitForFunction(() => {
    const box = document.querySelector('.download').getBoundingClientRect();
    return box.bottom <= window.innerHeight && box.top >= 0;
  });
  await small.page.close();
});

// The form's end as a desktop, a full screen and a phone leave it: out of
// full screen, the answers and their download in view (the focus on it),
// no black screen above them, and the download taken at the first click or
// tap, the page not moving under the pointer between its press and release.
const kEnds = [
  // A click on the page beside the screen first: the focus is nowhere
  // when the form ends.
  { name: 'desktop', address: 'appform.html?answers=Zed', clickAside: true,
    options: { viewport: { width: 1366, height: 768 } } },
  // Answered by keys once in full screen: answers given in the address
  // could end the form before a busy machine has made the click.
  { name: 'full screen', address: 'appform.html', fullscreen: true, typed: true,
    options: { viewport: { width: 1920, height: 1080 } } },
  { name: 'phone', address: 'appform.html?headless&answers=Zed', touch: true,
    options: { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true } },
];
pageTest('the form page ends on the answers, their download in view and taken at once', async () => {
  const ends = await Promise.allSettled(kEnds.map(async ({ name, address, options, fullscreen, typed, touch,
                                                           clickAside }) => {
    const context = await opened.browser.newContext({ acceptDownloads: true, ...options });
    const { page, problems } = await open(`${opened.base}${address}`, { context });
    if (clickAside) await page.mouse.click(3, 3);
    if (fullscreen) {
      await page.click('#fullscreen');
      await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: kExitTimeout });
    }
    if (typed) await typeAnswers(page, kTypedAnswers);
    assert.equal(await exitCode(page), 0, name);
    await page.waitForFunction(() => {
      const inView = (element) => {
        const box = element.getBoundingClientRect();
        return box.top >= 0 && box.bottom <= window.innerHeight && box.height > 0;
      };
      // The header too, which says the form has ended: the answers fit below it.
      return document.fullscreenElement === null && inView(document.querySelector('.download')) &&
        inView(document.querySelector('.file-note')) && inView(document.getElementById('hint'));
    }, null, { timeout: kExitTimeout });
    assert.equal(await page.isHidden('#text'), true, `${name}: the black screen is gone`);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Download NuX.App', name);
    // With the focus elsewhere, so that the press moves it.
    await page.evaluate(() => {
      document.activeElement.blur();
      window.moved = [];
      const link = document.querySelector('.download');
      // The link where it is, and the page under it (which scroll
      // anchoring would move to keep the link in place).
      const where = () => JSON.stringify([link.getBoundingClientRect(), window.scrollY,
                                          document.documentElement.scrollHeight]);
      const pressed = (event) => window.moved.push(`${event.type} ${where()}`);
      for (const type of ['pointerdown', 'mousedown', 'pointerup', 'mouseup', 'click'])
        document.addEventListener(type, pressed, true);
    });
    const box = await page.locator('.download').boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    const cdp = await context.newCDPSession(page);
    const download = page.waitForEvent('download', { timeout: 10_000 });
    if (touch) {
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    } else {
      await cdp.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y });
      for (const type of ['mousePressed', 'mouseReleased'])
        await cdp.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
    }
    assert.equal((await download).suggestedFilename(), 'NuX.App', name);
    const moved = await page.evaluate(() => window.moved);
    assert.ok(moved.length >= 3, `${name}: ${moved.join(', ')}`);
    assert.equal(new Set(moved.map((line) => line.slice(line.indexOf(' ')))).size, 1,
                 `${name}: ${moved.join(', ')}`);
    assert.deepEqual(problems, [], name);
    await context.close();
  }));
  const failed = ends.map((end, i) => end.status === 'rejected' && `${kEnds[i].name}: ${end.reason.message}`)
    .filter(Boolean);
  assert.deepEqual(failed, []);
});

// Run on its own once the pages above are done: beside them, on a machine
// of two cores, it would measure how busy they keep it, not the pacing.
const kRateTest = ['the intro keeps the PC\'s 70.086 Hz and a key ends it with the fade', async () => {
  const { page, problems } = await open(`${opened.base}intro.html`);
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
}];

describe('the pages', { concurrency: true }, () => {
  for (const { name, body } of kPageTests) test(name, body);
});

test(...kRateTest);
