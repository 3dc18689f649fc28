// The program modules of the site under node: the same pixels and the same
// NuX.App as the native programs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  firstDifference, kAnswerCases, nativeApplication, nativeIntroFrame, rgbOf, runModule,
} from './programs.mjs';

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

test('the intro module on the virtual clock needs a number of frames', async () => {
  const web = await runModule('intro', ['--headless']);
  assert.equal(web.code, 2);
});

test('the form module writes the native NuX.App, both branches', async () => {
  for (const { name, answers } of kAnswerCases) {
    const web = await runModule('appform', ['--headless', '--answers', answers]);
    assert.equal(web.code, 0, name);
    assert.equal(web.failed, null, name);
    assert.deepEqual(web.file, nativeApplication(answers), name);
    // Readable: 23 lines of UTF-8, the answers in them.
    assert.equal(web.readable.split('\n').length, 24, name);
    assert.match(web.readable, new RegExp(answers.split('\n')[0]), name);
  }
});
