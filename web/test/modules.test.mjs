// The program modules of the site under node: the same pixels and the same
// NuX.App as the native programs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import path from 'node:path';
import {
  firstDifference, kAnswerCases, nativeApplication, nativeIntroFrame, nativeRefusal, rgbOf,
  runModule, site,
} from './programs.mjs';

const require = createRequire(import.meta.url);

test('the intro module shows the native frame before the fade, for several frames', async () => {
  for (const frames of [1, 37, 300]) {
    const native = nativeIntroFrame(frames);
    const web = await runModule('intro', ['--headless', '--frames', String(frames), '--screenshot']);
    assert.equal(web.code, 0);
    const picture = web.pictures[0];
    assert.deepEqual([picture.width, picture.height], [native.width, native.height]);
    assert.equal(firstDifference(rgbOf(picture.rgba), native.rgb), null, `frame ${frames}`);
  }
});

test('the intro module refuses what the native intro refuses, in the same words', async () => {
  for (const args of [
    ['--headless'], ['--headless', '--frames', '-1'],
    ['--headless', '--frames', '99999999999999999999'], ['--frames', '0'],
    ['--headless', '--frames', '1000000001'], ['--frames', '12x'], ['--bogus'], ['--frames'],
  ]) {
    const web = await runModule('intro', args);
    const native = nativeRefusal('NUX_INTRO', args);
    assert.equal(native.code, 2, args.join(' '));
    assert.equal(web.code, 2, args.join(' '));
    assert.equal(web.refused, native.line, args.join(' '));
  }
});

test('the form module takes its answers as bytes: a NUL is dropped as a pipe drops it', async () => {
  const answers = Buffer.from('before\0after\nsecond\n\xff\xfe\x94third\n', 'latin1');
  const web = await runModule('appform', ['--headless', '--answers'], { nuxAnswers: answers });
  assert.equal(web.code, 0);
  assert.deepEqual(web.file, nativeApplication(answers));
  assert.match(web.readable, /beforeafter/);
  // No answers at all: as from an empty pipe.
  const none = await runModule('appform', ['--headless']);
  assert.equal(none.code, 0);
  assert.deepEqual(none.file, nativeApplication(''));
});

test('the form module writes the native NuX.App, both branches', async () => {
  for (const { name, answers } of kAnswerCases) {
    const web = await runModule('appform', ['--headless', '--answers'],
                                { nuxAnswers: Buffer.from(answers) });
    assert.equal(web.code, 0, name);
    assert.equal(web.failed, null, name);
    assert.deepEqual(web.file, nativeApplication(answers), name);
    // Readable: 23 lines of UTF-8, the answers in them.
    assert.equal(web.readable.split('\n').length, 24, name);
    assert.match(web.readable, new RegExp(answers.split('\n')[0]), name);
  }
});

test('every module brings its page the key codes, F11 and F12 as the BIOS gives them, and the options', () => {
  for (const file of ['intro.js', 'intro-file.js', 'appform.js', 'appform-file.js']) {
    const script = path.join(site(), file);
    delete require.cache[script];
    const before = Object.keys(globalThis);
    const { pcKeys: keys, pageOptions } = require(script);
    assert.ok(keys, file);
    // No global name: the tables come with the module's factory.
    assert.deepEqual(Object.keys(globalThis).filter((name) => !before.includes(name)), [], file);
    // A key sends its scan code; the BIOS gives a key without a character
    // as 0 and the same code, but F11 and F12 as 85h and 86h.
    assert.deepEqual(['Escape', 'Space', 'F10', 'F11', 'F12', 'ArrowUp'].map((k) => keys.scanCodes[k]),
      [0x01, 0x39, 0x44, 0x57, 0x58, 0x48], file);
    assert.deepEqual(['F10', 'F11', 'F12', 'ArrowUp', 'Delete'].map((k) => keys.extendedCodes[k]),
      [0x44, 0x85, 0x86, 0x48, 0x53], file);
    assert.deepEqual({ ...keys.controlCharacters }, { Enter: 13, Escape: 27, Backspace: 8, Tab: 9 }, file);
    // The options its page passes from the address, in the program's order.
    assert.deepEqual(pageOptions.map((o) => `${o.name}${o.value ? '=' : ''}`),
      file.startsWith('intro') ? ['headless', 'screenshot', 'frames='] : ['headless', 'answers'], file);
  }
});
