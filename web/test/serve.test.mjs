// The site's server: bad requests get 400 and it goes on; only regular files
// under the folder's real path are served, and nothing a request names can
// hold up the others; a taken port is one line, not a stack trace.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { serveSite } from '../serve.mjs';
import { site } from './programs.mjs';

const kServer = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'serve.mjs');

// Only a fault takes this long: an answer comes in milliseconds.
const kAnswerTimeout = 10_000;

// The status and body of a request for `address`.
function answer(url, address) {
  return new Promise((resolve, reject) => {
    // http.get would refuse the bad paths before sending them.
    const { hostname, port } = new URL(url);
    const request = http.request({ hostname, port, path: address, agent: false }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, body: Buffer.concat(chunks).toString() }));
    });
    request.setTimeout(kAnswerTimeout, () => request.destroy(new Error(`${address}: no answer`)));
    request.on('error', reject);
    request.end();
  });
}
const status = async (url, address) => (await answer(url, address)).status;

test('serve.mjs answers 400 to a request it cannot read and goes on', async () => {
  const { server, url } = await serveSite(site());
  try {
    for (const [address, code] of [['/%', 400], ['/%00', 400], ['/a%00b.html', 400],
                                   ['/..%2f..%2fetc%2fpasswd', 403], ['/nothing.html', 404],
                                   ['/intro.html', 200], ['/', 200]])
      assert.equal(await status(url, address), code, address);
  } finally {
    server.close();
  }
});

test('serve.mjs says in one line that its port is taken', async () => {
  const { server, url } = await serveSite(site());
  try {
    const port = new URL(url).port;
    const run = spawnSync(process.execPath, [kServer, site(), port], { encoding: 'utf8' });
    assert.equal(run.status, 1);
    assert.equal(run.stderr, `serve.mjs: cannot serve: port ${port} is taken (WEB_PORT=N chooses another)\n`);
  } finally {
    server.close();
  }
});

test('serve.mjs serves regular files under the folder\'s real path only, and nothing waits', async () => {
  // outside/secret.txt beside the served folder, site/, which holds files,
  // a folder, links that lead in and out, and FIFOs no one writes to.
  const top = fs.mkdtempSync(path.join(os.tmpdir(), 'nux-serve-'));
  const root = path.join(top, 'site');
  fs.mkdirSync(path.join(root, 'folder'), { recursive: true });
  fs.mkdirSync(path.join(top, 'outside'));
  fs.writeFileSync(path.join(top, 'outside', 'secret.txt'), 'secret\n');
  fs.writeFileSync(path.join(root, 'index.html'), 'index\n');
  fs.writeFileSync(path.join(root, 'folder', 'page.html'), 'page\n');
  fs.symlinkSync('index.html', path.join(root, 'link-in.html'));
  fs.symlinkSync('folder', path.join(root, 'folder-link'));
  fs.symlinkSync(path.join(top, 'outside', 'secret.txt'), path.join(root, 'link-out.txt'));
  fs.symlinkSync(path.join(top, 'outside'), path.join(root, 'outside-link'));
  fs.symlinkSync('/dev/zero', path.join(root, 'zero'));
  const fifos = ['fifo-1', 'fifo-2', 'fifo-3', 'fifo-4', 'fifo-5'];
  for (const fifo of fifos) {
    const made = spawnSync('mkfifo', [path.join(root, fifo)]);
    assert.equal(made.status, 0, `mkfifo ${fifo}`);
  }
  const { server, url } = await serveSite(root);
  try {
    // More FIFOs asked for at once than node has threads to open files with.
    const waiting = fifos.map((fifo) => status(url, `/${fifo}`).catch((error) => error.message));
    for (const [address, code, body] of [
      ['/', 200, 'index\n'], ['/folder/page.html', 200, 'page\n'], ['/link-in.html', 200, 'index\n'],
      ['/folder-link/page.html', 200, 'page\n'], ['/link-out.txt', 403], ['/outside-link/secret.txt', 403],
      ['/zero', 403], ['/folder', 404], ['/fifo-1', 404],
    ]) {
      const got = await answer(url, address);
      assert.equal(got.status, code, address);
      if (body !== undefined) assert.equal(got.body, body, address);
    }
    assert.deepEqual(await Promise.all(waiting), fifos.map(() => 404));
  } finally {
    server.close();
    // A server that opened a FIFO to read is let go: a writer comes and goes.
    for (const fifo of fifos) {
      try {
        fs.closeSync(fs.openSync(path.join(root, fifo), fs.constants.O_WRONLY | fs.constants.O_NONBLOCK));
      } catch {
        // no reader waits on it
      }
    }
    fs.rmSync(top, { recursive: true });
  }
});
