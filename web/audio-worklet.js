// The page's sound output: interleaved 16-bit stereo frames from the
// machine's output stage come in as messages and are played in order. Play
// starts once a lead of frames is queued (enough to ride over the page's
// animation frames); a block that finds the queue short plays silence for
// what is missing, counts as an underrun and waits for the lead again; a
// queue grown past the most (the tab came back after a stall) drops its
// oldest frames.
//
// The machine keeps the page's clock and the audio device its own crystal,
// and the two drift apart: once a second the queue's low water (the least
// it held just before a message came) is compared with the reserve aimed
// at, and over the next second single frames are dropped or played twice,
// one a block at most, to bring it back (as the window's feed does).
const LEAD = 2048;     // frames queued before play starts (46 ms at 44.1 kHz)
const MOST = 8820;     // frames queued at most (200 ms)
const RESERVE = 1536;  // the low water aimed at (35 ms)
const SLACK = 256;     // left alone within this of it

class MorvekOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];      // Int16Array chunks
    this.offset = 0;      // frames of queue[0] already played
    this.queued = 0;      // frames waiting
    this.playing = false;
    this.held = false;
    this.underruns = 0;
    this.played = 0;
    this.adjusted = 0;    // frames dropped or played twice
    this.blocks = 0;
    this.low = Infinity;  // the least queued before a message, this second
    this.budget = 0;      // frames still to drop (> 0) or repeat (< 0)
    this.port.onmessage = (e) => {
      const m = e.data;
      if (m.frames) {
        if (this.playing) this.low = Math.min(this.low, this.queued);
        this.queue.push(m.frames);
        this.queued += m.frames.length / 2;
        while (this.queued > MOST && this.queue.length > 1) this.dropFirst();
      } else if ('hold' in m) {
        this.held = m.hold;
        if (!m.hold) this.playing = false;  // wait for the lead again
      }
    };
  }

  dropFirst() {
    const first = this.queue.shift();
    this.queued -= first.length / 2 - this.offset;
    this.offset = 0;
  }

  // The next frame into left[i], right[i]; false when the queue is empty.
  take(left, right, i, again) {
    if (!this.queue.length) return false;
    const chunk = this.queue[0];
    left[i] = chunk[2 * this.offset] / 32768;
    right[i] = chunk[2 * this.offset + 1] / 32768;
    if (again) return true;  // the same frame plays once more
    this.queued--;
    this.played++;
    if (++this.offset === chunk.length / 2) {
      this.queue.shift();
      this.offset = 0;
    }
    return true;
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0], right = out[1] || out[0];
    const n = left.length;
    if (!this.playing && this.queued >= LEAD && !this.held) this.playing = true;
    let i = 0;
    if (this.playing) {
      // One frame of this block dropped or doubled, at its middle.
      const adjust = this.budget > 0 ? 1 : this.budget < 0 ? -1 : 0;
      for (; i < n; ++i) {
        if (adjust > 0 && i === n >> 1 && this.take(left, right, i, false)) {
          this.budget--;
          this.adjusted++;
        }
        if (!this.take(left, right, i, adjust < 0 && i === n >> 1)) break;
      }
      if (adjust < 0 && i === n) {
        this.budget++;
        this.adjusted++;
      }
      if (i < n && !this.held) {
        this.underruns++;
        this.playing = false;  // gather the lead again
      }
    }
    for (; i < n; ++i) left[i] = right[i] = 0;
    if (++this.blocks % Math.round(sampleRate / n) === 0) this.follow();
    return true;
  }

  // Once a second: how far the low water is from the reserve, and the
  // figures for the page.
  follow() {
    if (this.playing && this.low !== Infinity) {
      const off = this.low - RESERVE;
      this.budget = Math.abs(off) > SLACK ? off : 0;
    }
    this.low = Infinity;
    this.port.postMessage({underruns: this.underruns, played: this.played, queued: this.queued,
                           adjusted: this.adjusted});
  }
}

registerProcessor('morvek-output', MorvekOutput);
