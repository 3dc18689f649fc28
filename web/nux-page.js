// The glue between a page and a program module: the page's clock, the
// canvases the program draws on, the state the tests read, and the start.
//
// Test hook: <body data-state> is "loading", then "running", then
// "exited:<code>" once the program has ended and its last picture is drawn.
'use strict';

(function () {
  // The program's WebAssembly (NAME.wasm, NAME from this script tag's
  // data-program), asked for as soon as the page's scripts run and compiled
  // while it arrives, instead of once the program's own script has run and
  // started it: the first picture comes that much sooner. From disk
  // (file://) nothing can be fetched: NAME-file.js brings it along.
  function compileEarly(name) {
    if (!name || location.protocol === 'file:' || typeof WebAssembly !== 'object') return null;
    const compiled = fetch(`${name}.wasm`, { credentials: 'same-origin' }).then((response) => {
      if (!response.ok) throw new Error(`${name}.wasm: HTTP ${response.status}`);
      if (typeof WebAssembly.compileStreaming !== 'function') {
        return response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
      }
      // A server that does not call it application/wasm: compiled whole.
      const copy = response.clone();
      return WebAssembly.compileStreaming(response)
        .catch(() => copy.arrayBuffer().then((bytes) => WebAssembly.compile(bytes)));
    });
    compiled.catch(() => {});  // said when the program starts
    return compiled;
  }
  const programName = document.currentScript && document.currentScript.dataset.program;
  const earlyProgram = compileEarly(programName);

  // The page's program module as its script tag (NAME.js) holds it: the
  // module's factory, with the PC's key codes (pcKeys) and the options its
  // page passes (pageOptions) from the program's tables. Undefined when its
  // script has not loaded.
  function program() {
    const script = document.querySelector(`script[src="${programName}.js"]`);
    return script ? script.nuxProgram : undefined;
  }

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
    if (entry.gpu && entry.gpu.shown) {
      if (entry.firstDrawnAt === null && entry.gpu.black) return false;
      entry.context.drawImage(entry.gpu.canvas, 0, 0);
    } else {
      if (entry.firstDrawnAt === null && allBlack(entry.image)) return false;
      entry.context.putImageData(entry.image, 0, 0);
    }
    const now = performance.now();
    if (entry.firstDrawnAt === null) {
      entry.firstDrawnAt = now;
      setTimeout(keepOffline, 0);
    }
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
    if (entry.gpu) entry.gpu.shown = false;
    entry.pending = true;
    entry.pictures += 1;
    requestFrame();
    if (entry.onPicture) entry.onPicture(entry);
  }

  // Shown 4:3 as a monitor shows it, as large as fits above the on-screen
  // keyboard, with crisp pixels: by a whole factor of the aspect size when
  // that loses little, else by the factor that fits. In full screen it fills
  // the screen at 4:3, as the native window does.
  function fit(entry) {
    const frame = entry.canvas.parentElement;
    const screen = entry.canvas.closest('.screen') || frame;
    const viewHeight = window.visualViewport ? window.visualViewport.height : window.innerHeight;
    let scale;
    if (document.fullscreenElement) {
      scale = Math.min(window.innerWidth / entry.aspectWidth, window.innerHeight / entry.aspectHeight);
    } else {
      const style = getComputedStyle(screen);
      const availableWidth = Math.max(
        screen.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight), 160);
      // While the form is typed at, the screen is scrolled to the top of
      // what the on-screen keyboard leaves; else it sits below the header,
      // where the page puts it (not where it is scrolled to: the size must
      // not change when the page is scrolled and then something focused).
      const top = typingAt() ? 0 : frame.getBoundingClientRect().top + window.scrollY;
      const availableHeight = Math.max(viewHeight - Math.max(top, 0) - 8, 120);
      scale = Math.min(availableWidth / entry.aspectWidth, availableHeight / entry.aspectHeight);
      if (scale >= 1 && Math.floor(scale) / scale >= 0.75) scale = Math.floor(scale);
    }
    entry.canvas.style.width = `${Math.floor(entry.aspectWidth * scale)}px`;
    entry.canvas.style.height = `${Math.floor(entry.aspectHeight * scale)}px`;
  }
  function typingAt() {
    const active = document.activeElement;
    return active !== null && active.classList.contains('typing') && window.matchMedia('(pointer: coarse)').matches;
  }
  function fitAll() {
    for (const entry of canvases) if (entry) fit(entry);
    if (typingAt()) document.activeElement.parentElement.scrollIntoView({ block: 'start' });
  }
  // A focus that moves changes the fit only when it moves into or out of
  // the form's field on a phone (the screen then fits above the on-screen
  // keyboard): anywhere else the layout stays as it is, so that a press on a
  // link does not move it away from under the pointer before its release.
  let wasTypingAt = false;
  function focusMoved() {
    if (typingAt() === wasTypingAt) return;
    wasTypingAt = typingAt();
    fitAll();
  }
  document.addEventListener('focusin', focusMoved);
  document.addEventListener('focusout', focusMoved);
  window.addEventListener('resize', fitAll);
  document.addEventListener('fullscreenchange', fitAll);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', fitAll);

  // The monitor's look: "sharp" (the screen's own pixels, scaled by the
  // browser) or "crt" (drawn by the program as a VGA monitor showed it, at
  // the canvas's size on the screen in device pixels). From ?look=, else
  // the choice of the last visit; a choice is kept for the next one.
  const kLooks = ['sharp', 'crt'];
  const kLookKey = 'nux-look';
  function storedLook() {
    try {
      return localStorage.getItem(kLookKey);
    } catch (error) {
      return null;  // storage not allowed: the default
    }
  }
  function keepLook(value) {
    try {
      localStorage.setItem(kLookKey, value);
    } catch (error) {
      // storage not allowed: the choice lasts this visit
    }
  }
  // (After '?' or '#', as the page's other options.)
  const askedLook = new URLSearchParams(
    [location.search.slice(1), location.hash.slice(1)].filter((part) => part).join('&')).get('look');
  let look = kLooks.includes(askedLook) ? askedLook : storedLook() === 'crt' ? 'crt' : 'sharp';
  if (kLooks.includes(askedLook)) keepLook(askedLook);
  const lookControl = document.getElementById('look');
  function showLook() {
    if (lookControl) lookControl.setAttribute('aria-pressed', String(look === 'crt'));
  }
  if (lookControl) {
    lookControl.addEventListener('click', () => {
      look = look === 'crt' ? 'sharp' : 'crt';
      keepLook(look);
      share('look', look);  // "Copy link" gives the look as set
      showLook();
    });
  }
  showLook();
  // For the program: with the CRT look, the size to draw canvas `role` at,
  // packed as width * 65536 + height (at most 4096 each); 0 for sharp.
  function crtSize(role) {
    const entry = canvases[role];
    if (look !== 'crt' || !entry) return 0;
    const ratio = window.devicePixelRatio || 1;
    const width = Math.min(4096, Math.round(parseFloat(entry.canvas.style.width) * ratio));
    const height = Math.min(4096, Math.round(parseFloat(entry.canvas.style.height) * ratio));
    return width > 0 && height > 0 ? width * 65536 + height : 0;
  }

  // The CRT look drawn by the GPU (WebGL2) by the same integer arithmetic as
  // the program's own drawing, on a GPU of the machine: the program hands
  // over the tables of a size when it changes, and with each picture only its
  // screen and 256 colours. A first pass gives each colour its light at each
  // scanline phase, a second blooms each screen column's light of the three
  // scanlines around every output row, a third blends two columns per output
  // pixel, applies the mask and encodes the light. The program tries it once
  // with a test screen of its own (`expected`: its picture of it) and uses it
  // only when the pictures are alike.
  const kVertexShader = `#version 300 es
void main() {
  vec2 corner = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
  gl_Position = vec4(corner, 0.0, 1.0);
}`;
  const kLightShader = `#version 300 es
precision highp float;
precision highp int;
uniform highp usampler2D colours;
uniform highp usampler2D beam;
out uvec4 light;
uint lightOf(uint level, int row) {
  return texelFetch(beam, ivec2(int(level), row), 0).r;
}
void main() {
  int row = int(gl_FragCoord.y);
  uvec3 colour = texelFetch(colours, ivec2(int(gl_FragCoord.x), 0), 0).rgb;
  light = uvec4(lightOf(colour.r, row), lightOf(colour.g, row), lightOf(colour.b, row), 0u);
}`;
  const kBloomShader = `#version 300 es
precision highp float;
precision highp int;
uniform highp usampler2D screen;
uniform highp usampler2D light;
uniform int screenWidth;
uniform int rows;
uniform int height;
out uvec4 bloomed;
uvec3 beams(int column, int line, int phase) {
  uvec3 sum = uvec3(0u);
  if (column < 0 || column >= screenWidth) return sum;
  for (int j = 0; j < 3; ++j) {
    int scanline = line + j - 1;
    if (scanline < 0 || scanline >= 400) continue;
    uint index = texelFetch(screen, ivec2(column, scanline * rows / 400), 0).r;
    sum += texelFetch(light, ivec2(int(index), phase * 3 + j), 0).rgb;
  }
  return sum;
}
void main() {
  int column = int(gl_FragCoord.x);
  int t = int(gl_FragCoord.y) * 12800 / height;
  uvec3 own = beams(column, t / 32, t % 32);
  uvec3 spread = own;
  for (int k = 1; k <= 2; ++k)
    spread += beams(column - k, t / 32, t % 32) + beams(column + k, t / 32, t % 32);
  bloomed = uvec4(((own * 27u + spread) >> 5u) & 0xFFFFu, 0u);
}`;
  const kPictureShader = `#version 300 es
precision highp float;
precision highp int;
uniform highp usampler2D bloom;
uniform highp isampler2D columns;
uniform highp usampler2D encode;
uniform int screenWidth;
uniform int height;
out vec4 colour;
uvec3 at(int column, int y) {
  if (column < 0 || column >= screenWidth) return uvec3(0u);
  return texelFetch(bloom, ivec2(column, y), 0).rgb;
}
float level(uint light, bool on) {
  uvec2 levels = texelFetch(encode, ivec2(int(light & 255u), int(light >> 8u)), 0).rg;
  return float(on ? levels.r : levels.g);
}
void main() {
  int x = int(gl_FragCoord.x);
  int y = height - 1 - int(gl_FragCoord.y);
  ivec2 column = texelFetch(columns, ivec2(x, 0), 0).rg;
  uint weight = uint(column.y);
  uvec3 blend = ((at(column.x - 2, y) * (16u - weight) + at(column.x - 1, y) * weight) >> 4u) & 0xFFFFu;
  int stripe = x % 3;
  colour = vec4(level(blend.r, stripe == 0), level(blend.g, stripe == 1), level(blend.b, stripe == 2),
                255.0) / 255.0;
}`;
  function makeGpu() {
    const canvas = document.createElement('canvas');
    const gl = canvas.getContext('webgl2', {
      alpha: false, antialias: false, depth: false, stencil: false, premultipliedAlpha: false,
      preserveDrawingBuffer: true,
    });
    if (!gl || gl.getParameter(gl.MAX_TEXTURE_SIZE) < 4096) return null;
    // A GPU drawn in software by the browser costs the page more than the
    // program's own drawing (its picture is read back for every frame shown):
    // the program draws then.
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const renderer = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
    if (/swiftshader|llvmpipe|softpipe|software/i.test(renderer)) return null;
    const program = (fragment) => {
      const linked = gl.createProgram();
      for (const [type, source] of [[gl.VERTEX_SHADER, kVertexShader], [gl.FRAGMENT_SHADER, fragment]]) {
        const shader = gl.createShader(type);
        gl.shaderSource(shader, source);
        gl.compileShader(shader);
        gl.attachShader(linked, shader);
      }
      gl.linkProgram(linked);
      if (!gl.getProgramParameter(linked, gl.LINK_STATUS)) return null;
      const uniforms = {};
      for (let i = 0; i < gl.getProgramParameter(linked, gl.ACTIVE_UNIFORMS); ++i) {
        const name = gl.getActiveUniform(linked, i).name;
        uniforms[name] = gl.getUniformLocation(linked, name);
      }
      return { linked, uniforms };
    };
    const light = program(kLightShader);
    const bloom = program(kBloomShader);
    const picture = program(kPictureShader);
    if (!light || !bloom || !picture) return null;
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    gl.pixelStorei(gl.PACK_ALIGNMENT, 1);
    return { canvas, gl, light, bloom, picture, textures: {}, framebuffers: {}, size: '', shown: false,
             black: false };
  }
  // Texture `name` made anew, `width` x `height` of `internal`, with `data`
  // when given; and a framebuffer drawing into it for `target`.
  function storage(gpu, name, internal, width, height, format, type, data, target = false) {
    const { gl } = gpu;
    if (gpu.textures[name]) gl.deleteTexture(gpu.textures[name]);
    const made = gl.createTexture();
    gpu.textures[name] = made;
    gl.bindTexture(gl.TEXTURE_2D, made);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.texStorage2D(gl.TEXTURE_2D, 1, internal, width, height);
    if (data) gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, format, type, data);
    if (!target) return true;
    if (!gpu.framebuffers[name]) gpu.framebuffers[name] = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, gpu.framebuffers[name]);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, made, 0);
    return gl.checkFramebufferStatus(gl.FRAMEBUFFER) === gl.FRAMEBUFFER_COMPLETE;
  }
  // The textures of a size: the tables, and those the passes fill.
  function resize(gpu, f) {
    const { gl } = gpu;
    const tables = f.tables();
    gpu.canvas.width = f.width;
    gpu.canvas.height = f.height;
    storage(gpu, 'screen', gl.R8UI, f.screenWidth, f.rows);
    storage(gpu, 'colours', gl.RGB8UI, 256, 1);
    storage(gpu, 'beam', gl.R16UI, 256, 96, gl.RED_INTEGER, gl.UNSIGNED_SHORT, tables.beam);
    storage(gpu, 'columns', gl.RG32I, f.width, 1, gl.RG_INTEGER, gl.INT, tables.columns);
    storage(gpu, 'encode', gl.RG8UI, 256, tables.encodeRows, gl.RG_INTEGER, gl.UNSIGNED_BYTE,
            tables.encode);
    return storage(gpu, 'light', gl.RGBA16UI, 256, 96, null, null, null, true) &&
           storage(gpu, 'bloom', gl.RGBA16UI, f.screenWidth, f.height, null, null, null, true);
  }
  function drawCrt(gpu, f) {
    const { gl, textures } = gpu;
    const size = `${f.screenWidth}x${f.rows} at ${f.width}x${f.height}`;
    const resized = gpu.size !== size;
    if (resized) {
      gpu.size = '';
      if (!resize(gpu, f)) return false;
      gpu.size = size;
    }
    const fill = (name, width, height, format, data) => {
      gl.bindTexture(gl.TEXTURE_2D, textures[name]);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, format, gl.UNSIGNED_BYTE, data);
    };
    fill('screen', f.screenWidth, f.rows, gl.RED_INTEGER, f.screen);
    fill('colours', 256, 1, gl.RGB_INTEGER, f.colours);
    const pass = (program, target, width, height, units, values) => {
      gl.bindFramebuffer(gl.FRAMEBUFFER, target ? gpu.framebuffers[target] : null);
      gl.viewport(0, 0, width, height);
      gl.useProgram(program.linked);
      units.forEach((name, unit) => {
        gl.activeTexture(gl.TEXTURE0 + unit);
        gl.bindTexture(gl.TEXTURE_2D, textures[name]);
        gl.uniform1i(program.uniforms[name], unit);
      });
      for (const [name, value] of Object.entries(values)) gl.uniform1i(program.uniforms[name], value);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    };
    pass(gpu.light, 'light', 256, 96, ['colours', 'beam'], {});
    pass(gpu.bloom, 'bloom', f.screenWidth, f.height, ['screen', 'light'],
         { screenWidth: f.screenWidth, rows: f.rows, height: f.height });
    pass(gpu.picture, null, f.width, f.height, ['bloom', 'columns', 'encode'],
         { screenWidth: f.screenWidth, height: f.height });
    // Asked of the GPU's process, which waits for it: after the check and
    // a change of size, when whatever fails fails.
    return (!resized && !f.expected) || gl.getError() === gl.NO_ERROR;
  }
  // Whether the GPU's picture (rows bottom up) is `expected` (top down),
  // each channel within one level.
  function alike(gpu, f) {
    const { gl } = gpu;
    const picture = new Uint8Array(f.width * f.height * 4);
    gl.readPixels(0, 0, f.width, f.height, gl.RGBA, gl.UNSIGNED_BYTE, picture);
    const row = f.width * 4;
    for (let y = 0; y < f.height; ++y) {
      const got = (f.height - 1 - y) * row;
      for (let i = 0; i < row; ++i)
        if ((i & 3) !== 3 && Math.abs(picture[got + i] - f.expected[y * row + i]) > 1) return false;
    }
    return true;
  }
  function crtGpu(role, f) {
    const entry = canvases[role];
    if (!entry) return false;
    if (entry.gpu === undefined) entry.gpu = makeGpu();
    const gpu = entry.gpu;
    const drawn = gpu !== null && drawCrt(gpu, f);
    if (f.expected) {
      // For the tests: which drew the CRT look.
      entry.crtDrawnBy = drawn && alike(gpu, f) ? 'gpu' : 'cpu';
      return entry.crtDrawnBy === 'gpu';
    }
    if (!drawn) return false;
    if (entry.canvas.width !== f.width || entry.canvas.height !== f.height || !entry.context) {
      entry.canvas.width = f.width;
      entry.canvas.height = f.height;
      entry.image = null;
      entry.context = entry.canvas.getContext('2d', { alpha: false, desynchronized: true });
    }
    if (!entry.pending) entry.handedAt = performance.now();
    gpu.shown = true;
    gpu.black = f.black;
    entry.pending = true;
    entry.pictures += 1;
    requestFrame();
    if (entry.onPicture) entry.onPicture(entry);
    return true;
  }

  function setState(state) {
    document.body.dataset.state = state;
  }

  // A message on the page, for what the user must know (a program that
  // cannot start, an address it refuses, answers not kept).
  function say(text) {
    const message = document.getElementById('message');
    message.textContent = text;
    message.hidden = false;
  }

  // Starts a program module (the factory its script defines) with the given
  // arguments. `module` may carry members of the page's own (callbacks the
  // program calls); it becomes the program's Module, and its `exited`
  // promise resolves with the exit code. A program that cannot start (its
  // script not loaded, WebAssembly not allowed) says so on the page and ends
  // as exited:1.
  function start(factory, argumentsList, module) {
    setState('running');
    const defaults = {
      arguments: argumentsList,
      nuxShow: show,
      nuxCrtSize: crtSize,
      nuxCrtGpu: crtGpu,
      nuxPageTime: pageTime,
      nuxNextFrame: nextFrame,
      nuxRefused: (line) => say(`This address asks for what the program refuses: ${line}`),
      print: () => {},
      printErr: (line) => console.info(line),
    };
    for (const [name, value] of Object.entries(defaults)) if (!(name in module)) module[name] = value;
    let ended = false;
    function end(code) {
      if (ended) return;
      ended = true;
      drawAll();
      setState(`exited:${code}`);
      resolveExited(code);
      keepOffline();
    }
    let resolveExited;
    module.exited = new Promise((resolve) => { resolveExited = resolve; });
    module.onExit = end;
    function cannotStart(what) {
      const reason = String(what).replace(/^RuntimeError: /, '').replace(/ Build with .*$/s, '')
        .replace(/^Aborted\((.*)\)\.?$/s, '$1');
      say(`The program cannot start in this browser: ${reason}. It needs JavaScript and ` +
          'WebAssembly; a browser extension or a policy of the site may be blocking them.');
      end(1);
    }
    module.onAbort = cannotStart;
    if (earlyProgram && !('instantiateWasm' in module)) {
      module.instantiateWasm = (imports, receive) => {
        earlyProgram.then((compiled) => WebAssembly.instantiate(compiled, imports)
          .then((instance) => receive(instance, compiled)))
          .catch(cannotStart);
        return {};
      };
    }
    if (typeof factory !== 'function') {
      cannotStart('its script did not load');
      return module;
    }
    try {
      const ready = factory(module);
      if (ready && typeof ready.catch === 'function') ready.catch(cannotStart);
    } catch (error) {
      cannotStart(error);
    }
    return module;
  }

  function fullscreen(element) {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (element.requestFullscreen) element.requestFullscreen();
  }

  // The program module `name`: NAME.js, loaded by the page's own script tag,
  // fetches NAME.wasm when started; from disk (file://, where nothing can be
  // fetched) NAME-file.js, with its WebAssembly inside, is loaded in its
  // place. Then calls `then` with the module's factory, which the module
  // hands to its script tag (undefined when it did not load: the start then
  // says so).
  function load(name, then) {
    if (location.protocol !== 'file:') {
      then(program());
      return;
    }
    const script = document.createElement('script');
    script.src = `${name}-file.js`;
    const loaded = () => then(script.nuxProgram);
    script.addEventListener('load', loaded, { once: true });
    script.addEventListener('error', loaded, { once: true });
    document.body.append(script);
  }

  // A page's focus and keys: true when a key pressed at `target` belongs to
  // the element (a button or link takes Enter and Space; Tab moves on).
  function isControl(target) {
    return target instanceof Element && target.closest('button, a[href]') !== null;
  }

  // The site kept for a start with no network (offline.js), once the
  // program's first picture is drawn or it has ended: keeping the files
  // never competes with the start.
  function keepOffline() {
    if (window.NuxOffline) window.NuxOffline.keep();
  }

  // The page's options, after '?' or after '#' (a shared link: no server
  // sees what follows '#'), read alike; the first of a name counts.
  const address = [location.search.slice(1), location.hash.slice(1)].filter((part) => part).join('&');
  const options = address ? address.split('&') : [];
  const nameOf = (part) => (part.includes('=') ? part.slice(0, part.indexOf('=')) : part);

  // "Copy link": the page's address with the options of the run as set
  // after '#': those it was opened with, and those the page sets with
  // `share` (the frame a key ended the intro in). What cannot be copied
  // here is shown to copy by hand.
  function share(name, value) {
    const kept = options.filter((part) => nameOf(part) !== name);
    options.splice(0, options.length, ...kept, `${name}=${encodeURIComponent(value)}`);
  }
  function copyLink(button) {
    const link = new URL(location.href);
    link.search = '';
    link.hash = options.join('&');
    const copied = navigator.clipboard ? navigator.clipboard.writeText(link.href) : Promise.reject();
    copied.then(() => { button.textContent = 'Link copied'; },
                () => say(`The link to this run: ${link.href}`));
  }
  // A link to the same page with other options after '#' is a new run.
  window.addEventListener('hashchange', () => location.reload());
  const copyButton = document.getElementById('copy-link');
  if (copyButton) copyButton.addEventListener('click', () => copyLink(copyButton));

  // The address's flag `name` as the program's argument: `?name` is
  // `--name`, and `?name=value` is `--name=value`, which the program's
  // command-line reader refuses as it refuses it natively ("--name takes no
  // value"). Null when the address has no such flag.
  function flag(name) {
    for (const part of options) {
      const eq = part.indexOf('=');
      if (eq < 0 && part === name) return `--${name}`;
      if (eq >= 0 && part.slice(0, eq) === name) {
        let value = part.slice(eq + 1).replace(/\+/g, ' ');
        try {
          value = decodeURIComponent(value);
        } catch (error) {
          // not percent-encoded text: taken as it stands
        }
        return `--${name}=${value}`;
      }
    }
    return null;
  }

  // The program's arguments from the address, for the options its page
  // takes (pageOptions, which the program's module brings, in order): a
  // flag as flag() gives it, an option with a value as `--name value` when
  // the address has `name`. `own` takes the options the page passes
  // itself: own[name]() gives their arguments.
  function addressArguments(own = {}) {
    const params = new URLSearchParams(address);
    const list = [];
    for (const option of (program() || {}).pageOptions || []) {
      if (option.name in own) list.push(...own[option.name]());
      else if (option.value && params.has(option.name)) list.push(`--${option.name}`, params.get(option.name));
      else if (!option.value && flag(option.name)) list.push(flag(option.name));
    }
    return list;
  }

  window.NuxPage = {
    program,
    options,
    share,
    flag,
    addressArguments,
    register,
    start,
    load,
    say,
    isControl,
    fit: fitAll,
    pageTime,
    fullscreen,
    canvases,
    look: () => look,
  };
})();
