// The site's server: bad requests get 400 and it goes on; a taken port is
// one line, not a stack trace.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { serveSite } from '../serve.mjs';
import { site } from './programs.mjs';

const kServer = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'serve.mjs');

function status(url, address) {
  return new Promise((resolve, reject) => {
    // http.get would refuse the bad paths before sending them.
    const { hostname, port } = new URL(url);
    const request = http.request({ hostname, port, path: address }, (response) => {
      response.resume();
      resolve(response.statusCode);
    });
    request.on('error', reject);
    request.end();
  });
}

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
