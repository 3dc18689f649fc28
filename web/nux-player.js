// <nux-intro> and <nux-appform>: both programs as elements of any page,
// several on one page, inside an iframe too. The script defines the two
// elements and no other name; the programs' modules, their WebAssembly and
// the still shown before the start are taken from the folder this script
// comes from, and only once an element starts.
//
//   <script src="nux/nux-player.js" defer></script>
//   <nux-intro frames="700" loop fit="2" poster autoplay></nux-intro>
//   <nux-appform answers="Zed%0ACoder%0A" fit="fill"></nux-appform>
//
// Attributes: frames (intro), answers (form, headless), loop, fit (a whole
// factor of 320x240 or 720x540, or fill: the width it is given), poster (a
// still until started: the folder's own, or the image named), autoplay (it
// starts once in view). Events: ended (detail.code) and, from the form,
// nuxapp (detail.bytes, detail.text: NuX.App). Keys reach an element only
// while it has the focus; it pauses out of view and in a background tab.
'use strict';

(() => {
  const self = document.currentScript;
  if (!self || !window.customElements || customElements.get('nux-intro')) return;
  const folder = new URL('.', self.src);
  const fromDisk = folder.protocol === 'file:';
  const kMaxScale = 16;  // as the native programs' picture scales

  // A program's factory (its module hands it to the script tag that loaded
  // it) and its compiled WebAssembly, loaded once for every element of the
  // page. From disk, where nothing can be fetched, NAME-file.js brings its
  // WebAssembly along.
  const programs = {};
  function loadProgram(name) {
    programs[name] ||= Promise.all([
      new Promise((resolve, reject) => {
        const tag = document.createElement('script');
        tag.src = new URL(`${name}${fromDisk ? '-file' : ''}.js`, folder).href;
        const done = () => (tag.nuxProgram ? resolve(tag.nuxProgram) : reject(new Error(`${tag.src} did not load`)));
        tag.addEventListener('load', done);
        tag.addEventListener('error', done);
        document.head.append(tag);
      }),
      fromDisk ? null : fetch(new URL(`${name}.wasm`, folder))
        .then((response) => {
          if (!response.ok) throw new Error(`${name}.wasm: HTTP ${response.status}`);
          return response.arrayBuffer();
        })
        .then((bytes) => WebAssembly.compile(bytes)),
    ]);
    return programs[name];
  }

  const sheet = new CSSStyleSheet();
  sheet.replaceSync(`
:host { display: block; max-width: 100%; color: #aaa; font: 16px/1.5 monospace; }
:host([fit]:not([fit="fill"])) { display: inline-block; }
:host(:focus), :host(:focus-within) { outline: 3px solid #55ffff; outline-offset: 2px; }
.screen { position: relative; max-width: 100%; aspect-ratio: 4 / 3; background: #000;
  overflow: hidden; touch-action: manipulation; }
canvas, img { display: block; width: 100%; height: 100%; image-rendering: pixelated; }
input { position: absolute; inset: 0; width: 100%; height: 100%; opacity: 0; }
button { position: absolute; inset: 0; margin: auto; width: max-content; height: max-content;
  font: inherit; color: #fff; background: #0000aa; border: 2px solid #55ffff;
  padding: 0.3rem 1rem; cursor: pointer; }
.message { position: absolute; inset: auto 0 0; margin: 0; padding: 0.5rem; color: #fff;
  background: #a00; }
.said { position: absolute; clip-path: inset(50%); }
.file a { color: #55ffff; }
pre { overflow-x: auto; margin: 0; }
[hidden] { display: none !important; }`);

  class Player extends HTMLElement {
    // A player of program `name`, whose 4:3 size at fit="1" is `width` wide.
    constructor(name, width, title, more = '', after = '') {
      super();
      this.program = name;
      this.width = width;
      const root = this.attachShadow({ mode: 'open', delegatesFocus: name === 'appform' });
      root.adoptedStyleSheets = [sheet];
      root.innerHTML = `<div class="screen" part="screen"><img alt="" hidden><canvas role="img"
aria-label="${title}"></canvas><button type="button" tabindex="-1">&#9654; Start</button>
<p class="message" role="alert" hidden></p>${more}</div>${after}`;
      this.screen = root.querySelector('.screen');
      this.canvas = root.querySelector('canvas');
      this.poster = root.querySelector('img');
      this.startButton = root.querySelector('button');
      this.message = root.querySelector('.message');
      // The element's time: page time that runs only while it plays, so
      // that its PC goes on, after a pause, from the moment it stopped.
      this.played = 0;  // ms played before `since`
      this.since = null;  // performance.now() at the last resume; null while paused
      // Also: module (the running program's), picture (the newest, drawn
      // on the next animation frame, when pending), inView.
      this.frameWaiters = [];
      this.held = [];  // the program's waits while paused
      // A click or a tap starts it, and again once it has ended.
      this.screen.addEventListener('click', () => {
        if (!this.module) this.start();
        this.focus();
      });
      this.visibility = () => this.update();
      this.seen = new IntersectionObserver((entries) => {
        this.inView = entries[entries.length - 1].isIntersecting;
        if (this.inView && this.hasAttribute('autoplay') && this.state === 'idle') this.start();
        this.update();
      });
    }

    static get observedAttributes() {
      return ['fit', 'poster'];
    }
    attributeChangedCallback() {
      if (this.isConnected) this.fit();
    }
    connectedCallback() {
      if (!this.state) this.setState('idle');
      if (!this.hasAttribute('tabindex') && this.program === 'intro') this.tabIndex = 0;
      this.fit();
      this.seen.observe(this);
      document.addEventListener('visibilitychange', this.visibility);
    }
    disconnectedCallback() {
      this.seen.disconnect();
      document.removeEventListener('visibilitychange', this.visibility);
      this.update();
    }

    // The PC's time in seconds, which stands still while the element is
    // paused.
    get currentTime() {
      return this.now() / 1000;
    }
    get paused() {
      return this.since === null;
    }
    now() {
      return this.played + (this.paused ? 0 : performance.now() - this.since);
    }
    setState(state) {
      this.state = state;
      this.setAttribute('state', state);
    }

    // A refusal or a failure, on the element, in the words of the option.
    say(line) {
      this.message.textContent = line;
      this.message.hidden = false;
    }
    // The size the page gives it: a whole factor of the 4:3 size, or the
    // width it is given, never more; the canvas's own pixels stay crisp.
    fit() {
      const fit = this.getAttribute('fit') || 'fill';
      const scale = /^[0-9]+$/.test(fit) ? Number(fit) : 0;
      if (fit !== 'fill' && !(scale >= 1 && scale <= kMaxScale)) {
        this.say(`${this.localName}: fit needs a whole number from 1 to ${kMaxScale} or fill, not "${fit}"`);
        this.refused = true;
        return;
      }
      this.refused = false;
      this.screen.style.width = scale ? `${this.width * scale}px` : '100%';
      const poster = this.getAttribute('poster');
      const still = this.state === 'idle' && poster !== null;
      this.poster.hidden = !still;
      this.canvas.hidden = still;
      if (still) this.poster.src = new URL(poster || `${this.program}-poster.png`, poster ? document.baseURI : folder).href;
    }

    // Plays while started, connected, in view and in a tab that is shown.
    update() {
      const playing = !!this.module && this.isConnected && this.inView && !document.hidden;
      if (playing === !this.paused) return;
      this.played = this.now();
      this.since = playing ? performance.now() : null;
      if (this.state === 'running' || this.state === 'paused') this.setState(playing ? 'running' : 'paused');
      if (playing) for (const resolve of this.held.splice(0)) resolve();
    }

    // The program's pictures, drawn on the next animation frame. A picture
    // all black before the first that shows something is not drawn: the
    // canvas shows black already (the intro's first present).
    show(role, rgba, width, height) {
      if (!this.picture || this.picture.width !== width || this.picture.height !== height) {
        this.canvas.width = width;
        this.canvas.height = height;
        this.picture = new ImageData(width, height);
        this.context = this.canvas.getContext('2d', { alpha: false });
      }
      this.picture.data.set(rgba);
      this.pending = true;
      this.askFrame();
    }
    draw() {
      if (!this.pending) return false;
      this.pending = false;
      const words = new Uint32Array(this.picture.data.buffer);
      if (!this.drawnOnce && words.every((word) => (word & 0xffffff) === 0)) return false;
      this.drawnOnce = true;
      this.context.putImageData(this.picture, 0, 0);
      return true;
    }
    askFrame() {
      if (this.frameAsked) return;
      this.frameAsked = true;
      requestAnimationFrame(() => {
        this.frameAsked = false;
        for (const resolve of this.frameWaiters.splice(0)) resolve();
        this.draw();
      });
    }
    // The program's clock waits here: for the next animation frame after
    // drawing what it has shown, or, with nothing new to draw, for `ms`;
    // while paused, until the element plays again.
    nextFrame(ms) {
      const drawn = this.draw();
      return new Promise((resolve) => {
        if (this.paused) {
          this.held.push(resolve);
        } else if (!drawn && ms !== undefined) {
          setTimeout(resolve, Math.max(0, ms));
        } else {
          this.frameWaiters.push(resolve);
          this.askFrame();
        }
      });
    }

    // Starts the program (again): what the element's attributes ask, read
    // by the program's own command-line reader.
    async start() {
      if (this.refused || this.module) return;
      this.setState('loading');
      this.startButton.hidden = true;
      this.message.hidden = true;
      this.drawnOnce = false;
      this.fit();
      const module = {
        arguments: this.arguments(),
        nuxShow: (role, rgba, width, height) => this.show(role, rgba, width, height),
        nuxPageTime: () => this.now(),
        nuxNextFrame: (ms) => this.nextFrame(ms),
        nuxRefused: (line) => this.say(line),
        print: () => {},
        printErr: () => {},
        onExit: (code) => this.end(code),
        onAbort: (what) => this.cannotStart(what),
      };
      this.members(module);
      this.module = module;
      this.update();
      try {
        const [factory, compiled] = await loadProgram(this.program);
        // The PC's codes of the keys, from the program's own table: set 1
        // scan codes by the key's place (KeyboardEvent.code), the codes of
        // keys with no character and the control characters by its meaning.
        this.keys = factory.pcKeys;
        if (compiled) {
          module.instantiateWasm = (imports, receive) => {
            WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled))
              .catch((error) => this.cannotStart(error));
            return {};
          };
        }
        if (this.module !== module) return;
        this.setState(this.paused ? 'paused' : 'running');
        factory(module).catch((error) => this.cannotStart(error));
      } catch (error) {
        this.cannotStart(error);
      }
    }
    cannotStart(what) {
      this.say(`${this.localName} cannot start: ${String(what).replace(/^\w*Error: /, '')}. It needs ` +
               'JavaScript and WebAssembly (a policy or an extension may block them).');
      this.end(1);
    }
    end(code) {
      if (!this.module) return;
      this.draw();
      this.module = null;
      this.update();
      this.setState(`exited:${code}`);
      this.dispatchEvent(new CustomEvent('ended', { detail: { code } }));
      // A form given its answers has no closing screen to loop after: it
      // would only write the same file again and again.
      if (code === 0 && this.hasAttribute('loop') && !this.hasAttribute('answers')) this.start();
      else this.startButton.hidden = code !== 0;
    }
  }

  // A key that is the browser's or the page's own: with Ctrl, Alt or Meta,
  // and Tab, which moves the focus on.
  const pagesKey = (event) => event.ctrlKey || event.metaKey || event.altKey || event.key === 'Tab';

  class NuxIntro extends Player {
    constructor() {
      super('intro', 320, 'The NuX intro');
      this.addEventListener('keydown', (event) => this.key(event, true));
      this.addEventListener('keyup', (event) => this.key(event, false));
      // A click or a tap on the screen: the space bar, pressed and let go.
      this.canvas.addEventListener('pointerdown', () => {
        if (!this.keys) return;
        this.send(this.keys.scanCodes.Space, 0x20);
        this.send(this.keys.scanCodes.Space | 0x80, 0);
      });
    }
    arguments() {
      const frames = this.getAttribute('frames');
      return frames === null ? [] : ['--frames', frames];
    }
    members() {}
    send(scan, ascii) {
      const module = this.module;
      if (module && module.nuxVgaDisplay) module._nux_vga_key(module.nuxVgaDisplay, scan, ascii);
    }
    key(event, down) {
      if (pagesKey(event)) return;
      event.preventDefault();  // no key of the PC's scrolls the page
      if (!this.module || !this.keys) {
        if (down && (event.key === 'Enter' || event.key === ' ')) this.start();
        return;
      }
      // The BIOS stores the scan code with the key's ASCII.
      const ascii = event.key.length === 1 && event.key.charCodeAt(0) < 128 ? event.key.charCodeAt(0)
        : this.keys.controlCharacters[event.key] || 0;
      const scan = this.keys.scanCodes[event.code] || 0;
      this.send(down ? scan : scan | 0x80, down ? ascii : 0);
    }
  }

  const kTypedKeys = 15;  // typed ahead, as many as the PC's keyboard buffer holds

  class NuxAppform extends Player {
    constructor() {
      super('appform', 720, 'The NuX application form',
            '<input type="text" autocomplete="off" autocapitalize="off" spellcheck="false" ' +
            'aria-label="Your answer">',
            '<p class="said" role="status" aria-live="polite"></p><div class="file" hidden><p>' +
            '<a download="NuX.App">Download NuX.App</a> and send it to the group.</p><pre></pre></div>');
      const root = this.shadowRoot;
      this.typing = root.querySelector('input');
      this.said = root.querySelector('.said');
      this.file = root.querySelector('.file');
      this.early = [];
      this.typing.addEventListener('keydown', (event) => this.key(event));
      this.typing.addEventListener('input', (event) => {
        if (event.isComposing) return;
        const value = this.typing.value;
        this.typing.value = '';
        if (value) this.deliver(event.inputType === 'insertFromPaste' ? { pasted: value } : { text: value });
      });
      this.typing.addEventListener('compositionend', () => this.typing.dispatchEvent(new Event('input')));
    }
    arguments() {
      return this.getAttribute('answers') === null ? [] : ['--headless', '--answers'];
    }
    // ?answers= of the page, as an attribute: percent-encoded bytes (a NUL
    // and bytes that are not UTF-8 too), the rest as UTF-8.
    answers() {
      const value = this.getAttribute('answers');
      const bytes = [];
      for (const part of value.split(/(%[0-9A-Fa-f]{2})/)) {
        if (/^%[0-9A-Fa-f]{2}$/.test(part)) bytes.push(parseInt(part.slice(1), 16));
        else bytes.push(...new TextEncoder().encode(part));
      }
      return Uint8Array.from(bytes);
    }
    members(module) {
      this.early = [];
      if (this.getAttribute('answers') !== null) module.nuxAnswers = this.answers();
      Object.assign(module, {
        nuxKeysReady: () => {
          for (const key of this.early.splice(0)) this.deliver(key);
        },
        nuxAsking: (prompt, answer) => {
          if (prompt) this.said.textContent = `${prompt} A. ${answer}`;
          this.typing.setAttribute('aria-label', prompt || 'Your answer');
        },
        nuxScreenSaid: (words) => {
          this.said.textContent = words;
        },
        nuxFileWritten: (bytes, text) => {
          const link = this.file.querySelector('a');
          if (link.href) URL.revokeObjectURL(link.href);
          link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
          this.file.querySelector('pre').textContent = text;
          this.file.hidden = false;
          // Given its answers, the form drew nothing: its file is all it shows.
          this.screen.hidden = this.hasAttribute('answers');
          this.dispatchEvent(new CustomEvent('nuxapp', { detail: { bytes, text } }));
        },
        nuxFileFailed: (reason) => this.say(`NuX.App could not be written: ${reason}`),
      });
    }
    deliver(key) {
      const module = this.module;
      if (!module || !module.nuxKeys) {
        // Text (committed, pasted) waits whole; typed keys as the buffer holds them.
        const isText = (k) => k.text !== undefined || k.pasted !== undefined;
        if (isText(key) || this.early.filter((k) => !isText(k)).length < kTypedKeys) this.early.push(key);
        return;
      }
      const keys = module.nuxKeys;
      if (key.pasted !== undefined) {
        for (const c of key.pasted) module._nux_text_pasted(keys, c.codePointAt(0));
      } else if (key.text !== undefined) {
        for (const c of key.text) module._nux_text_committed(keys, c.codePointAt(0));
      } else if (key.character !== undefined) {
        module._nux_text_character(keys, key.character);
      } else if (key.extended !== undefined) {
        module._nux_text_extended_key(keys, key.extended);
      } else {
        module._nux_text_key(keys, key.byte);
      }
      if (module.nuxKeyArrived) module.nuxKeyArrived();
    }
    key(event) {
      if (pagesKey(event) || event.isComposing || event.keyCode === 229) return;
      if (!this.module) {
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          this.start();
        }
        return;
      }
      // A control character, or a key with no character: 0 and its code.
      const { controlCharacters, extendedCodes } = this.keys || { controlCharacters: {}, extendedCodes: {} };
      if (event.key in controlCharacters) this.deliver({ byte: controlCharacters[event.key] });
      else if (event.key in extendedCodes) this.deliver({ extended: extendedCodes[event.key] });
      else if ([...event.key].length === 1) this.deliver({ character: event.key.codePointAt(0) });
      else return;
      event.preventDefault();
    }
  }

  customElements.define('nux-intro', NuxIntro);
  customElements.define('nux-appform', NuxAppform);
})();
