// appform.html: the form on the text-mode PC. Keys go to the form as the DOS
// console reads them; at the end NuX.App is offered as a download, shown as
// text, and kept in the browser until it has been downloaded.
//
// Address options (for tests and links), after '?' or '#':
//   ?headless     the virtual clock, nothing drawn: as fast as it can
//   ?answers=...  the answers, one line each (URL-encoded), read as a pipe
//   ?look=crt     the CRT look (kept for the next visit; the "CRT" control beside "Full screen")
'use strict';

(function () {
  const page = window.NuxPage;
  const text = page.register(1, document.getElementById('text'), 720, 540);
  const typing = document.getElementById('typing');
  const said = document.getElementById('said');

  // The PC's codes of the keys (pcKeys, which the program's module
  // brings), by their meaning (KeyboardEvent.key): the keys with no
  // character, given as 0 and then their code, and those whose character is
  // a control.
  const pcKeys = () => (page.program() || {}).pcKeys || { extendedCodes: {}, controlCharacters: {} };
  // Typed keys that come before the program takes keys wait here, as many
  // as the PC's keyboard buffer holds; text (committed or pasted) waits whole.
  const kTypedKeys = 15;
  // Keys whose text comes afterwards, as text in the focused field: a dead
  // key, a compose key, an input method at work.
  const kTextComing = new Set(['Dead', 'Compose', 'Process', 'Unidentified']);

  let program = null;
  let asking = false;  // a question is in the bars
  let ended = false;
  const early = [];
  const isText = (key) => key.text !== undefined || key.pasted !== undefined;
  function deliver(key) {
    if (!program || !program.nuxKeys) {
      if (isText(key) || early.filter((k) => !isText(k)).length < kTypedKeys) early.push(key);
      return;
    }
    const keys = program.nuxKeys;
    if (key.pasted !== undefined) {
      for (const c of key.pasted) program._nux_text_pasted(keys, c.codePointAt(0));
    } else if (key.text !== undefined) {
      for (const c of key.text) program._nux_text_committed(keys, c.codePointAt(0));
    } else if (key.character !== undefined) {
      program._nux_text_character(keys, key.character);
    } else if (key.extended !== undefined) {
      program._nux_text_extended_key(keys, key.extended);
    } else {
      program._nux_text_key(keys, key.byte);
    }
    if (program.nuxKeyArrived) program.nuxKeyArrived();
  }

  // Text that a dead key, a compose key or an input method commits comes
  // only to a text field with the focus, as input events: the field over
  // the screen has it from the start where a mouse is the pointer (on a
  // phone focusing it would bring up the on-screen keyboard unasked, so
  // there a tap does), and takes it back at the next key typed elsewhere on
  // the page, before that key's text comes.
  function takeFocus() {
    if (!ended && document.activeElement !== typing) typing.focus({ preventScroll: true });
  }
  if (window.matchMedia('(pointer: fine)').matches &&
      (document.activeElement === null || document.activeElement === document.body))
    takeFocus();

  function onKey(event) {
    if (ended || event.ctrlKey || event.metaKey || (event.altKey && event.key.length > 1)) return;
    if (event.isComposing || event.keyCode === 229 || kTextComing.has(event.key)) {
      // Its text comes with the field's input events.
      if (event.target !== typing) takeFocus();
      return;
    }
    const atControl = page.isControl(event.target);
    // At a button or link, Enter, Space and Tab are its own.
    if (atControl && ['Enter', ' ', 'Tab'].includes(event.key)) return;
    if (event.key === 'Tab') {
      // Tab moves on as on any page, except to the form while it asks.
      if (!asking || event.shiftKey) return;
      deliver({ byte: pcKeys().controlCharacters.Tab });
    } else if (event.key in pcKeys().controlCharacters) {
      deliver({ byte: pcKeys().controlCharacters[event.key] });
    } else if (event.key in pcKeys().extendedCodes) {
      if (atControl) return;
      deliver({ extended: pcKeys().extendedCodes[event.key] });
    } else if ([...event.key].length === 1) {
      takeFocus();
      typed(event.key);
    } else {
      return;
    }
    event.preventDefault();
  }
  function typed(textTyped) {
    for (const c of textTyped) deliver({ character: c.codePointAt(0) });
  }
  document.addEventListener('keydown', onKey);

  // The text field over the screen takes what comes without a key press of
  // its own: a tap brings up the on-screen keyboard, whose words (and an
  // input method's, and a dead key's letters) arrive in the field once
  // composed. Such a text is one action, however long: it goes to the form
  // whole, not as a burst of keys that the keyboard buffer would cut.
  let composing = false;
  // The word being composed shows over the answer bar, after the answer
  // typed so far, as a terminal shows an input method's preedit at its
  // cursor: the form itself is given it once committed.
  const composed = document.getElementById('composing');
  const kAnswerWidth = 34;  // what the answer bar's field holds
  let answerAt = { row: 22, column: 26 };  // where the bar's answer starts
  let answerShown = 0;  // the characters of the answer typed so far
  function showComposing(word) {
    composed.hidden = ended || !word;
    if (composed.hidden) return;
    const cell = text.canvas.getBoundingClientRect().height / 25;
    const column = Math.min(answerAt.column + Math.min(answerShown, kAnswerWidth - 1), 79);
    composed.textContent = word;
    composed.style.top = `${(answerAt.row * 100) / 25}%`;
    composed.style.left = `${(column * 100) / 80}%`;
    composed.style.maxWidth = `${((80 - column) * 100) / 80}%`;
    composed.style.height = `${100 / 25}%`;
    composed.style.fontSize = `${Math.max(cell * 0.8, 8)}px`;
  }
  function takeCommitted() {
    const value = typing.value;
    typing.value = '';
    if (value && !ended) deliver({ text: value });
  }
  typing.addEventListener('compositionstart', () => { composing = true; });
  typing.addEventListener('compositionupdate', (event) => showComposing(event.data));
  typing.addEventListener('compositionend', () => {
    composing = false;
    showComposing('');
    takeCommitted();
  });
  typing.addEventListener('input', (event) => {
    if (composing || event.isComposing) return;
    if (event.inputType === 'insertFromPaste' || event.inputType === 'insertFromDrop') {
      const value = typing.value;
      typing.value = '';
      if (value && !ended) deliver({ pasted: value });
      return;
    }
    takeCommitted();
  });
  // A paste anywhere on the page (the terminal takes one with its line ends).
  document.addEventListener('paste', (event) => {
    if (ended || !event.clipboardData) return;
    const pasted = event.clipboardData.getData('text/plain');
    if (!pasted) return;
    deliver({ pasted });
    event.preventDefault();
  });

  document.getElementById('fullscreen').addEventListener('click', () => {
    page.fullscreen(document.getElementById('screen'));
  });

  // What the form shows, in words, for a screen reader: the question and
  // the answer as typed; each full screen's text.
  function tell(words) {
    said.textContent = words;
  }

  // NuX.App, kept in the browser's storage until downloaded: one entry a
  // finished form, so that forms finished in two tabs are both kept.
  const kStorePrefix = 'nux.app.pending';
  function storage() {
    try {
      return window.localStorage;
    } catch (error) {
      return null;  // denied: nothing is kept
    }
  }
  function keep(bytes, readable) {
    const store = storage();
    if (!store) return false;
    try {
      const key = `${kStorePrefix}.${Date.now()}.${Math.random().toString(36).slice(2)}`;
      store.setItem(key, JSON.stringify({ file: btoa(String.fromCharCode(...bytes)), readable }));
      return key;
    } catch (error) {
      return false;  // full or denied
    }
  }
  function forget(key) {
    const store = storage();
    try {
      if (store && key) store.removeItem(key);
    } catch (error) {
      // denied since: nothing to forget
    }
  }
  // The files kept from earlier visits, oldest first. An entry that is not
  // one this page wrote (tampered with, cut, not JSON) is left alone and
  // not offered; the others are.
  function keptFile(store, key) {
    try {
      const stored = JSON.parse(store.getItem(key));
      if (!stored || typeof stored.file !== 'string' || typeof stored.readable !== 'string') return null;
      if (!/^[A-Za-z0-9+/]+={0,2}$/.test(stored.file)) return null;
      const bytes = Uint8Array.from(atob(stored.file), (c) => c.charCodeAt(0));
      return { key, bytes, readable: stored.readable };
    } catch (error) {
      return null;  // not the page's own
    }
  }
  function keptFiles() {
    const store = storage();
    const files = [];
    if (!store) return files;
    let keys = [];
    try {
      keys = Object.keys(store);
    } catch (error) {
      return files;  // unreadable storage
    }
    for (const key of keys) {
      if (key !== kStorePrefix && !key.startsWith(`${kStorePrefix}.`)) continue;
      const file = keptFile(store, key);
      if (file) files.push(file);
    }
    return files.sort((a, b) => (a.key < b.key ? -1 : 1));
  }

  // A download link with the file's exact bytes, the text beside it.
  function offer(bytes, readable, note, key) {
    const section = document.createElement('section');
    section.className = 'file';
    section.setAttribute('aria-label', 'NuX.App');
    const noteLine = document.createElement('p');
    noteLine.className = 'file-note';
    noteLine.textContent = note;
    const linkLine = document.createElement('p');
    const link = document.createElement('a');
    link.className = 'button download';
    link.download = 'NuX.App';
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    link.textContent = 'Download NuX.App';
    link.addEventListener('click', () => forget(key), { once: true });
    linkLine.append(link, ' and send it to the group.');
    const shown = document.createElement('pre');
    shown.className = 'file-text';
    shown.textContent = readable;
    section.append(noteLine, linkLine, shown);
    document.getElementById('files').prepend(section);
    return section;
  }
  for (const file of keptFiles())
    offer(file.bytes, file.readable, 'Your answers from an earlier visit, not yet downloaded:', file.key);

  // ?answers= (or #answers=) as bytes, percent-decoded as they stand (a NUL
  // and bytes that are not UTF-8 included), '+' a space as in any query.
  function answersInAddress() {
    for (const part of page.options) {
      const eq = part.indexOf('=');
      if ((eq < 0 ? part : part.slice(0, eq)) !== 'answers') continue;
      const value = eq < 0 ? '' : part.slice(eq + 1).replace(/\+/g, ' ');
      const bytes = [];
      const utf8 = new TextEncoder();
      for (let i = 0; i < value.length; ++i) {
        const hex = value.slice(i + 1, i + 3);
        if (value[i] === '%' && /^[0-9A-Fa-f]{2}$/.test(hex)) {
          bytes.push(parseInt(hex, 16));
          i += 2;
        } else {
          const codePoint = value.codePointAt(i);
          if (codePoint > 0xffff) ++i;
          bytes.push(...utf8.encode(String.fromCodePoint(codePoint)));
        }
      }
      return Uint8Array.from(bytes);
    }
    return null;
  }

  let written = null;  // the section offering this run's NuX.App

  // The end: the form's screen, black once the closing screen has slid
  // away, gives its place to the answers and their download, which is
  // brought into view with the focus on it. In full screen the page leaves
  // it first, as the download is outside the full-screen element.
  async function showTheEnd(code) {
    document.body.classList.add('ended');
    showComposing('');
    if (code === 0) {
      document.getElementById('hint').textContent =
        'The form has ended: your answers are below, as the form wrote them.';
    }
    if (document.fullscreenElement) {
      try {
        await document.exitFullscreen();
      } catch (error) {
        // already left
      }
    }
    if (!written) return;
    // The whole page from its top when the answers fit under the header
    // (its words say the form has ended), else from the answers' top.
    if (written.getBoundingClientRect().bottom + window.scrollY <= window.innerHeight)
      window.scrollTo(0, 0);
    else
      written.scrollIntoView({ block: 'start' });
    written.querySelector('.download').focus({ preventScroll: true });
  }

  const module = {};
  // ?answers= comes to the program as bytes, beside its --answers.
  const argumentsList = page.addressArguments({
    answers: () => {
      const answers = answersInAddress();
      if (!answers) return [];
      module.nuxAnswers = answers;
      return ['--answers'];
    },
  });

  Object.assign(module, {
    nuxKeysReady: () => {
      for (const key of early.splice(0)) deliver(key);
    },
    nuxAsking: (prompt, answer) => {
      asking = prompt !== '';
      answerShown = [...answer].length;
      if (asking) {
        tell(`${prompt} A. ${answer}`);
        typing.setAttribute('aria-label', prompt);
      } else {
        typing.setAttribute('aria-label', 'Your answer');
      }
    },
    nuxScreenSaid: (words) => tell(words),
    nuxAnswerAt: (row, column) => {
      answerAt = { row, column };
      if (!composed.hidden) showComposing(composed.textContent);
    },
    nuxFileWritten: (bytes, readable) => {
      const key = keep(bytes, readable);
      const note = key
        ? 'Your answers, as the form wrote them:'
        : 'Your answers, as the form wrote them. This browser does not let the page keep ' +
          'them (its storage is full or turned off): download them now, or they are gone ' +
          'when the page is closed.';
      written = offer(bytes, readable, note, key);
    },
    nuxFileFailed: (reason) => {
      page.say(`NuX.App could not be written: ${reason}`);
    },
  });
  page.load('appform', (factory) => {
    program = page.start(factory, argumentsList, module);
    program.exited.then((code) => {
      ended = true;
      asking = false;
      // The field over the screen is done with: out of the tab order.
      typing.disabled = true;
      typing.hidden = true;
      showTheEnd(code);
    });
  });
})();
