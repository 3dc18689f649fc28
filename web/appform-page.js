// appform.html: the form on the text-mode PC. Keys go to the form as the DOS
// console reads them; at the end NuX.App is offered as a download, shown as
// text, and kept in the browser until it has been downloaded.
//
// Address options (for tests and links):
//   ?headless     the virtual clock, nothing drawn: as fast as it can
//   ?answers=...  the answers, one line each (URL-encoded), read as a pipe
'use strict';

(function () {
  const page = window.NuxPage;
  const text = page.register(1, document.getElementById('text'), 720, 540);
  const kStoreKey = 'nux.app.pending';

  // Keys with no character: 0, then their scan code.
  const kExtended = {
    F1: 0x3b, F2: 0x3c, F3: 0x3d, F4: 0x3e, F5: 0x3f, F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43,
    F10: 0x44, F11: 0x85, F12: 0x86, Home: 0x47, ArrowUp: 0x48, PageUp: 0x49, ArrowLeft: 0x4b,
    ArrowRight: 0x4d, End: 0x4f, ArrowDown: 0x50, PageDown: 0x51, Insert: 0x52, Delete: 0x53,
  };
  const kControl = { Enter: 13, Escape: 27, Backspace: 8, Tab: 9 };

  // Keys typed before the program takes keys (while the page still starts
  // it) wait here, in order, as the PC's keyboard buffer would keep them.
  let program = null;
  const early = [];
  function deliver(key) {
    if (!program || !program.nuxKeys) {
      early.push(key);
      return;
    }
    if (key.character !== undefined) program._nux_text_character(program.nuxKeys, key.character);
    else for (const byte of key.bytes) program._nux_text_key(program.nuxKeys, byte);
    if (program.nuxKeyArrived) program.nuxKeyArrived();
  }
  function keyBytes(...bytes) {
    deliver({ bytes });
  }
  function character(codePoint) {
    deliver({ character: codePoint });
  }
  function onKey(event) {
    if (event.ctrlKey || event.metaKey || (event.altKey && event.key.length > 1)) return;
    if (event.key in kControl) {
      keyBytes(kControl[event.key]);
    } else if (event.key in kExtended) {
      keyBytes(0, kExtended[event.key]);
    } else if ([...event.key].length === 1) {
      character(event.key.codePointAt(0));
    } else {
      return;
    }
    event.preventDefault();
  }
  document.addEventListener('keydown', onKey);

  // On a touch screen a tap on the form brings up the on-screen keyboard: a
  // text field kept out of sight takes the typing.
  const typing = document.getElementById('typing');
  text.canvas.addEventListener('pointerdown', () => typing.focus());
  typing.addEventListener('input', (event) => {
    if (event.data) for (const c of event.data) character(c.codePointAt(0));
    typing.value = '';
  });

  document.getElementById('fullscreen').addEventListener('click', (event) => {
    page.fullscreen(document.getElementById('screen'));
    event.currentTarget.blur();
  });

  // NuX.App: a download link with the file's exact bytes, the text beside it.
  function offer(bytes, readable, earlier) {
    const link = document.getElementById('download');
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    link.addEventListener('click', () => localStorage.removeItem(kStoreKey), { once: true });
    document.getElementById('file-text').textContent = readable;
    document.getElementById('file-note').textContent = earlier
      ? 'Your answers from an earlier visit, not yet downloaded:'
      : 'Your answers, as the form wrote them:';
    document.getElementById('file').hidden = false;
  }
  function keep(bytes, readable) {
    try {
      const binary = String.fromCharCode(...bytes);
      localStorage.setItem(kStoreKey, JSON.stringify({ file: btoa(binary), readable }));
    } catch (error) {
      console.info('NuX.App is not kept in this browser:', error.message);
    }
  }
  function kept() {
    try {
      const stored = JSON.parse(localStorage.getItem(kStoreKey) || 'null');
      if (!stored) return null;
      const binary = atob(stored.file);
      return { bytes: Uint8Array.from(binary, (c) => c.charCodeAt(0)), readable: stored.readable };
    } catch (error) {
      return null;
    }
  }
  const earlier = kept();
  if (earlier) offer(earlier.bytes, earlier.readable, true);

  const argumentsList = [];
  if (page.params.has('headless')) argumentsList.push('--headless');
  if (page.params.has('answers')) argumentsList.push('--answers', page.params.get('answers'));

  program = page.start(window.NuxAppform, argumentsList, {
    nuxKeysReady: () => {
      for (const key of early.splice(0)) deliver(key);
    },
    nuxFileWritten: (bytes, readable) => {
      keep(bytes, readable);
      offer(bytes, readable, false);
    },
    nuxFileFailed: (reason) => {
      document.getElementById('file-note').textContent = `NuX.App could not be written: ${reason}`;
      document.getElementById('file').hidden = false;
    },
  });
})();
