// A static server for the site on 127.0.0.1: `node serve.mjs [folder] [port]`.
// Prints the address it serves at. Files only, from the folder only; a
// request it cannot read (a bad escape, a NUL) gets 400 and the server goes on.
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
    if (file !== base && !file.startsWith(base + path.sep)) {
      refuse(response, 403, 'forbidden');
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        refuse(response, 404, 'not found');
        return;
      }
      response.writeHead(200, {
        'content-type': kTypes[path.extname(file)] || 'application/octet-stream',
        'cache-control': 'no-cache',
      });
      response.end(data);
    });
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
