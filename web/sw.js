// The site's service worker: keeps every file of the site so that, once
// visited, both pages start with no network. A file is answered from the
// network when there is one (so a new release shows at once) and from the
// kept copy when there is none; each answer from the network renews the copy.
'use strict';
const kCache = 'nux-site-1';
const kFiles = [
  './', 'index.html', 'intro.html', 'appform.html', 'nux.css', 'nux-page.js', 'offline.js',
  'intro-page.js', 'appform-page.js', 'intro.js', 'intro.wasm', 'appform.js', 'appform.wasm',
  'nux.webmanifest', 'icon.svg',
];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});
self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n !== kCache).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    try {
      const response = await fetch(request);
      if (response.ok) await cache.put(request, response.clone());
      return response;
    } catch (error) {
      const kept = await cache.match(request, { ignoreSearch: true });
      if (kept) return kept;
      throw error;
    }
  })());
});
