// Plays the decoded audio from a small jitter buffer; keeps the last samples for tests.
class Player extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];      // Float32Array blocks, interleaved [left, right]
    this.offset = 0;
    this.queued = 0;
    this.started = false;
    this.target = sampleRate * 0.15;  // start after 150 ms, so a late packet does not gap
    this.last = new Float32Array(sampleRate);  // the last second played (left)
    this.lastAt = 0;
    this.gaps = 0;
    this.port.onmessage = (e) => {
      if (e.data.block) { this.queue.push(e.data.block); this.queued += e.data.block.length / 2; }
      if (e.data.ask) {
        const s = new Float32Array(this.last.length);
        s.set(this.last.subarray(this.lastAt));
        s.set(this.last.subarray(0, this.lastAt), this.last.length - this.lastAt);
        this.port.postMessage({ samples: s, gaps: this.gaps });
      }
    };
  }
  process(inputs, outputs) {
    const out = outputs[0];
    const n = out[0].length;
    if (!this.started && this.queued >= this.target) this.started = true;
    for (let i = 0; i < n; i++) {
      let l = 0, r = 0;
      if (this.started && this.queue.length) {
        const b = this.queue[0];
        l = b[this.offset]; r = b[this.offset + 1];
        this.offset += 2; this.queued--;
        if (this.offset >= b.length) { this.queue.shift(); this.offset = 0; }
      } else if (this.started) {
        this.started = false; this.gaps++;  // ran dry: fill up again
      }
      out[0][i] = l;
      if (out[1]) out[1][i] = r;
      this.last[this.lastAt] = l;
      this.lastAt = (this.lastAt + 1) % this.last.length;
    }
    if (this.queued > sampleRate * 0.5) {  // too far behind: catch up
      while (this.queued > this.target && this.queue.length > 1) { this.queued -= this.queue.shift().length / 2; this.offset = 0; }
    }
    return true;
  }
}
registerProcessor("player", Player);
