// The glue between a page and a program module: the page's clock, the
// canvases the program draws on, the state the tests read, and the start.
//
// Test hook: <body data-state> is "loading", then "running", then
// "exited:<code>" once the program has ended and its last picture is drawn.
'use strict';

(function () {
  // Page time: performance.now() without the time the page spent hidden, so
  // that a tab in the background pauses the PC instead of making it run to
  // catch up when it is shown again.
  let hiddenTotal = 0;
  let hiddenSince = document.hidden ? performance.now() : null;
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
      if (hiddenSince === null) hiddenSince = performance.now();
    } else if (hiddenSince !== null) {
      hiddenTotal += performance.now() - hiddenSince;
      hiddenSince = null;
    }
  });
  function pageTime() {
    return (hiddenSince === null ? performance.now() : hiddenSince) - hiddenTotal;
  }

  // The canvases by role (0: mode 13h, 1: text mode). A program hands over
  // whole pictures; the newest is drawn on the next animation frame.
  const canvases = [];
  function register(role, canvas, aspectWidth, aspectHeight) {
    const entry = {
      canvas,
      context: null,  // made with the first picture
      image: null,  // the newest picture
      pending: false,  // not drawn yet
      pictures: 0,
      // For the benchmarks: when the first picture was drawn, and the longest
      // wait of a picture for its drawing (never more than one refresh).
      firstDrawnAt: null,
      longestWait: 0,
      handedAt: 0,
      aspectWidth,
      aspectHeight,
      onPicture: null,
    };
    canvases[role] = entry;
    fit(entry);
    return entry;
  }
  // Whether every pixel of `image` is black: the canvas shows that already
  // before its first picture (its background), so such a picture is not
  // drawn, and the first one drawn is the first that shows something.
  function allBlack(image) {
    // Red, green and blue of a pixel: the low three bytes of its word (every
    // browser is little-endian).
    const words = new Uint32Array(image.data.buffer, image.data.byteOffset, image.data.length / 4);
    for (let i = 0; i < words.length; ++i) if ((words[i] & 0x00ffffff) !== 0) return false;
    return true;
  }
  // True when a picture went to the canvas.
  function draw(entry) {
    if (!entry.pending) return false;
    entry.pending = false;
    if (entry.firstDrawnAt === null && allBlack(entry.image)) return false;
    entry.context.putImageData(entry.image, 0, 0);
    const now = performance.now();
    if (entry.firstDrawnAt === null) entry.firstDrawnAt = now;
    entry.longestWait = Math.max(entry.longestWait, now - entry.handedAt);
    return true;
  }
  function drawAll() {
    let drawn = false;
    for (const entry of canvases) if (entry && draw(entry)) drawn = true;
    return drawn;
  }

  // The program's clock waits for animation frames: nextFrame(ms) draws what
  // it has shown so far (in the frame it was made in) and resolves on the
  // next one. When there was nothing new to draw it asks for no animation
  // frame: it resolves after `ms`, the program's next moment, so that a
  // program that changes its picture 20 times a second (the form) costs 20
  // animation frames, not 60. A picture shown while the program waits for
  // something else (a key) is drawn on the next animation frame too.
  let frameWaiters = [];
  let frameRequested = false;
  function requestFrame() {
    if (frameRequested) return;
    frameRequested = true;
    requestAnimationFrame(() => {
      frameRequested = false;
      const waiters = frameWaiters;
      frameWaiters = [];
      for (const resolve of waiters) resolve();
      drawAll();
    });
  }
  function nextFrame(ms) {
    const drawn = drawAll();
    return new Promise((resolve) => {
      if (!drawn && ms !== undefined) {
        setTimeout(resolve, Math.max(0, ms));
        return;
      }
      frameWaiters.push(resolve);
      requestFrame();
    });
  }

  // `rgba` is a view of the program's memory: copied at once into the
  // canvas's own picture, which is drawn on the next animation frame.
  function show(role, rgba, width, height) {
    const entry = canvases[role];
    if (!entry) return;
    if (!entry.image || entry.image.width !== width || entry.image.height !== height) {
      entry.canvas.width = width;
      entry.canvas.height = height;
      entry.image = new ImageData(width, height);
      // desynchronized: drawn straight to the screen, without a compositing
      // pass of the page for every picture (a third of the page's CPU).
      entry.context = entry.canvas.getContext('2d', { alpha: false, desynchronized: true });
    }
    if (!entry.pending) entry.handedAt = performance.now();
    entry.image.data.set(rgba);
    entry.pending = true;
    entry.pictures += 1;
    requestFrame();
    if (entry.onPicture) entry.onPicture(entry);
  }

  // Shown 4:3 as a monitor shows it, as large as fits, by a whole factor of
  // the aspect size when one fits, with crisp pixels.
  function fit(entry) {
    const frame = entry.canvas.parentElement;
    const room = frame.getBoundingClientRect();
    const availableWidth = Math.max(room.width, 160);
    const availableHeight = Math.max(window.innerHeight - room.top - 16, 120);
    let scale = Math.min(availableWidth / entry.aspectWidth, availableHeight / entry.aspectHeight);
    if (scale >= 1) scale = Math.floor(scale);
    entry.canvas.style.width = `${Math.round(entry.aspectWidth * scale)}px`;
    entry.canvas.style.height = `${Math.round(entry.aspectHeight * scale)}px`;
  }
  window.addEventListener('resize', () => {
    for (const entry of canvases) if (entry) fit(entry);
  });

  function setState(state) {
    document.body.dataset.state = state;
  }

  // Starts a program module (the factory its script defines) with the given
  // arguments. `module` may carry members of the page's own (callbacks the
  // program calls); it becomes the program's Module, and its `exited`
  // promise resolves with the exit code.
  function start(factory, argumentsList, module) {
    setState('running');
    const defaults = {
      arguments: argumentsList,
      nuxShow: show,
      nuxPageTime: pageTime,
      nuxNextFrame: nextFrame,
      print: () => {},
      printErr: (line) => console.info(line),
    };
    for (const [name, value] of Object.entries(defaults)) if (!(name in module)) module[name] = value;
    module.exited = new Promise((resolve) => {
      module.onExit = (code) => {
        drawAll();
        setState(`exited:${code}`);
        resolve(code);
      };
    });
    factory(module);
    return module;
  }

  function fullscreen(element) {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (element.requestFullscreen) element.requestFullscreen();
  }

  window.NuxPage = {
    params: new URLSearchParams(location.search),
    register,
    start,
    pageTime,
    fullscreen,
    canvases,
  };
})();
