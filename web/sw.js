// The site's service worker: keeps the site so that, once visited, both
// pages start with no network.
//
// The build puts kVersion and kFiles before this: every file of the site
// with the SHA-256 of its bytes, and the version, a hash of that list. Each
// version is kept whole in a cache of its own, filled when this worker
// installs; the worker becomes the site's, and the older versions' caches
// are dropped, only once every file is in and matches its hash. So a page
// started with no network gets files of one version only, never a new
// script with an old program. A file is answered from the network when
// there is one (a new release shows at once) and from the kept version when
// there is none; nothing the network answers is kept, so neither is an
// address with answers in it (appform.html?answers=...).
//
// The worker is registered only once a page's program has started (or by
// the release page, once it has loaded), so keeping the site never competes
// with the start; and a file the page has loaded already comes from the
// browser's HTTP cache, not again from the network.
//
// (The build's header begins with 'use strict'.)
const kCache = `nux-site-${kVersion}`;
const kCachePrefix = 'nux-site-';

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
}

// The file's response, checked against its hash: from the HTTP cache when
// it has the file (the page just loaded it), else, or when that copy is of
// another version, from the network.
async function fetchChecked(file, hash) {
  const url = new URL(file, self.registration.scope).href;
  for (const mode of ['force-cache', 'no-cache']) {
    const response = await fetch(url, { cache: mode, credentials: 'same-origin' });
    if (!response.ok) throw new Error(`${file}: HTTP ${response.status}`);
    const bytes = await response.clone().arrayBuffer();
    if (hex(await crypto.subtle.digest('SHA-256', bytes)) === hash) return { url, response };
  }
  throw new Error(`${file} is not the one of version ${kVersion}`);
}

async function keepVersion() {
  const checked = await Promise.all(Object.entries(kFiles).map(([file, hash]) => fetchChecked(file, hash)));
  const cache = await caches.open(kCache);
  try {
    for (const { url, response } of checked) await cache.put(url, response);
  } catch (error) {
    await caches.delete(kCache);  // half a version is none
    throw error;
  }
}

self.addEventListener('install', (event) => {
  event.waitUntil(keepVersion().then(() => self.skipWaiting()));
});
self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith(kCachePrefix) && n !== kCache)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The kept copy of a request: its file without the query, and the folder's
// index.html for the folder.
async function kept(request) {
  const url = new URL(request.url);
  url.search = '';
  url.hash = '';
  if (url.pathname.endsWith('/')) url.pathname += 'index.html';
  const cache = await caches.open(kCache);
  return cache.match(url.href);
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    try {
      return await fetch(request);
    } catch (error) {
      const copy = await kept(request);
      if (copy) return copy;
      throw error;
    }
  })());
});
