// The programs as the tests run them: the site's modules under node, and the
// native binaries they must agree with. Paths come from the environment
// (the Makefile's web-test sets them): NUX_SITE, NUX_INTRO, NUX_APPFORM.
import { execFileSync, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { readPng } from './png.mjs';

const require = createRequire(import.meta.url);
// Each module instance under node listens for the process's errors.
process.setMaxListeners(100);

export function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the web tests with \`make web-test\``);
  return value;
}
export const site = () => required('NUX_SITE');

// Runs a program module to its end under node. Resolves with what the page
// would have been given: the pictures by canvas, the file, a refusal and the
// exit code. `members` are more of the page's members (nuxAnswers).
// The module with its WebAssembly inside: node's fetch takes no file paths.
export function runModule(name, argumentsList, members = {}) {
  const factory = require(path.join(site(), `${name}-file.js`));
  return new Promise((resolve, reject) => {
    const result = {
      pictures: {}, file: null, readable: null, failed: null, refused: null, code: null,
    };
    factory({
      ...members,
      arguments: argumentsList,
      nuxRefused: (line) => {
        result.refused = line;
      },
      nuxShow: (canvas, rgba, width, height) => {
        result.pictures[canvas] = { rgba: rgba.slice(), width, height };
      },
      nuxFileWritten: (bytes, readable) => {
        result.file = Buffer.from(bytes);
        result.readable = readable;
      },
      nuxFileFailed: (reason) => {
        result.failed = reason;
      },
      print: () => {},
      printErr: () => {},
      onAbort: (what) => reject(new Error(`aborted: ${what}`)),
      quit: () => {},
      onExit: (code) => {
        result.code = code;
        resolve(result);
      },
    });
  });
}

function temporaryFolder() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'nux-web-'));
}

// The native intro's screenshot of frame `frames` as RGB.
export function nativeIntroFrame(frames) {
  const folder = temporaryFolder();
  const png = path.join(folder, 'frame.png');
  execFileSync(required('NUX_INTRO'), ['--headless', '--frames', String(frames), '--screenshot', png]);
  const picture = readPng(png);
  fs.rmSync(folder, { recursive: true });
  return picture;
}

// The native intro's upscale by `scale` of its frame `frames` in the CRT look.
export function nativeIntroCrt(frames, scale) {
  const folder = temporaryFolder();
  const png = path.join(folder, 'frame.png');
  execFileSync(required('NUX_INTRO'), ['--headless', '--frames', String(frames), '--screenshot', png,
    '--screenshot-scale', String(scale), '--look', 'crt']);
  const picture = readPng(path.join(folder, `frame-x${scale}.png`));
  fs.rmSync(folder, { recursive: true });
  return picture;
}

// What the native program says on stderr, and its exit code, for `args`.
export function nativeRefusal(program, args) {
  const run = spawnSync(required(program), args, { encoding: 'utf8', input: '' });
  return { code: run.status, line: run.stderr.split('\n')[0] };
}

// NuX.App as the native form writes it for these answers (a string or bytes).
export function nativeApplication(answers) {
  const folder = temporaryFolder();
  execFileSync(required('NUX_APPFORM'), ['--headless'], { cwd: folder, input: answers });
  const file = fs.readFileSync(path.join(folder, 'NuX.App'));
  fs.rmSync(folder, { recursive: true });
  return file;
}

// RGBA pixels to RGB, for comparing with a PNG.
export function rgbOf(rgba) {
  const rgb = new Uint8Array((rgba.length / 4) * 3);
  for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
    rgb[j] = rgba[i];
    rgb[j + 1] = rgba[i + 1];
    rgb[j + 2] = rgba[i + 2];
  }
  return rgb;
}

// The first pixel where two RGB pictures differ, or null.
export function firstDifference(a, b) {
  if (a.length !== b.length) return `sizes ${a.length} and ${b.length}`;
  for (let i = 0; i < a.length; ++i) {
    if (a[i] !== b[i]) {
      const pixel = Math.floor(i / 3);
      return `pixel (${pixel % 320}, ${Math.floor(pixel / 320)})`;
    }
  }
  return null;
}

// Answer files: the seven questions only, and all twelve (both follow-ups).
export const kAnswerCases = [
  { name: 'no follow-ups', answers: 'Zed\nCoder\nno\n555-0100\nZed Zedson\nnope\nnone\n' },
  {
    name: 'both follow-ups',
    answers: 'Äsa\nSysop\nyes, C and asm\nPascal, C\nx86\nyes I do\nThe Pit\n+46 8 555\n' +
      '14400\nÅsa Ström\nsometimes\nnothing ½ price\n',
  },
];
