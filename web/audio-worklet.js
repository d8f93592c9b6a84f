// The page's sound output: interleaved 16-bit stereo frames from the
// machine's output stage come in as messages and are played in order. Play
// starts once a lead of frames is queued (enough to ride over the page's
// animation frames); a block that finds the queue short plays silence for
// what is missing and counts as an underrun; a queue grown past the most
// (the tab came back after a stall) drops its oldest frames.
const LEAD = 2048;   // frames queued before play starts (46 ms at 44.1 kHz)
const MOST = 8820;   // frames queued at most (200 ms)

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
    this.blocks = 0;
    this.port.onmessage = (e) => {
      const m = e.data;
      if (m.frames) {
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

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0], right = out[1] || out[0];
    const n = left.length;
    if (!this.playing && this.queued >= LEAD && !this.held) this.playing = true;
    let i = 0;
    if (this.playing) {
      while (i < n && this.queue.length) {
        const chunk = this.queue[0];
        const frames = chunk.length / 2;
        const take = Math.min(n - i, frames - this.offset);
        for (let k = 0; k < take; ++k) {
          left[i + k] = chunk[2 * (this.offset + k)] / 32768;
          right[i + k] = chunk[2 * (this.offset + k) + 1] / 32768;
        }
        i += take;
        this.offset += take;
        this.queued -= take;
        this.played += take;
        if (this.offset === frames) {
          this.queue.shift();
          this.offset = 0;
        }
      }
      if (i < n && !this.held) {
        this.underruns++;
        this.playing = false;  // gather the lead again
      }
    }
    for (; i < n; ++i) left[i] = right[i] = 0;
    if (++this.blocks % 100 === 0) {
      this.port.postMessage({underruns: this.underruns, played: this.played, queued: this.queued});
    }
    return true;
  }
}

registerProcessor('morvek-output', MorvekOutput);
