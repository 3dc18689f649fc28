// A static server for the site on 127.0.0.1: `node serve.mjs [folder] [port]`.
// Prints the address it serves at. Regular files only, from the folder only:
// a path that leads outside it, also through a symbolic link, gets 403; a
// FIFO, a device or a folder is not served (404), and nothing is opened in a
// way that could wait, so no request holds up the others. A request it
// cannot read (a bad escape, a NUL) gets 400 and the server goes on.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};

function refuse(response, status, text) {
  response.writeHead(status, { 'content-type': 'text/plain' }).end(`${text}\n`);
}

function inside(base, file) {
  return file === base || file.startsWith(base + path.sep);
}

// The bytes of `file` if it is a regular file whose real path lies in
// `base`. Nothing else is opened (opening a FIFO waits for a writer, a
// terminal could become ours), and what is opened is opened without
// waiting and without following a link, and checked again as opened, in
// case it was replaced in between.
async function readRegularFile(base, file) {
  const real = await fs.promises.realpath(file);
  if (!inside(base, real)) return { status: 403 };
  if (!(await fs.promises.lstat(real)).isFile()) return { status: 404 };
  const { O_RDONLY, O_NONBLOCK, O_NOFOLLOW, O_NOCTTY } = fs.constants;
  const handle = await fs.promises.open(real, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
  try {
    if (!(await handle.stat()).isFile()) return { status: 404 };
    return { status: 200, data: await handle.readFile() };
  } finally {
    await handle.close();
  }
}

async function serveFile(base, file, response) {
  let result;
  try {
    result = await readRegularFile(base, file);
  } catch {
    result = { status: 404 };
  }
  if (result.status === 403) {
    refuse(response, 403, 'forbidden');
  } else if (result.status !== 200) {
    refuse(response, 404, 'not found');
  } else {
    response.writeHead(200, {
      'content-type': kTypes[path.extname(file)] || 'application/octet-stream',
      'cache-control': 'no-cache',
    });
    response.end(result.data);
  }
}

// Serves `root`; resolves with the server and its address once listening.
export function serveSite(root, port = 0) {
  const base = fs.realpathSync(root);
  const server = http.createServer((request, response) => {
    let relative;
    try {
      relative = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      refuse(response, 400, 'bad request');
      return;
    }
    if (relative.includes('\0')) {
      refuse(response, 400, 'bad request');
      return;
    }
    if (relative.endsWith('/')) relative += 'index.html';
    const file = path.resolve(base, `.${relative}`);
    if (!inside(base, file)) {
      refuse(response, 403, 'forbidden');
      return;
    }
    serveFile(base, file, response);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      resolve({ server, url: `http://127.0.0.1:${server.address().port}/` });
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const root = process.argv[2] || path.join(path.dirname(fileURLToPath(import.meta.url)), 'site');
  const port = Number(process.argv[3] || 8000);
  try {
    const { url } = await serveSite(root, port);
    console.log(`Serving ${root} at ${url}  (Ctrl+C stops)`);
  } catch (error) {
    const why = error.code === 'EADDRINUSE' ? `port ${port} is taken (WEB_PORT=N chooses another)`
      : error.code === 'ENOENT' ? `no folder ${root} (make web builds it)`
        : error.message;
    console.error(`serve.mjs: cannot serve: ${why}`);
    process.exit(1);
  }
}
