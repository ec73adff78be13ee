// The web receiver's page: spectrum and waterfall of the band, tuning by click, drag, wheel
// and arrow keys, the modes, the pass band, volume, the S-meter; the frequency and mode in
// the address (#f=7000000&m=usb).
"use strict";
(() => {
  const $ = (id) => document.getElementById(id);
  const spectrum = $("spectrum"), waterfall = $("waterfall"), scale = $("scale");
  const state = { tunedHz: 0, centreHz: 0, rate: 48000, mode: "usb", upper: 2700, lower: 300, stepHz: 1000,
                  row: null, lowHz: 0, spanHz: 48000, rows: 0, packets: 0, dbfs: -130, rowsDropped: 0, packetsDropped: 0 };
  let socket = null, audio = null, decoder = null, volume = null, muted = false;
  const sideband = { usb: 1, ubs: 1, cw: 1, lsb: -1, lbs: -1 };

  // --- The address: #f=HZ&m=MODE ---
  function fromAddress() {
    const q = new URLSearchParams(location.hash.slice(1));
    return { hz: parseInt(q.get("f") || "0", 10) || 0, mode: q.get("m") || "" };
  }
  function toAddress() {
    const h = "#f=" + state.tunedHz + "&m=" + state.mode;
    if (location.hash !== h) history.replaceState(null, "", h);
  }

  function send(o) { if (socket && socket.readyState === 1) socket.send(JSON.stringify(o)); }
  function tune(hz) {
    hz = Math.round(hz);
    const lo = state.lowHz, hi = state.lowHz + state.spanHz;
    hz = Math.max(lo, Math.min(hi, hz));
    state.tunedHz = hz;
    send({ cmd: "tune", hz });
    showFrequency();
    toAddress();
  }
  function setMode(m) {
    state.mode = m;
    send({ cmd: "mode", mode: m });
    for (const b of document.querySelectorAll("#modes button")) b.classList.toggle("on", b.dataset.mode === m);
    toAddress();
  }
  function showFrequency() { $("frequency").textContent = (state.tunedHz / 1000).toFixed(3) + " kHz"; }

  // --- Drawing ---
  function fit(c) {
    const w = Math.max(64, Math.round(c.clientWidth * (window.devicePixelRatio || 1)));
    if (c.width !== w) c.width = w;
  }
  function xOf(hz, c) { return (hz - state.lowHz) / state.spanHz * c.width; }
  function hzOf(x, c) { return state.lowHz + x / c.width * state.spanHz; }
  function colour(v) {  // 0..255 to a dark blue .. yellow .. white ramp
    const t = v / 255;
    return [Math.min(255, 4 * 255 * Math.max(0, t - 0.5)), Math.min(255, 2 * 255 * Math.max(0, t - 0.25)),
            Math.min(255, 40 + 3 * 255 * t * (1 - t))];
  }
  function drawRow(levels) {
    const ctx = waterfall.getContext("2d");
    const w = waterfall.width, h = waterfall.height;
    ctx.drawImage(waterfall, 0, 0, w, h - 1, 0, 1, w, h - 1);
    const line = ctx.createImageData(w, 1);
    for (let x = 0; x < w; x++) {
      const c = colour(levels[Math.min(levels.length - 1, Math.floor(x * levels.length / w))]);
      line.data.set([c[0], c[1], c[2], 255], 4 * x);
    }
    ctx.putImageData(line, 0, 0);
  }
  function drawSpectrum() {
    const ctx = spectrum.getContext("2d");
    const w = spectrum.width, h = spectrum.height;
    ctx.fillStyle = "#000"; ctx.fillRect(0, 0, w, h);
    // The pass band.
    const s = sideband[state.mode] || 0;
    let a, b;
    if (s > 0) { a = state.tunedHz + state.lower; b = state.tunedHz + state.upper; }
    else if (s < 0) { a = state.tunedHz - state.upper; b = state.tunedHz - state.lower; }
    else { a = state.tunedHz - state.upper; b = state.tunedHz + state.upper; }
    ctx.fillStyle = "rgba(80,140,255,0.25)";
    ctx.fillRect(xOf(a, spectrum), 0, Math.max(1, xOf(b, spectrum) - xOf(a, spectrum)), h);
    if (state.row) {
      ctx.strokeStyle = "#6f6"; ctx.beginPath();
      for (let x = 0; x < w; x++) {
        const v = state.row[Math.min(state.row.length - 1, Math.floor(x * state.row.length / w))];
        const y = h - v / 255 * h;
        x ? ctx.lineTo(x, y) : ctx.moveTo(x, y);
      }
      ctx.stroke();
    }
    ctx.strokeStyle = "#f44"; ctx.beginPath();
    const tx = Math.round(xOf(state.tunedHz, spectrum)) + 0.5;
    ctx.moveTo(tx, 0); ctx.lineTo(tx, h); ctx.stroke();
  }
  function drawScale() {
    const ctx = scale.getContext("2d");
    const w = scale.width, h = scale.height;
    ctx.fillStyle = "#181c20"; ctx.fillRect(0, 0, w, h);
    ctx.fillStyle = "#bcd"; ctx.strokeStyle = "#bcd"; ctx.font = "11px sans-serif";
    const lo = state.lowHz, hi = state.lowHz + state.spanHz;
    const steps = [1000, 2000, 5000, 10000, 20000, 50000, 100000];
    const step = steps.find((s) => (hi - lo) / s <= w / 70) || 100000;
    for (let f = Math.ceil(lo / step) * step; f <= hi; f += step) {
      const x = Math.round(xOf(f, scale)) + 0.5;
      ctx.beginPath(); ctx.moveTo(x, h - 5); ctx.lineTo(x, h); ctx.stroke();
      ctx.fillText((f / 1000).toFixed(0), x + 2, h - 7);
    }
  }
  function redraw() { for (const c of [spectrum, waterfall, scale]) fit(c); drawScale(); drawSpectrum(); }

  // --- Tuning with the pointer: click or drag on the spectrum and waterfall; drag a pass band edge ---
  let drag = null;
  function pointerHz(e, c) { const r = c.getBoundingClientRect(); return hzOf((e.clientX - r.left) * c.width / r.width, c); }
  for (const c of [spectrum, waterfall]) {
    c.addEventListener("pointerdown", (e) => {
      c.setPointerCapture(e.pointerId);
      const hz = pointerHz(e, c), s = sideband[state.mode] || 0;
      const edge = state.tunedHz + (s < 0 ? -state.upper : state.upper);
      const near = Math.abs(xOf(edge, c) - xOf(hz, c)) < 6 && c === spectrum;
      drag = near ? { edge: true } : { edge: false };
      if (!near) tune(Math.round(hz / state.stepHz) * state.stepHz);
    });
    c.addEventListener("pointermove", (e) => {
      if (!drag) return;
      const hz = pointerHz(e, c);
      if (drag.edge) {
        const d = Math.abs(hz - state.tunedHz);
        state.upper = Math.max(state.lower + 50, Math.min(24000, Math.round(d)));
        send({ cmd: "passband", upper: state.upper, lower: state.lower });
        drawSpectrum();
      } else tune(Math.round(hz / state.stepHz) * state.stepHz);
    });
    c.addEventListener("pointerup", () => { drag = null; });
    c.addEventListener("wheel", (e) => { e.preventDefault(); tune(state.tunedHz + (e.deltaY < 0 ? 1 : -1) * state.stepHz); }, { passive: false });
  }
  document.addEventListener("keydown", (e) => {
    if (e.target.tagName === "INPUT" || e.target.tagName === "SELECT") return;
    if (e.key === "ArrowRight" || e.key === "ArrowUp") { tune(state.tunedHz + state.stepHz); e.preventDefault(); }
    if (e.key === "ArrowLeft" || e.key === "ArrowDown") { tune(state.tunedHz - state.stepHz); e.preventDefault(); }
  });
  for (const b of document.querySelectorAll("#modes button")) b.addEventListener("click", () => setMode(b.dataset.mode));
  $("step").addEventListener("change", (e) => { state.stepHz = parseInt(e.target.value, 10); send({ cmd: "step", hz: state.stepHz }); });
  $("agc").addEventListener("change", (e) => send({ cmd: "agc", agc: parseInt(e.target.value, 10) }));
  $("nr").addEventListener("change", (e) => send({ cmd: "nr", on: e.target.checked }));
  $("volume").addEventListener("input", () => applyVolume());
  $("mute").addEventListener("click", () => { muted = !muted; $("mute").classList.toggle("on", muted); applyVolume(); });
  $("start").addEventListener("click", () => startAudio());
  window.addEventListener("resize", redraw);
  window.addEventListener("hashchange", () => { const a = fromAddress(); if (a.hz && a.hz !== state.tunedHz) tune(a.hz); if (a.mode && a.mode !== state.mode) setMode(a.mode); });

  // --- Audio: Opus through WebCodecs, else 16-bit PCM; an AudioWorklet plays it ---
  function applyVolume() { if (volume) volume.gain.value = muted ? 0 : parseFloat($("volume").value); }
  async function startAudio() {
    if (audio) { audio.resume(); return; }
    audio = new AudioContext({ sampleRate: 48000 });
    await audio.audioWorklet.addModule("worklet.js");
    const node = new AudioWorkletNode(audio, "player", { outputChannelCount: [2] });
    volume = audio.createGain();
    node.connect(volume).connect(audio.destination);
    audio.player = node;
    applyVolume();
    $("start").classList.add("on");
    audio.resume();
  }
  // Linear interpolation to the context's rate; interleaved stereo out.
  const resampler = { pos: 0, last: [0, 0] };
  function play(channels, rate, planes) {
    if (!audio || !audio.player) return;
    const n = planes[0].length, ratio = rate / audio.sampleRate;
    const q = [0, 1].map((c) => { const p = planes[Math.min(c, channels - 1)]; const a = new Float32Array(n + 1); a[0] = resampler.last[c]; a.set(p, 1); return a; });
    const out = [];
    let pos = resampler.pos;
    for (; pos + 1 < n + 1; pos += ratio) {
      const k = Math.floor(pos), f = pos - k;
      out.push(q[0][k] + (q[0][k + 1] - q[0][k]) * f, q[1][k] + (q[1][k + 1] - q[1][k]) * f);
    }
    resampler.pos = pos - n;
    resampler.last = [q[0][n], q[1][n]];
    const block = Float32Array.from(out);
    audio.player.port.postMessage({ block }, [block.buffer]);
  }
  function onAudio(m) {
    state.packets++;
    if (m.kind === Wire.kinds.audioPcm) {
      const v = new DataView(m.payload.buffer, m.payload.byteOffset, m.payload.byteLength);
      const frames = m.payload.byteLength / 2 / m.channels;
      const planes = [...Array(m.channels)].map(() => new Float32Array(frames));
      for (let i = 0; i < frames; i++) for (let c = 0; c < m.channels; c++) planes[c][i] = v.getInt16(2 * (i * m.channels + c), true) / 32768;
      play(m.channels, m.rate, planes);
      return;
    }
    if (!decoder || decoder.rate !== m.rate || decoder.channels !== m.channels) {
      if (decoder) decoder.close();
      decoder = new AudioDecoder({
        output: (data) => {
          const planes = [];
          for (let c = 0; c < data.numberOfChannels; c++) {
            const p = new Float32Array(data.numberOfFrames);
            data.copyTo(p, { planeIndex: c, format: "f32-planar" });
            planes.push(p);
          }
          play(data.numberOfChannels, data.sampleRate, planes);
          data.close();
        },
        error: (e) => { $("status").textContent = "audio decoder: " + e.message; },
      });
      decoder.configure({ codec: "opus", sampleRate: m.rate, numberOfChannels: m.channels });
      decoder.rate = m.rate; decoder.channels = m.channels; decoder.time = 0;
    }
    decoder.decode(new EncodedAudioChunk({ type: "key", timestamp: decoder.time, data: m.payload }));
    decoder.time += 20000;
  }

  function onStatus(s) {
    const first = !state.centreHz && s.centreHz !== 0;
    state.centreHz = s.centreHz; state.rate = s.rate; state.upper = s.upper; state.lower = s.lower;
    if (!state.haveRow) { state.lowHz = s.centreHz - s.rate / 2; state.spanHz = s.rate; }
    state.dbfs = s.dbfs; state.rowsDropped = s.rowsDropped; state.packetsDropped = s.packetsDropped;
    if (!drag) state.tunedHz = s.tunedHz;
    state.stepHz = s.stepHz;
    $("step").value = String(s.stepHz);
    state.mode = s.mode === 6 && s.stereo ? "cqam-stereo" : Wire.modes[s.mode];
    const sUnits = Math.max(0, Math.min(9, Math.round(9 + (s.dbfs + 43) / 6)));
    const over = s.dbfs + 43 > 0 ? "+" + Math.round(s.dbfs + 43) : "";
    $("sunits").textContent = "S" + sUnits + over;
    $("dbfs").textContent = s.dbfs.toFixed(0) + " dBFS";
    $("barfill").style.width = Math.max(0, Math.min(100, (s.dbfs + 130) / 1.3)) + "%";
    $("status").textContent = "listening" + (s.operator ? " (operator)" : "") + "; lost " + s.rowsDropped + " rows, " + s.packetsDropped + " audio packets";
    for (const b of document.querySelectorAll("#modes button")) b.classList.toggle("on", b.dataset.mode === state.mode);
    showFrequency();
    if (first) {
      // A link's frequency and mode, now that the band is known.
      const a = fromAddress();
      if (a.mode && a.mode !== state.mode) setMode(a.mode);
      if (a.hz && a.hz !== state.tunedHz) tune(a.hz);
      drawScale();
      toAddress();
    }
    drawSpectrum();
  }

  function connect() {
    const q = new URLSearchParams(location.search);
    socket = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/ws");
    socket.binaryType = "arraybuffer";
    socket.onopen = () => {
      const hello = { cmd: "hello", codec: typeof AudioDecoder === "function" && !q.has("pcm") ? "opus" : "pcm" };
      if (q.get("password")) hello.password = q.get("password");
      if (q.get("token")) hello.token = q.get("token");
      send(hello);
      redraw();
      send({ cmd: "waterfall", width: Math.min(4096, Math.max(64, waterfall.width)) });
      send({ cmd: "step", hz: parseInt($("step").value, 10) });
    };
    socket.onmessage = (e) => {
      if (typeof e.data === "string") {
        const m = JSON.parse(e.data);
        if (m.type === "refused" || m.type === "closed") $("status").textContent = (m.reason || m.rule);
        return;
      }
      const m = Wire.parse(e.data);
      if (!m) return;
      if (m.kind === Wire.kinds.row) {
        const moved = m.firstHz !== state.lowHz || m.width * m.binHz !== state.spanHz;
        state.lowHz = m.firstHz; state.spanHz = m.width * m.binHz; state.haveRow = true;
        if (moved) drawScale();
        state.rows++; state.row = m.levels; drawRow(m.levels);
      }
      else if (m.kind === Wire.kinds.status) onStatus(m);
      else onAudio(m);
    };
    socket.onclose = (e) => { $("status").textContent = "disconnected" + (e.reason ? ": " + e.reason : ""); };
  }

  // For tests: the counts and the last second the worklet played.
  window.kalvendorTest = {
    state,
    startAudio,
    send: (message) => send(message),
    lastSamples: () => new Promise((done) => {
      if (!audio || !audio.player) return done(null);
      audio.player.port.onmessage = (e) => done({ samples: Array.from(e.data.samples), gaps: e.data.gaps, rate: audio.sampleRate });
      audio.player.port.postMessage({ ask: true });
    }),
  };
  connect();
})();
