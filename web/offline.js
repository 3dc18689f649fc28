// Once visited, the site starts with no network: the service worker (sw.js)
// keeps its files. Registered only once the page has started, so that
// keeping the files never competes with the start: the release page's
// script tag says data-keep="on-load" (registered once the page has
// loaded); a program's page calls NuxOffline.keep() once the program's
// first picture is drawn or it has ended (nux-page.js). Not from disk,
// where there is nothing to keep.
'use strict';

(function () {
  let asked = false;
  function keep() {
    if (asked || !('serviceWorker' in navigator) || location.protocol === 'file:') return;
    asked = true;
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }
  if (document.currentScript && document.currentScript.dataset.keep === 'on-load')
    window.addEventListener('load', keep, { once: true });
  window.NuxOffline = { keep };
})();
