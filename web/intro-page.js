// intro.html: the intro on its emulated mode 13h PC. Any key, click or tap
// is a keyboard interrupt; after the fade the PC is back in text mode.
//
// Address options (for tests and links), after '?' or '#':
//   ?headless     the virtual clock: as fast as the browser can (give frames)
//   ?frames=N     as if a key were pressed during frame N
//   ?screenshot   keep the last frame before the fade on the first canvas
//   ?look=crt     the CRT look (kept for the next visit; the "CRT" control beside "Full screen")
'use strict';

(function () {
  const page = window.NuxPage;
  const vga = page.register(0, document.getElementById('vga'), 320, 240);
  const text = page.register(1, document.getElementById('text'), 720, 540);

  // The PC's codes of the keys (pcKeys, which the program's module
  // brings): the set 1 scan codes by the keys' place on a US keyboard
  // (KeyboardEvent.code); the BIOS stores them with the key's ASCII.
  const pcKeys = () => (page.program() || {}).pcKeys || { scanCodes: {}, controlCharacters: {} };
  const scanCodeOf = (code) => pcKeys().scanCodes[code] || 0;

  let program = null;  // the running module, once it has a display
  let ended = false;
  function send(scan, ascii) {
    if (program && program.nuxVgaDisplay) program._nux_vga_key(program.nuxVgaDisplay, scan, ascii);
  }
  function asciiOf(event) {
    if (event.key.length === 1 && event.key.charCodeAt(0) < 128) return event.key.charCodeAt(0);
    if (event.key === 'Enter' || event.key === 'Escape') return pcKeys().controlCharacters[event.key] || 0;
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
    send(scanCodeOf(event.code), asciiOf(event));
    event.preventDefault();
  });
  document.addEventListener('keyup', (event) => {
    if (pagesKey(event)) return;
    send(scanCodeOf(event.code) | 0x80, 0);
  });
  // A click or a tap on the screen: the space bar, pressed and let go.
  vga.canvas.addEventListener('pointerdown', (event) => {
    send(scanCodeOf('Space'), 0x20);
    send(scanCodeOf('Space') | 0x80, 0);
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

  const argumentsList = page.addressArguments();

  page.load('intro', (factory) => {
    // A link to this run ends it in the frame the key ended it in.
    program = page.start(factory, argumentsList, { nuxFramesShown: (frames) => page.share('frames', frames) });
    program.exited.then((code) => {
      ended = true;
      if (code !== 0) return;
      document.getElementById('hint').textContent = 'The intro has ended: this is the PC back ' +
        'at its DOS prompt. Enter, a click or a tap runs it again.';
      document.getElementById('again').hidden = false;
      // The run is set once it has ended: the link ends it in the same frame.
      document.getElementById('copy-link').hidden = false;
    });
  });
})();
