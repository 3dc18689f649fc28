// The web page's cells of the conformance matrix: every key script of
// tests/conformance/keys, given to the form page in each way a person gives
// it answers, must leave the NuX.App that `appform --headless < NAME.txt`
// writes, byte for byte (the download's bytes).
//
// Each run goes through the page's own keys on the page's own clock, from
// the opening screens to the end: the runs go side by side, as most of their
// time is the form's waiting.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { exitCode, kExitTimeout, offeredFile, siteAndBrowser, watch } from './pages.mjs';
import { nativeApplication } from './programs.mjs';

const kKeys = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'tests',
                        'conformance', 'keys');
const kScripts = fs.readdirSync(kKeys).filter((name) => name.endsWith('.txt')).sort()
  .map((name) => ({ name: name.slice(0, -4), bytes: fs.readFileSync(path.join(kKeys, name)) }));

const kBackspace = '\b';
const kTypistMs = 60;  // between two keys: a quick typist
// Keys typed but not yet shown in the answer, at most, before the typist
// waits: the form takes about one key a bar frame, and a slow machine's
// page may fall behind for a while; the PC's keyboard buffer holds 15.
const kTypedAhead = 8;
const kFieldLength = 34;

const opened = siteAndBrowser();

const pause = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

// What the page says for a screen reader is `<question> A. <answer>`. Resolves
// once it says what `want` asks for, looked at whenever the words change,
// not polled: with `want.question` and `want.answers`, one of those answers
// to that question (true); else a question other than `want.after` with
// nothing typed yet (that question).
function whenSaid(page, want) {
  return page.evaluate(([wanted, timeout]) => new Promise((resolve, reject) => {
    const said = document.getElementById('said');
    function found() {
      const words = said.textContent;
      if (wanted.answers) return wanted.answers.some((a) => words === `${wanted.question} A. ${a}`) || null;
      const asked = /^(Q\. .+?) A\. $/.exec(words);
      return asked && asked[1] !== wanted.after ? asked[1] : null;
    }
    if (found() !== null) {
      resolve(found());
      return;
    }
    const observer = new MutationObserver(() => {
      const now = found();
      if (now === null) return;
      observer.disconnect();
      clearTimeout(timer);
      resolve(now);
    });
    const timer = setTimeout(() => {
      observer.disconnect();
      reject(new Error(`the page still says "${said.textContent}"`));
    }, timeout);
    observer.observe(said, { childList: true, characterData: true, subtree: true });
  }), [want, kExitTimeout]);
}
const nextQuestion = (page, previous) => whenSaid(page, { after: previous });
// Once the form has taken the keys that make one of `answers`.
const shown = (page, question, answers) => whenSaid(page, { question, answers });

// The answer as shown after each key of `line`: [0] before any.
function answersAlong(line) {
  const along = [''];
  let answer = [];
  for (const c of line) {
    if (c === kBackspace) answer = answer.slice(0, -1);
    else if (answer.length < kFieldLength) answer = [...answer, c];
    along.push(answer.join(''));
  }
  return along;
}

// A letter beyond ASCII as a desktop gives it: no key press of its own
// brings it, but text committed after a dead key, or by an input method
// after its composition.
const kCommits = [
  async (cdp, letter) => {
    for (const type of ['rawKeyDown', 'keyUp'])
      await cdp.send('Input.dispatchKeyEvent', { type, key: 'Dead', code: 'Quote', windowsVirtualKeyCode: 222 });
    await cdp.send('Input.insertText', { text: letter });
  },
  async (cdp, letter) => {
    await cdp.send('Input.imeSetComposition', { text: letter, selectionStart: 1, selectionEnd: 1 });
    await cdp.send('Input.insertText', { text: letter });
  },
];

// The clipboard is the browser's, one for every page: a run writes it and
// pastes from it while no other does.
let clipboardTurn = Promise.resolve();
function withClipboard(use) {
  const turn = clipboardTurn.then(use);
  clipboardTurn = turn.catch(() => {});
  return turn;
}

const kWays = [
  {
    name: 'typed on a desktop',
    // Real key events at a typist's pace, with no click first; after each
    // key the typist looks whether the form keeps up.
    async answer({ page, cdp }, question, line) {
      const along = answersAlong(line);
      let n = 0;
      for (const c of line) {
        if (n >= kTypedAhead) await shown(page, question, along.slice(n - kTypedAhead + 1, n + 1));
        if (c === kBackspace) await page.keyboard.press('Backspace');
        else if (c.codePointAt(0) < 0x80) await page.keyboard.type(c);
        else await kCommits[n % kCommits.length](cdp, c);
        ++n;
        await pause(kTypistMs);
      }
      await page.keyboard.press('Enter');
    },
  },
  {
    name: 'pasted',
    // Each answer copied whole (erasing Backspaces and all) and pasted with
    // Ctrl+V, then Enter.
    context: { permissions: ['clipboard-read', 'clipboard-write'] },
    async answer({ page }, question, line) {
      if (line !== '') {
        await withClipboard(async () => {
          await page.evaluate((text) => navigator.clipboard.writeText(text), line);
          await page.keyboard.press('Control+V');
        });
        await shown(page, question, [answersAlong(line).at(-1)]);
      }
      await page.keyboard.press('Enter');
    },
  },
  {
    name: 'on a phone',
    // A tap on the screen, then an on-screen keyboard: each word composed
    // letter by letter and committed whole, a space committed after it, a
    // Backspace key, the Enter key.
    context: { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true },
    async begin({ page }) {
      const box = await page.locator('#text').boundingBox();
      await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'typing');
    },
    async answer({ page, cdp }, question, line) {
      for (const piece of line.match(/\x08|[^ \x08]+| +/g) || []) {
        if (piece === kBackspace) {
          await page.keyboard.press('Backspace');
          continue;
        }
        const letters = [...piece];
        if (piece[0] !== ' ') {
          for (let n = 1; n <= letters.length; ++n) {
            const text = letters.slice(0, n).join('');
            await cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
          }
        }
        await cdp.send('Input.insertText', { text: piece });
      }
      await shown(page, question, [answersAlong(line).at(-1)]);
      await page.keyboard.press('Enter');
    },
  },
];

describe('the form page writes the native NuX.App for every key script, every way', { concurrency: true }, () => {
  for (const script of kScripts) {
    for (const way of kWays) {
      test(`${script.name}, ${way.name}`, async () => {
        // A small window: drawing the screen smaller costs less, and 21 of
        // them run at once.
        const context = await opened.browser.newContext({ viewport: { width: 640, height: 480 }, ...way.context });
        const page = await context.newPage();
        const problems = watch(page, opened.base);
        await page.goto(`${opened.base}appform.html`);
        const cdp = await context.newCDPSession(page);
        const lines = script.bytes.toString('utf8').split('\n').slice(0, -1);
        let question = null;
        for (const [i, line] of lines.entries()) {
          question = await nextQuestion(page, question);
          if (i === 0 && way.begin) await way.begin({ page, cdp });
          await way.answer({ page, cdp }, question, line);
        }
        assert.equal(await exitCode(page), 0);
        assert.deepEqual(await offeredFile(page), nativeApplication(script.bytes));
        assert.deepEqual(problems, []);
        await context.close();
      });
    }
  }
});
