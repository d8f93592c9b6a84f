// The page in a real browser: Debian's chromium, headless, driven through
// puppeteer-core. Each check compares the page with the headless host of the
// native build (build/morvek) on the same input:
//   - the page loads with no console error, and the title on the canvas is
//     the headless host's frame of the same retrace, pixel for pixel;
//   - a script plays a level to the high score table: the canvas at chosen
//     retraces equals the headless run's PNGs, the sound the page's output
//     stage produced equals the headless WAV, the audio context runs;
//   - the table the game stored survives a reload of the page;
//   - a session recorded by the window host replays to the same frames.
// With --measure it instead plays the title and OVERKILL in real time and
// prints the page's frame times and the sound's underruns.
//
//   node run.js --site DIR --morvek BIN --data DIR --out DIR [--measure] [--only TEXT]
'use strict';

const {spawn, spawnSync} = require('child_process');
const fs = require('fs');
const net = require('net');
const path = require('path');
const zlib = require('zlib');
const puppeteer = require('puppeteer-core');

const args = {};
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  if (a === '--measure') args.measure = true;
  else if (a === '--only') args.only = process.argv[++i];  // checks whose name holds this text
  else args[a.replace(/^--/, '')] = process.argv[++i];
}
for (const need of ['site', 'morvek', 'data', 'out']) {
  if (!args[need]) {
    console.error(`usage: node run.js --site DIR --morvek BIN --data DIR --out DIR [--measure] (--${need} missing)`);
    process.exit(2);
  }
}
const here = __dirname;
const golden = path.join(here, '..', 'golden');
const out = path.resolve(args.out);
fs.rmSync(out, {recursive: true, force: true});
fs.mkdirSync(out, {recursive: true});

// ------------------------------------------------------------ references
// The environment of every native run: no sound card setting of the caller's.
function cleanEnv(extra) {
  const env = Object.assign({}, process.env, extra);
  for (const name of ['BLASTER', 'ULTRASND', 'MORVEK_SB_VERSION', 'MORVEK_GUS_MEMORY']) delete env[name];
  return env;
}

function runMorvek(name, options, extraEnv, wrapper) {
  const dir = path.join(out, name);
  fs.mkdirSync(path.join(dir, 'save'), {recursive: true});
  const argv = [...(wrapper || []), path.resolve(args.morvek), '--data', path.resolve(args.data), '--save',
                path.join(dir, 'save'), ...options];
  const r = spawnSync(argv[0], argv.slice(1), {env: cleanEnv(extraEnv), encoding: 'utf8', timeout: 300000});
  if (r.status !== 0) throw new Error(`${argv.join(' ')}: status ${r.status}\n${r.stderr}`);
  return dir;
}

function decodePng(file) {
  const buf = fs.readFileSync(file);
  let at = 8, width = 0, height = 0;
  const idat = [];
  while (at < buf.length) {
    const len = buf.readUInt32BE(at);
    const type = buf.toString('latin1', at + 4, at + 8);
    const body = buf.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 2 || body[12] !== 0) throw new Error(`${file}: not 8-bit RGB`);
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    at += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * 3;
  const rgb = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= 3 ? rgb[y * stride + x - 3] : 0;
      const b = y > 0 ? rgb[(y - 1) * stride + x] : 0;
      const c = x >= 3 && y > 0 ? rgb[(y - 1) * stride + x - 3] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predict = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      rgb[y * stride + x] = (line[x] + predict) & 0xFF;
    }
  }
  return rgb;
}

function wavFrames(file) {
  const buf = fs.readFileSync(file);
  return buf.subarray(44);  // host/audio_out.h: a 44-byte header, 16-bit stereo
}

// ------------------------------------------------------------ the site
// The site and the test's files side by side, served as the player's
// browser would get them.
function makeRoot() {
  const root = path.join(out, 'www');
  fs.mkdirSync(root);
  for (const f of fs.readdirSync(args.site)) fs.symlinkSync(path.resolve(args.site, f), path.join(root, f));
  return root;
}

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const port = s.address().port;
      s.close(() => resolve(port));
    });
  });
}

async function serve(root) {
  const port = await freePort();
  const server = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', root],
                       {stdio: 'ignore'});
  for (let i = 0; i < 100; ++i) {
    const up = await new Promise((resolve) => {
      const c = net.connect(port, '127.0.0.1', () => { c.end(); resolve(true); });
      c.on('error', () => resolve(false));
    });
    if (up) return {server, base: `http://127.0.0.1:${port}/`};
    await new Promise((r) => setTimeout(r, 100));
  }
  server.kill();
  throw new Error('the web server did not come up');
}

// ------------------------------------------------------------ the browser
let browser;
const problems = [];

async function openPage(url, name) {
  const page = await browser.newPage();
  page.problems = [];
  page.on('console', (m) => {
    if (m.type() === 'error') page.problems.push(`console error: ${m.text()}`);
  });
  page.on('pageerror', (e) => page.problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => page.problems.push(`request failed: ${r.url()}`));
  page.testName = name;
  await page.goto(url, {waitUntil: 'load'});
  return page;
}

async function waitFor(page, fn, arg, seconds, what) {
  try {
    await page.waitForFunction(fn, {timeout: seconds * 1000, polling: 200}, arg);
  } catch (e) {
    const status = await page.$eval('#status', (s) => s.textContent).catch(() => '?');
    throw new Error(`${what} did not happen within ${seconds} s (page says: ${status}; ${page.problems.join('; ')})`);
  }
}

async function captures(page) {
  return page.evaluate(() => window.morvek.captures);
}

function compareFrames(name, got, dir) {
  let frames = 0;
  for (const [retrace, b64] of Object.entries(got)) {
    const png = path.join(dir, 'png', `frame_${String(retrace).padStart(6, '0')}.png`);
    const want = decodePng(png);
    const have = Buffer.from(b64, 'base64');
    if (!have.equals(want)) {
      let differ = 0;
      for (let i = 0; i < want.length; i += 3) if (want.compare(have, i, i + 3, i, i + 3) !== 0) differ++;
      const ppm = path.join(out, `${name}_page_${retrace}.ppm`);
      fs.writeFileSync(ppm, Buffer.concat([Buffer.from('P6\n320 200\n255\n'), have]));
      throw new Error(`retrace ${retrace}: ${differ} of 64000 pixels differ from ${png} (the page's: ${ppm})`);
    }
    frames++;
  }
  return frames;
}

// The share of the canvas's pixels that are not black: what a player sees.
async function litShare(page) {
  return page.evaluate(() => {
    const c = document.querySelector('canvas');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let lit = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] | d[i + 1] | d[i + 2]) lit++;
    return lit / (d.length / 4);
  });
}

function checkClean(page) {
  if (page.problems.length) throw new Error(page.problems.join('\n'));
}

// ------------------------------------------------------------ the checks
const checks = [];
function check(name, fn) {
  checks.push({name, fn});
}

check('the sound worklet follows a device half a percent fast or slow without running dry or growing', async () => {
  require('./worklet.js').check();
});

let base;
const TITLE_RETRACE = 200;
const LEVEL_CAPTURES = [300, 600, 900, 1200, 1500, 1800];

check('the page loads without errors and shows the title as the headless host does', async () => {
  const ref = runMorvek('title', ['--headless', '--frames', String(TITLE_RETRACE), '--png', path.join(out, 'title', 'png'),
                                  '--png-every', String(TITLE_RETRACE), '--wav', path.join(out, 'title', 'title.wav')]);
  // In real time, as a player's page runs.
  const page = await openPage(`${base}index.html?scale=5&audio=1&capture=${TITLE_RETRACE}`, 'title');
  await waitFor(page, (r) => window.morvek && window.morvek.captures[r], TITLE_RETRACE, 60, 'the title');
  const got = await captures(page);
  compareFrames('title', got, ref);
  const colours = new Set();
  const rgb = Buffer.from(got[TITLE_RETRACE], 'base64');
  for (let i = 0; i < rgb.length; i += 3) colours.add(rgb.readUIntBE(i, 3));
  if (colours.size < 16) throw new Error(`the title has only ${colours.size} colours: no picture`);
  const sound = await page.evaluate(() => window.morvek.soundStats());
  if (sound.state !== 'running') throw new Error(`the audio context is ${sound.state}`);
  // The title's music as the output stage handed it to the page, and as it
  // went into the headless WAV; the WAV's last frames are cut at its end.
  const have = Buffer.from(await page.evaluate(() => window.morvek.capturedSound()), 'base64');
  const want = wavFrames(path.join(ref, 'title.wav'));
  const n = Math.min(have.length, want.length) - 64 * 4;
  if (n < want.length * 0.9 || !have.subarray(0, n).equals(want.subarray(0, n)))
    throw new Error(`the page's sound in real time (${have.length} bytes) is not the headless WAV's (${want.length})`);
  checkClean(page);
  await page.close();
});

let levelTable;
check('a script plays a level to the table: the frames and the sound are the headless run\'s', async () => {
  const script = path.join(golden, 'cycle_victory.script');
  const ref = runMorvek('level', ['--headless', '--script', script, '--png', path.join(out, 'level', 'png'),
                                  '--png-every', '300', '--wav', path.join(out, 'level', 'level.wav')]);
  fs.copyFileSync(script, path.join(out, 'www', 'level.script'));
  const page = await openPage(`${base}index.html?script=level.script&turbo=1&audio=1&scale=5` +
                              `&capture=${LEVEL_CAPTURES.join(',')}`, 'level');
  await waitFor(page, () => window.morvek && window.morvek.exitCode !== null, null, 240, 'the end of the game');
  const code = await page.evaluate(() => window.morvek.exitCode);
  if (code !== 0) throw new Error(`the game ended with status ${code}`);
  const got = await captures(page);
  if (Object.keys(got).length !== LEVEL_CAPTURES.length)
    throw new Error(`captured retraces ${Object.keys(got)} of ${LEVEL_CAPTURES}`);
  compareFrames('level', got, ref);
  // The sound from the page's output stage, and the headless WAV.
  const have = Buffer.from(await page.evaluate(() => window.morvek.capturedSound()), 'base64');
  const want = wavFrames(path.join(ref, 'level.wav'));
  if (have.length < want.length * 0.95) throw new Error(`the page made ${have.length} bytes of sound, the WAV has ${want.length}`);
  const n = Math.min(have.length, want.length);
  if (!have.subarray(0, n).equals(want.subarray(0, n))) {
    let first = 0;
    while (have[first] === want[first]) first++;
    throw new Error(`the sound differs from the headless WAV from frame ${first >> 2} on`);
  }
  let loud = 0;
  for (let i = 0; i < n; i += 2) loud = Math.max(loud, Math.abs(have.readInt16LE(i)));
  if (loud < 1000) throw new Error(`the sound is silent (peak ${loud})`);
  // The table the game stored, as the headless run stored it.
  levelTable = fs.readFileSync(path.join(ref, 'save', 'morvek.hgh'));
  const table = Buffer.from(await page.evaluate(() => btoa(String.fromCharCode(...Module.FS.readFile('/save/morvek.hgh')))), 'base64');
  if (!table.equals(levelTable)) throw new Error('the page\'s morvek.hgh differs from the headless run\'s');
  checkClean(page);
  await page.close();
});

// The page's other sound cards, as the page's settings give them (web/page.js).
const CARDS = [
  ['the 8-bit Sound Blaster', ['env BLASTER A220 I5 D1 T3', 'env MORVEK_SB_VERSION 3.02']],
  ['the UltraSound', ['env ULTRASND 240,1,1,5,5']],
];
check('each sound card plays in the page to the headless host\'s samples', async () => {
  for (const [card, env] of CARDS) {
    const name = card.replace(/\W+/g, '_');
    // The title's music, then a level started with its sound effects.
    const script = [...env, 'at 200', 'press enter', 'at 700', 'press ctrl', 'at 900', 'end'].join('\n') + '\n';
    fs.writeFileSync(path.join(out, 'www', `${name}.script`), script);
    const ref = runMorvek(name, ['--headless', '--script', path.join(out, 'www', `${name}.script`),
                                 '--wav', path.join(out, name, 'out.wav'), '--png', path.join(out, name, 'png'),
                                 '--png-every', '900']);
    const page = await openPage(`${base}index.html?script=${name}.script&turbo=1&audio=1&scale=5&capture=900`, name);
    await waitFor(page, () => window.morvek && window.morvek.exitCode !== null, null, 120, `the end of ${card}'s run`);
    compareFrames(name, await captures(page), ref);
    const have = Buffer.from(await page.evaluate(() => window.morvek.capturedSound()), 'base64');
    const want = wavFrames(path.join(ref, 'out.wav'));
    const n = Math.min(have.length, want.length);
    if (n < want.length * 0.95 || !have.subarray(0, n).equals(want.subarray(0, n))) {
      let first = 0;
      while (first < n && have[first] === want[first]) first++;
      fs.writeFileSync(path.join(out, `${name}_page.raw`), have);
      throw new Error(`${card}: the page's ${have.length} bytes of sound are not the WAV's ${want.length} ` +
                      `(from frame ${first >> 2} on; the page's: ${name}_page.raw)`);
    }
    let loud = 0;
    for (let i = 0; i < n; i += 2) loud = Math.max(loud, Math.abs(have.readInt16LE(i)));
    if (loud < 1000) throw new Error(`${card}: the sound is silent (peak ${loud})`);
    checkClean(page);
    await page.close();
  }
});

check('the high score table survives a reload of the page', async () => {
  if (!levelTable) throw new Error('the level check made no table');
  const page = await openPage(`${base}index.html`, 'reload');
  await waitFor(page, () => window.morvek && window.morvek.perf().frames > 5, null, 60, 'the game\'s start');
  const table = await page.evaluate(() => {
    try {
      return btoa(String.fromCharCode(...Module.FS.readFile('/save/morvek.hgh')));
    } catch (e) {
      return '';
    }
  });
  if (!table) throw new Error('after the reload there is no /save/morvek.hgh');
  if (!Buffer.from(table, 'base64').equals(levelTable)) throw new Error('after the reload the table differs');
  checkClean(page);
  await page.close();
});

check('the page\'s keys reach the machine as the window\'s scan codes, and the page does not scroll', async () => {
  const page = await openPage(`${base}index.html`, 'keys');
  await waitFor(page, () => window.morvek && window.morvek.perf().frames > 30, null, 60, 'the game\'s start');
  // Listened to after the page's own handler: was the browser's action kept off?
  await page.evaluate(() => {
    window.kept = [];
    window.addEventListener('keydown', (e) => window.kept.push(`${e.code} ${e.defaultPrevented}`));
  });
  const keys = [['ArrowLeft', 'left'], ['Space', 'space'], ['Numpad4', 'kp4'], ['ControlLeft', 'ctrl'],
                ['ArrowDown', 'down'], ['Tab', 'tab']];
  for (const [key] of keys) {
    await page.keyboard.down(key);
    await new Promise((r) => setTimeout(r, 60));
    await page.keyboard.up(key);
    await new Promise((r) => setTimeout(r, 60));
  }
  // A player's own layout: the key at Q types "a" (as on a French
  // keyboard), the key at 1 types "!"; the machine gets the US keys that type
  // those, as from the window.
  await page.evaluate(() => {
    for (const [code, key] of [['KeyQ', 'a'], ['Digit1', '!']]) {
      window.dispatchEvent(new KeyboardEvent('keydown', {code, key, cancelable: true}));
      window.dispatchEvent(new KeyboardEvent('keyup', {code, key, cancelable: true}));
    }
  });
  await new Promise((r) => setTimeout(r, 300));
  const {recording, kept, scrolled} = await page.evaluate(() => ({
    recording: Module.FS.readFile('/tmp/morvek-session.txt', {encoding: 'utf8'}),
    kept: window.kept,
    scrolled: window.scrollY + document.scrollingElement.scrollTop,
  }));
  const lines = recording.split('\n').filter((l) => /^(down|up) /.test(l));
  const want = [...keys.flatMap(([, name]) => [`down ${name}`, `up ${name}`]), 'down a', 'up a', 'down shift',
                'down 1', 'up 1', 'up shift'];
  if (lines.join(',') !== want.join(','))
    throw new Error(`the machine got ${lines.join(', ')}; the keys were ${want.join(', ')}`);
  const notPrevented = kept.filter((k) => !k.endsWith(' true'));
  if (notPrevented.length) throw new Error(`the browser's own action went ahead for ${notPrevented.join(', ')}`);
  if (scrolled) throw new Error(`the page scrolled by ${scrolled}`);
  checkClean(page);
  await page.close();
});

check('the canvas shows the title in real time; P stops the machine and starts it again', async () => {
  const page = await openPage(`${base}index.html`, 'pause');
  await waitFor(page, () => window.morvek && window.morvek.retrace > 200, null, 60, 'the title');
  // No frame is captured here: what is on the canvas is what the animation
  // frames chose to show.
  const lit = await litShare(page);
  if (lit < 0.5) throw new Error(`the canvas shows the title on only ${(lit * 100).toFixed(1)} % of its pixels`);
  const retrace = () => page.evaluate(() => window.morvek.retrace);
  const wait = (ms) => new Promise((r) => setTimeout(r, ms));
  await page.keyboard.press('KeyP');
  await wait(200);
  const stopped = await retrace();
  await wait(700);
  const still = await retrace();
  await page.keyboard.press('KeyP');
  await wait(700);
  const going = await retrace();
  if (still !== stopped) throw new Error(`paused, the machine went from retrace ${stopped} to ${still}`);
  if (going < still + 20) throw new Error(`after the second P the machine went only from ${still} to ${going}`);
  const recording = await page.evaluate(() => Module.FS.readFile('/tmp/morvek-session.txt', {encoding: 'utf8'}));
  if (/^(down|up) p$/m.test(recording)) throw new Error('the pause key reached the machine');
  checkClean(page);
  await page.close();
});

check('a gamepad in the browser\'s standard mapping presses the keys it presses in the window', async () => {
  const page = await openPage(`${base}index.html`, 'gamepad');
  // On the title (while the game starts up, the pad would type a name).
  await waitFor(page, () => window.morvek && window.morvek.retrace > 200, null, 60, 'the title');
  // A pad as the Gamepad API shows one, moved by the test.
  await page.evaluate(() => {
    const pad = {connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
                 buttons: Array.from({length: 17}, () => ({pressed: false, value: 0}))};
    window.testPad = pad;
    navigator.getGamepads = () => [pad, null, null, null];
  });
  const step = (fn) => page.evaluate(fn).then(() => new Promise((r) => setTimeout(r, 150)));
  await step(() => { window.testPad.buttons[12] = {pressed: true, value: 1}; });
  await step(() => { window.testPad.buttons[12] = {pressed: false, value: 0}; });
  await step(() => { window.testPad.buttons[0] = {pressed: true, value: 1}; });
  await step(() => { window.testPad.buttons[0] = {pressed: false, value: 0}; });
  await step(() => { window.testPad.axes[0] = 1; });
  await step(() => { window.testPad.axes[0] = 0; });
  await step(() => { window.testPad.buttons[7] = {pressed: true, value: 1}; });
  await step(() => { window.testPad.buttons[7] = {pressed: false, value: 0}; });
  const recording = await page.evaluate(() => Module.FS.readFile('/tmp/morvek-session.txt', {encoding: 'utf8'}));
  const lines = recording.split('\n').filter((l) => /^(down|up) /.test(l));
  const want = ['down up', 'up up', 'down enter', 'up enter', 'down right', 'up right', 'down ctrl', 'up ctrl'];
  if (lines.join(',') !== want.join(',')) throw new Error(`the machine got ${lines.join(', ')}; wanted ${want.join(', ')}`);
  checkClean(page);
  await page.close();
});

check('F12 downloads the canvas as a PNG, the button the session as a recording', async () => {
  const page = await openPage(`${base}index.html?scale=2`, 'downloads');
  await waitFor(page, () => window.morvek && window.morvek.retrace > 200, null, 60, 'the title');
  const dir = path.join(out, 'downloads');
  fs.mkdirSync(dir);
  const cdp = await page.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: dir});
  await page.keyboard.press('F12');
  await page.click('#session');
  const files = async () => fs.readdirSync(dir).filter((f) => !f.endsWith('.crdownload'));
  for (let i = 0; i < 50 && (await files()).length < 2; ++i) await new Promise((r) => setTimeout(r, 100));
  const got = await files();
  const png = got.find((f) => /^morvek-.*\.png$/.test(f));
  const session = got.find((f) => /^morvek-session-.*\.txt$/.test(f));
  if (!png || !session) throw new Error(`the downloads were ${got.join(', ') || 'none'}`);
  const picture = fs.readFileSync(path.join(dir, png));
  if (picture.readUInt32BE(16) !== 640 || picture.readUInt32BE(20) !== 480) throw new Error(`${png} is no 640x480 PNG`);
  const text = fs.readFileSync(path.join(dir, session), 'utf8');
  if (!text.startsWith('# A recorded session of morvek')) throw new Error(`${session} is no recording`);
  checkClean(page);
  await page.close();
});

check('a session recorded in the window replays in the page to the same frames', async () => {
  const dir = path.join(out, 'replay');
  // A session recorded by the window host (under a virtual display), its
  // keys the headless host's recording of a golden script.
  const first = runMorvek('replay_source', ['--headless', '--script', path.join(golden, 'cycle_victory.script'),
                                            '--record', path.join(out, 'headless.session'), '--frames', '900']);
  void first;
  runMorvek('replay_window', ['--replay', path.join(out, 'headless.session'), '--record',
                              path.join(out, 'window.session'), '--no-config'],
            {SDL_AUDIODRIVER: 'dummy'}, ['xvfb-run', '-a', '-s', '-screen 0 1024x768x24']);
  const ref = runMorvek('replay', ['--headless', '--replay', path.join(out, 'window.session'), '--png',
                                   path.join(dir, 'png'), '--png-every', '150']);
  fs.copyFileSync(path.join(out, 'window.session'), path.join(out, 'www', 'window.session'));
  // In real time, as a player's ?replay= plays.
  const page = await openPage(`${base}index.html?replay=window.session&scale=5&capture=150,300,450,600,750,900`,
                              'replay');
  await waitFor(page, () => window.morvek && window.morvek.exitCode !== null, null, 240, 'the end of the replay');
  const frames = compareFrames('replay', await captures(page), ref);
  if (frames !== 6) throw new Error(`only ${frames} frames captured`);
  checkClean(page);
  await page.close();
});

check('the page\'s settings choose the card and the game\'s options, and survive reloading', async () => {
  const page = await openPage(`${base}index.html`, 'settings');
  await waitFor(page, () => window.morvek && window.morvek.perf().frames > 5, null, 60, 'the game\'s start');
  const reloaded = async (change) => {
    await Promise.all([page.waitForNavigation({waitUntil: 'load'}), change()]);
    await waitFor(page, () => window.morvek && window.morvek.perf().frames > 5, null, 60, 'the game\'s start');
  };
  await reloaded(() => page.select('#card', 'gus'));
  await reloaded(() => page.click('#gore'));
  // A horde that is no number is refused with a word, and nothing changes.
  await page.$eval('#horde', (e) => { e.value = 'many'; e.dispatchEvent(new Event('change')); });
  const refused = await page.$eval('#status', (s) => s.textContent);
  if (!/whole number/.test(refused)) throw new Error(`a horde of "many" was not refused: ${refused}`);
  await reloaded(() => page.$eval('#horde', (e) => { e.value = '7'; e.dispatchEvent(new Event('change')); }));
  const state = await page.evaluate(() => ({
    head: Module.FS.readFile('/tmp/morvek-session.txt', {encoding: 'utf8'}).split('\n').slice(1, 3),
    form: [document.getElementById('card').value, document.getElementById('gore').checked,
           document.getElementById('horde').value],
  }));
  const want = ['options /aaargh /d 7', 'env ULTRASND 240,1,1,5,5'];
  if (state.head.join('|') !== want.join('|')) throw new Error(`the run started with ${state.head.join(', ')}`);
  if (state.form.join('|') !== 'gus|true|7') throw new Error(`the page shows ${state.form.join(', ')}`);
  checkClean(page);
  await page.close();
});

// ------------------------------------------------------------ measurements
async function measure() {
  fs.copyFileSync(path.join(here, 'overkill.script'), path.join(out, 'www', 'overkill.script'));
  const report = {};
  // The title for a minute; OVERKILL from just after the level's start
  // (retrace 420, 6 s) for as long as the horde leaves the man standing.
  for (const [name, url, start, seconds] of [['title', 'index.html', 2, 60],
                                             ['overkill', 'index.html?script=overkill.script', 7, 12]]) {
    const page = await openPage(base + url, name);
    await new Promise((r) => setTimeout(r, start * 1000));
    const before = await page.evaluate(() => [window.morvek.perf(), window.morvek.soundStats()]);
    const metrics0 = await page.metrics();
    await new Promise((r) => setTimeout(r, seconds * 1000));
    const after = await page.evaluate(() => [window.morvek.perf(), window.morvek.soundStats()]);
    const metrics1 = await page.metrics();
    await page.screenshot({path: path.join(out, `${name}.png`)});
    const frames = after[0].frames - before[0].frames;
    report[name] = {
      seconds,
      animationFrames: frames,
      meanFrameMs: ((after[0].lastMs - before[0].lastMs) / frames).toFixed(2),
      retracesPerSecond: ((after[0].retrace - before[0].retrace) * 1000 / (after[0].lastMs - before[0].lastMs)).toFixed(3),
      meanMachineMsPerFrame: ((after[0].busyMs - before[0].busyMs) / frames).toFixed(2),
      maxMachineMs: after[0].maxBusyMs.toFixed(1),
      scriptCpuPercent: (100 * (metrics1.ScriptDuration - metrics0.ScriptDuration) / seconds).toFixed(1),
      taskCpuPercent: (100 * (metrics1.TaskDuration - metrics0.TaskDuration) / seconds).toFixed(1),
      soundUnderruns: after[1].underruns - before[1].underruns,
      soundAdjustedFrames: (after[1].adjusted || 0) - (before[1].adjusted || 0),
      soundRate: after[1].rate,
      soundState: after[1].state,
    };
    checkClean(page);
    await page.close();
  }
  console.log(JSON.stringify(report, null, 2));
}

// ------------------------------------------------------------ main
(async () => {
  const root = makeRoot();
  const {server, base: url} = await serve(root);
  base = url;
  const profile = fs.mkdtempSync(path.join(out, 'profile-'));
  let failed = 0;
  try {
    browser = await puppeteer.launch({
      executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
      headless: true,
      userDataDir: profile,
      args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--mute-audio'],
    });
    if (args.measure) {
      await measure();
    } else {
      for (const c of checks.filter((c) => !args.only || c.name.includes(args.only))) {
        const t0 = Date.now();
        try {
          await c.fn();
          console.log(`ok   ${c.name} (${((Date.now() - t0) / 1000).toFixed(1)} s)`);
        } catch (e) {
          failed++;
          console.log(`FAIL ${c.name}\n     ${String(e.message).replace(/\n/g, '\n     ')}`);
        }
      }
    }
  } catch (e) {
    failed++;
    console.log(`FAIL the browser tests could not run: ${e.message}`);
  } finally {
    if (browser) await browser.close();
    server.kill();
  }
  if (!args.measure) console.log(failed ? `${failed} browser checks failed` : 'all browser checks passed');
  process.exit(failed ? 1 : 0);
})();
