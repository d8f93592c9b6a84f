// The page's sound worklet (web/audio-worklet.js) outside the browser: a
// device whose crystal runs a little fast or slow against the machine's
// clock is followed without running dry and without the queue growing to
// its most. Run by run.js among its checks; no browser needed.
'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');

// The worklet's processor class, loaded with what the audio thread gives it.
function loadProcessor() {
  let registered = null;
  const context = {
    sampleRate: 44100,
    AudioWorkletProcessor: class {
      constructor() {
        this.port = {postMessage() {}, onmessage: null};
      }
    },
    registerProcessor: (name, cls) => { registered = cls; },
    Math, Infinity,
  };
  vm.runInNewContext(fs.readFileSync(path.join(__dirname, '..', '..', 'web', 'audio-worklet.js'), 'utf8'), context);
  return registered;
}

// Plays `seconds` of the machine's sound (735 frames every 1/60 s of its
// clock) to a device whose clock runs `drift` fast (0.005: half a percent).
function play(drift, seconds) {
  const Processor = loadProcessor();
  const p = new Processor();
  const block = 128;
  const left = new Float32Array(block), right = new Float32Array(block);
  let tPage = 0, tDevice = 0, mostQueued = 0, frame = 0;
  const pageStep = 1 / 60, deviceStep = block / (44100 * (1 + drift));
  while (tPage < seconds || tDevice < seconds) {
    if (tPage <= tDevice) {
      const frames = new Int16Array(735 * 2);
      for (let i = 0; i < 735; ++i) frames[2 * i] = frames[2 * i + 1] = (frame++ % 200) * 100;
      p.port.onmessage({data: {frames}});
      tPage += pageStep;
    } else {
      p.process([], [[left, right]]);
      tDevice += deviceStep;
    }
    mostQueued = Math.max(mostQueued, p.queued);
  }
  return {underruns: p.underruns, adjusted: p.adjusted, mostQueued, dropped: frame - p.played - p.queued};
}

function check() {
  for (const drift of [0.005, -0.005, 0]) {
    const r = play(drift, 120);
    const what = `a device ${drift > 0 ? 'fast' : drift < 0 ? 'slow' : 'in step'} by ${Math.abs(drift * 100)} %`;
    if (r.underruns) throw new Error(`${what}: the sound ran dry ${r.underruns} times`);
    if (r.dropped > 0) throw new Error(`${what}: ${r.dropped} frames dropped as the queue grew (up to ${r.mostQueued})`);
    if (drift && !r.adjusted) throw new Error(`${what}: no frame was adjusted`);
    if (r.mostQueued > 4096) throw new Error(`${what}: the queue grew to ${r.mostQueued} frames`);
  }
}

module.exports = {check, play};
