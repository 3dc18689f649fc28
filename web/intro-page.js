// intro.html: the intro on its emulated mode 13h PC. Any key, click or tap
// is a keyboard interrupt; after the fade the PC is back in text mode.
//
// Address options (for tests and links):
//   ?headless     the virtual clock: as fast as the browser can (give frames)
//   ?frames=N     as if a key were pressed during frame N
//   ?screenshot   keep the last frame before the fade on the first canvas
'use strict';

(function () {
  const page = window.NuxPage;
  const vga = page.register(0, document.getElementById('vga'), 320, 240);
  const text = page.register(1, document.getElementById('text'), 720, 540);

  // Set 1 scan codes of the keys by their place on a US keyboard
  // (KeyboardEvent.code); the BIOS stores them with the key's ASCII.
  const kScanCodes = {
    Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06,
    Digit6: 0x07, Digit7: 0x08, Digit8: 0x09, Digit9: 0x0a, Digit0: 0x0b, Minus: 0x0c,
    Equal: 0x0d, Backspace: 0x0e, Tab: 0x0f, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13,
    KeyT: 0x14, KeyY: 0x15, KeyU: 0x16, KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1a,
    BracketRight: 0x1b, Enter: 0x1c, ControlLeft: 0x1d, KeyA: 0x1e, KeyS: 0x1f, KeyD: 0x20,
    KeyF: 0x21, KeyG: 0x22, KeyH: 0x23, KeyJ: 0x24, KeyK: 0x25, KeyL: 0x26, Semicolon: 0x27,
    Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2a, Backslash: 0x2b, KeyZ: 0x2c, KeyX: 0x2d,
    KeyC: 0x2e, KeyV: 0x2f, KeyB: 0x30, KeyN: 0x31, KeyM: 0x32, Comma: 0x33, Period: 0x34,
    Slash: 0x35, ShiftRight: 0x36, AltLeft: 0x38, Space: 0x39, CapsLock: 0x3a, F1: 0x3b,
    F2: 0x3c, F3: 0x3d, F4: 0x3e, F5: 0x3f, F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43, F10: 0x44,
    ArrowUp: 0x48, ArrowLeft: 0x4b, ArrowRight: 0x4d, ArrowDown: 0x50, F11: 0x57, F12: 0x58,
  };

  let program = null;  // the running module, once it has a display
  let ended = false;
  function send(scan, ascii) {
    if (program && program.nuxVgaDisplay) program._nux_vga_key(program.nuxVgaDisplay, scan, ascii);
  }
  function asciiOf(event) {
    if (event.key.length === 1 && event.key.charCodeAt(0) < 128) return event.key.charCodeAt(0);
    if (event.key === 'Enter') return 13;
    if (event.key === 'Escape') return 27;
    return 0;
  }
  function again() {
    location.reload();
  }
  // A key that belongs to the page: the browser's own (with Ctrl, Alt or
  // Meta), Enter, Space and Tab at a button or link, and every key once the
  // intro has ended (but Enter at the prompt, which runs it again).
  function pagesKey(event) {
    if (event.ctrlKey || event.metaKey || event.altKey) return true;
    if (page.isControl(event.target) && ['Enter', ' ', 'Tab'].includes(event.key)) return true;
    return ended;
  }
  document.addEventListener('keydown', (event) => {
    if (ended && event.key === 'Enter' && !page.isControl(event.target) && !event.repeat) {
      event.preventDefault();
      again();
      return;
    }
    if (pagesKey(event)) return;
    send(kScanCodes[event.code] || 0, asciiOf(event));
    event.preventDefault();
  });
  document.addEventListener('keyup', (event) => {
    if (pagesKey(event)) return;
    send((kScanCodes[event.code] || 0) | 0x80, 0);
  });
  // A click or a tap on the screen: the space bar, pressed and let go.
  vga.canvas.addEventListener('pointerdown', (event) => {
    send(0x39, 0x20);
    send(0xb9, 0);
    event.preventDefault();
  });
  // At the prompt a click or a tap runs it again.
  text.canvas.addEventListener('click', () => {
    if (ended) again();
  });

  document.getElementById('fullscreen').addEventListener('click', () => {
    page.fullscreen(document.getElementById('screen'));
  });
  document.getElementById('again').addEventListener('click', again);

  // Back in text mode: the text screen takes the vga canvas's place.
  text.onPicture = () => {
    vga.canvas.hidden = true;
    text.canvas.hidden = false;
  };

  const argumentsList = [];
  for (const name of ['headless', 'screenshot']) if (page.flag(name)) argumentsList.push(page.flag(name));
  if (page.params.has('frames')) argumentsList.push('--frames', page.params.get('frames'));

  page.load('intro', () => {
    program = page.start(window.NuxIntro, argumentsList, {});
    program.exited.then((code) => {
      ended = true;
      if (code !== 0) return;
      document.getElementById('hint').textContent = 'The intro has ended: this is the PC back ' +
        'at its DOS prompt. Enter, a click or a tap runs it again.';
      document.getElementById('again').hidden = false;
    });
  });
})();
