// Once visited, the site starts with no network: the service worker (sw.js)
// keeps its files. Not from disk, where there is nothing to keep.
'use strict';
if ('serviceWorker' in navigator && location.protocol !== 'file:')
  window.addEventListener('load', () => navigator.serviceWorker.register('sw.js').catch(() => {}));
