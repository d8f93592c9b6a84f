// The page around the game: settings, keys, gamepads, the canvas, the sound,
// the player's folder in the browser's storage, downloads. The machine and
// the game run in morvek.js/morvek.wasm; their web host (src/host/web.cpp)
// calls the functions of `morvek` below.
//
// Address parameters: ?replay=URL plays a recorded session back; for tests
// ?script=URL (keys from a script), &turbo=1 (the clock of the headless
// host), &capture=N,N (keep the canvas of those retraces), &audio=1 (keep
// the sound), &scale=N (the canvas 320N x 240N), &frames=N, &seed=N.
'use strict';

const params = new URLSearchParams(location.search);
const canvas = document.getElementById('screen');
const statusLine = document.getElementById('status');
const SAVE = '/save';
const SETTINGS = SAVE + '/page-settings.json';
const RECORDING = '/tmp/morvek-session.txt';

// The sound cards as the machine's BLASTER and ULTRASND settings give them.
const CARDS = {
  sb16: {env: {BLASTER: 'A220 I5 D1 H5 T6'}, options: []},
  sb8: {env: {BLASTER: 'A220 I5 D1 T3', MORVEK_SB_VERSION: '3.02'}, options: []},
  gus: {env: {ULTRASND: '240,1,1,5,5'}, options: []},
  none: {env: {}, options: ['/nosound']},
};
const DEFAULTS = {card: 'sb16', gore: false, horde: ''};

let lastNotice = '';  // the program's latest line on standard error

function say(text) {
  statusLine.textContent = text;
}

// ------------------------------------------------------------ settings
let settings = Object.assign({}, DEFAULTS);

function readSettings(FS) {
  try {
    const saved = JSON.parse(FS.readFile(SETTINGS, {encoding: 'utf8'}));
    for (const k of Object.keys(DEFAULTS)) if (typeof saved[k] === typeof DEFAULTS[k]) settings[k] = saved[k];
    if (!CARDS[settings.card]) settings.card = DEFAULTS.card;
  } catch (e) {
    // none yet, or unreadable: the defaults
  }
}

// As the game keeps its table: a new file, renamed over the old, then
// handed to the browser's storage.
function writeSettings() {
  const FS = Module.FS;
  const fresh = SETTINGS + '.new';
  FS.writeFile(fresh, JSON.stringify(settings));
  FS.rename(fresh, SETTINGS);
  return morvek.store();
}

function gameOptions() {
  const options = CARDS[settings.card].options.slice();
  if (settings.gore) options.push('/aaargh');
  const horde = parseInt(settings.horde, 10);
  if (horde > 0) options.push('/d', String(horde));
  return options;
}

function showSettings() {
  document.getElementById('card').value = settings.card;
  document.getElementById('gore').checked = settings.gore;
  document.getElementById('horde').value = settings.horde;
}

function settingsChanged() {
  const horde = document.getElementById('horde').value.trim();
  if (horde !== '' && !(parseInt(horde, 10) >= 1 && String(parseInt(horde, 10)) === horde)) {
    say('The horde size is a whole number of 1 or more, or empty for the title\'s slider.');
    return;
  }
  settings = {card: document.getElementById('card').value, gore: document.getElementById('gore').checked, horde};
  // The machine takes its card and the game its options when it starts.
  writeSettings().then(() => location.reload());
}

// ------------------------------------------------------------ input
let input = [];
const pads = [];  // the last state seen of each gamepad
let audioStarted = false;

function startAudio() {
  if (audioStarted || !sound.context) return;
  audioStarted = true;
  sound.context.resume();
}

function inSettings(e) {
  return e.target && (e.target.tagName === 'INPUT' || e.target.tagName === 'SELECT' || e.target.tagName === 'BUTTON');
}

function onKey(e) {
  if (inSettings(e)) return;
  startAudio();
  const down = e.type === 'keydown';
  // The page's own keys, inside the key's event as browsers want.
  if (e.code === 'F11' || e.code === 'F12') {
    e.preventDefault();
    if (down && !e.repeat) e.code === 'F11' ? toggleFullscreen() : saveScreenshot();
    return;
  }
  if (e.ctrlKey && (e.code === 'KeyR' || e.code === 'KeyW')) return;  // the browser's own
  // Arrows, Space, Tab, Backspace and the F keys would scroll or leave.
  e.preventDefault();
  // What the key types in the player's layout goes along (none with Ctrl).
  const typed = e.key.length === 1 && !e.ctrlKey && !e.metaKey ? ' ' + e.key : '';
  input.push((down ? (e.repeat ? 'r ' : 'd ') : 'u ') + e.code + typed);
}

function pollPads() {
  const list = navigator.getGamepads ? navigator.getGamepads() : [];
  for (let i = 0; i < 4; ++i) {
    const pad = list[i];
    const last = pads[i];
    if (!pad || !pad.connected || pad.mapping !== 'standard') {
      if (last) input.push('gone ' + i);
      pads[i] = null;
      continue;
    }
    const now = {buttons: pad.buttons.map((b) => (b.pressed ? 1 : 0)), axes: [pad.axes[0], pad.axes[1]],
                 trigger: pad.buttons[7] ? pad.buttons[7].value : 0};
    for (const b of [0, 1, 8, 9, 12, 13, 14, 15]) {
      if (now.buttons[b] !== (last ? last.buttons[b] : 0)) input.push(`b ${i} ${b} ${now.buttons[b]}`);
      if (now.buttons[b]) startAudio();
    }
    for (const a of [0, 1]) {
      if (Math.abs(now.axes[a] - (last ? last.axes[a] : 0)) > 0.02) input.push(`a ${i} ${a} ${now.axes[a]}`);
    }
    if (Math.abs(now.trigger - (last ? last.trigger : 0)) > 0.02) input.push(`a ${i} 7 ${now.trigger}`);
    pads[i] = now;
  }
}

// ------------------------------------------------------------ sound
const sound = {context: null, node: null, pending: [], capture: params.get('audio') === '1' ? [] : null,
               underruns: 0, played: 0, queued: 0};

function openSound() {
  const Context = window.AudioContext || window.webkitAudioContext;
  if (!Context) return;
  try {
    sound.context = new Context({sampleRate: 44100, latencyHint: 'interactive'});
  } catch (e) {
    sound.context = new Context();
  }
  sound.context.audioWorklet.addModule('audio-worklet.js').then(() => {
    sound.node = new AudioWorkletNode(sound.context, 'morvek-output', {numberOfInputs: 0, outputChannelCount: [2]});
    sound.node.port.onmessage = (e) => Object.assign(sound, e.data);
    sound.node.connect(sound.context.destination);
  }).catch((e) => say('No sound: ' + e));
}

function passSoundOn() {
  if (!sound.node || !sound.pending.length) {
    if (sound.pending.length > 64) sound.pending.splice(0, sound.pending.length - 64);
    return;
  }
  let frames = 0;
  for (const c of sound.pending) frames += c.length;
  const all = new Int16Array(frames);
  let at = 0;
  for (const c of sound.pending) {
    all.set(c, at);
    at += c.length;
  }
  sound.pending = [];
  sound.node.port.postMessage({frames: all}, [all.buffer]);
}

// ------------------------------------------------------------ the picture
const context2d = canvas.getContext('2d', {alpha: false});
let image = null;

function fitScale() {
  const asked = parseInt(params.get('scale'), 10);
  if (asked >= 1) return Math.min(asked, 16);
  const room = document.fullscreenElement ? window.innerHeight : window.innerHeight - 90;
  return Math.max(1, Math.min(Math.floor(window.innerWidth / 320), Math.floor(room / 240)));
}

function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else {
    document.getElementById('stage').requestFullscreen().catch(() => say('No full screen here.'));
  }
}

function download(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

function stamp() {
  return new Date().toISOString().replace(/[:T]/g, '-').replace(/\..*/, '');
}

function saveScreenshot() {
  canvas.toBlob((blob) => {
    download(blob, `morvek-${stamp()}.png`);
    say('Screenshot saved as a download.');
  }, 'image/png');
}

function downloadSession() {
  try {
    const text = Module.FS.readFile(RECORDING);
    download(new Blob([text], {type: 'text/plain'}), `morvek-session-${stamp()}.txt`);
  } catch (e) {
    say('Nothing recorded yet.');
  }
}

// ------------------------------------------------------------ the web host's calls
let frameStart = 0;
const perf = {frames: 0, busyMs: 0, maxBusyMs: 0, firstMs: 0, lastMs: 0};

// The page's turn: everything that waits for the browser.
function pageTurn() {
  pollPads();
  passSoundOn();
}

const morvek = {
  retrace: 0,  // the machine's latest retrace
  captures: {},
  exitCode: null,
  stores: 0,

  waitFrame() {
    const busy = performance.now() - frameStart;
    perf.busyMs += busy;
    perf.maxBusyMs = Math.max(perf.maxBusyMs, busy);
    pageTurn();
    return new Promise((resolve) => requestAnimationFrame((t) => {
      frameStart = performance.now();
      if (!perf.frames++) perf.firstMs = t;
      perf.lastMs = t;
      perf.retrace = morvek.retrace;
      resolve();
    }));
  },
  yieldTurn() {
    pageTurn();
    return new Promise((resolve) => setTimeout(resolve, 0));
  },
  takeInput() {
    if (!input.length) return null;
    const text = input.join('\n');
    input = [];
    return text;
  },
  canvasScale() {
    return fitScale();
  },
  draw(bytes, width, height) {
    if (canvas.width !== width || canvas.height !== height || !image) {
      canvas.width = width;
      canvas.height = height;
      image = context2d.createImageData(width, height);
    }
    image.data.set(bytes);
    context2d.putImageData(image, 0, 0);
  },
  // The canvas at a retrace, for a test: the 320x200 frame read back from
  // it at one pixel of each game pixel (a canvas of 320N x 240N with N a
  // multiple of 5 shows each game row exactly 6N/5 times), as base64 RGB.
  capture(retrace) {
    const w = canvas.width, h = canvas.height, n = w / 320;
    const data = context2d.getImageData(0, 0, w, h).data;
    const rgb = new Uint8Array(320 * 200 * 3);
    for (let y = 0; y < 200; ++y) {
      const row = Math.floor((y * h) / 200);
      for (let x = 0; x < 320; ++x) {
        const at = (row * w + x * n) * 4;
        rgb.set(data.subarray(at, at + 3), (y * 320 + x) * 3);
      }
    }
    let text = '';
    for (let i = 0; i < rgb.length; i += 0x8000) text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
    this.captures[retrace] = btoa(text);
  },
  audioRate() {
    return sound.context ? sound.context.sampleRate : 44100;
  },
  audioPut(frames) {
    const copy = new Int16Array(frames);
    sound.pending.push(copy);
    if (sound.capture) sound.capture.push(copy);
  },
  audioUnderruns() {
    return sound.underruns;
  },
  audioHold(on) {
    if (sound.node) sound.node.port.postMessage({hold: on});
  },
  ended(code) {
    if (this.exitCode !== null) return;
    this.exitCode = code;
    this.store();
    say(code === 0 ? 'The game has ended. Reload the page to play again.'
                   : `The game stopped (status ${code})${lastNotice ? ': ' + lastNotice : '.'}`);
  },

  // ---- for the page and the tests
  // Hands the player's folder to the browser's storage.
  store() {
    return new Promise((resolve) => Module.FS.syncfs(false, (err) => {
      if (err) say('Could not keep the high scores in this browser: ' + err);
      this.stores++;
      resolve(!err);
    }));
  },
  perf() {
    return Object.assign({meanBusyMs: perf.frames ? perf.busyMs / perf.frames : 0,
                          meanFrameMs: perf.frames > 1 ? (perf.lastMs - perf.firstMs) / (perf.frames - 1) : 0}, perf);
  },
  soundStats() {
    return {rate: this.audioRate(), state: sound.context ? sound.context.state : 'none', underruns: sound.underruns,
            played: sound.played, queued: sound.queued, adjusted: sound.adjusted};
  },
  // The sound kept with &audio=1, as base64 of 16-bit little-endian frames.
  capturedSound() {
    let text = '';
    for (const c of sound.capture || []) {
      const bytes = new Uint8Array(c.buffer, c.byteOffset, c.byteLength);
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  },
};

// ------------------------------------------------------------ start
// The file of ?replay= or ?script= in the page's file system, under the
// last part of its address, so that the program's messages name it.
function keysPath(url) {
  const name = decodeURIComponent(url.split(/[?#]/)[0].split('/').pop() || '').replace(/[^A-Za-z0-9._-]/g, '_');
  return '/tmp/' + (name && name !== '.' && name !== '..' ? name : 'keys.txt');
}

function fetchInto(url, path) {
  Module.addRunDependency(path);
  fetch(url).then((r) => {
    if (!r.ok) throw new Error(`${r.status} ${r.statusText}`);
    return r.text();
  }).then((text) => {
    Module.FS.writeFile(path, text);
    Module.removeRunDependency(path);
  }).catch((e) => {
    say(`Cannot load ${url}: ${e.message}`);
    console.error(`morvek: cannot load ${url}: ${e.message}`);
  });
}

function pageArguments() {
  const args = [];
  if (params.get('replay')) args.push('--replay', keysPath(params.get('replay')));
  else if (params.get('script')) args.push('--script', keysPath(params.get('script')));
  if (params.get('turbo') === '1') args.push('--turbo');
  for (const name of ['capture', 'frames', 'seed']) if (params.get(name)) args.push('--' + name, params.get(name));
  // A replay brings its own options; a script its own or none.
  if (!params.get('replay') && !params.get('script')) args.push(...gameOptions());
  return args;
}

var Module = {
  canvas,
  print: (text) => console.log(text),
  printErr: (text) => {
    console.log(text);
    if (text.startsWith('morvek: ')) say(lastNotice = text.slice(8));
  },
  preRun: [() => {
    const FS = Module.FS;
    FS.mkdir(SAVE);
    FS.mount(FS.filesystems.IDBFS, {}, SAVE);
    Module.addRunDependency('storage');
    FS.syncfs(true, (err) => {
      if (err) say('This browser keeps no high scores here: ' + err);
      readSettings(FS);
      showSettings();
      if (!params.get('replay') && !params.get('script')) {
        for (const [name, value] of Object.entries(CARDS[settings.card].env)) Module.ENV[name] = value;
      }
      Module.removeRunDependency('storage');
    });
    // The game's own steps for storing its table (a new file, fsync,
    // rename, fsync of the folder) hand it to IndexedDB: Emscripten's fsync
    // on this mount is a syncfs. The page stores again when it is hidden.
    if (params.get('replay')) fetchInto(params.get('replay'), keysPath(params.get('replay')));
    else if (params.get('script')) fetchInto(params.get('script'), keysPath(params.get('script')));
  }],
  onRuntimeInitialized: () => {
    say('Click or press a key for sound. Arrows walk and turn, Ctrl swings, Enter starts, P pauses.');
    frameStart = performance.now();
    Module.callMain(pageArguments());
  },
  onExit: (code) => morvek.ended(code),
  onAbort: (what) => {
    console.error('morvek: the program stopped: ' + what);
    say('The program stopped: ' + what);
  },
};
Module.morvek = morvek;
window.morvek = morvek;

// A failure inside the program after one of its waits surfaces here.
window.addEventListener('unhandledrejection', (e) => {
  console.error('morvek: the program stopped: ' + (e.reason && e.reason.stack || e.reason));
  say('The program stopped: ' + e.reason);
});

openSound();
for (const type of ['keydown', 'keyup']) window.addEventListener(type, onKey);
window.addEventListener('blur', () => input.push('blur'));
window.addEventListener('mousedown', startAudio);
window.addEventListener('touchstart', startAudio);
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'hidden' && Module.FS) morvek.store();
});
window.addEventListener('pagehide', () => Module.FS && morvek.store());
document.getElementById('card').addEventListener('change', settingsChanged);
document.getElementById('gore').addEventListener('change', settingsChanged);
document.getElementById('horde').addEventListener('change', settingsChanged);
document.getElementById('shot').addEventListener('click', saveScreenshot);
document.getElementById('session').addEventListener('click', downloadSession);
document.getElementById('full').addEventListener('click', toggleFullscreen);
