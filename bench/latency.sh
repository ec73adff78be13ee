#!/usr/bin/env bash
# End-to-end latency of the running program, from the antenna samples to the speaker,
# through a real PulseAudio server with its default settings.
#
# A private PulseAudio server gets two null sinks: "iq", whose monitor is the program's
# input, and "out", to which the program plays. A train of I/Q bursts (an AM carrier 5 kHz
# above the centre, modulated at 1 kHz: what the program, tuned there in AM, demodulates)
# is played into "iq" while both monitors are recorded; the onset of every burst in the
# program's output is compared with its onset at the input. The program is started afresh
# for every run (each audio start finds its own phase between the two devices), so the
# spread over runs is what a user meets from one start to the next.
#
#   bench/latency.sh BUILD_DIR [RUNS] [BURSTS]      # the program (default 6 runs, 8 bursts)
#   LOOPBACK=MS bench/latency.sh BUILD_DIR [RUNS]   # module-loopback latency_msec=MS instead
#                                                   # of the program: checks the method
#   LOOPBACK=0 bench/latency.sh BUILD_DIR [RUNS]     # both recorders on the input: the
#                                                   # method's own offset (0 when exact)
#   SOAK=SECONDS bench/latency.sh BUILD_DIR           # one start, a steady modulated carrier for
#                                                   # SECONDS; the recorded output is searched
#                                                   # for gaps (10 ms windows far below the rest)
# Environment: EXTRA="key = value" lines for the program's Kalvendor-extra.ini (e.g.
# "latency = 300"); KEEP=1 keeps the folder. Needs pulseaudio, pulseaudio-utils, python3.
#
# Prints per run the median onset delay over the bursts (and their own spread), then the
# median and the spread (max - min) over runs; with the program, also the stages the
# program itself measured (its latency report at exit) and the server's own stream figures.
set -euo pipefail
build=$(cd "${1:?usage: bench/latency.sh BUILD_DIR [RUNS] [BURSTS]}" && pwd)
runs=${2:-6}
bursts=${3:-8}
program="$build/app/kalvendor"
[ -n "${LOOPBACK:-}" ] || [ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "${KEEP:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/work" && mkdir -m 700 "$work/xdg"
export XDG_RUNTIME_DIR=$work/xdg HOME=$work/home
unset PULSE_SERVER PULSE_SINK PULSE_SOURCE PULSE_LATENCY_MSEC DISPLAY 2>/dev/null || true

pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
  -L 'module-null-sink sink_name=iq rate=48000 channels=2' \
  -L 'module-null-sink sink_name=out rate=48000 channels=2' \
  -L 'module-native-protocol-unix' >"$work/pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$work/xdg/pulse/native" ] && break; sleep 0.1; done
pactl set-default-sink out
pactl set-default-source iq.monitor
# Keep-alive streams: without one a null sink stalls every new stream for a second or two.
for sink in iq out; do
  pacat --playback --device=$sink --raw --rate=48000 --channels=2 --format=s16le --volume=0 </dev/zero \
    >/dev/null 2>&1 &
  pids+=($!)
done

# The burst train: 0.3 s of modulated carrier every 1.2 s, after 1 s of silence.
python3 - "$work/bursts.raw" "$bursts" <<'EOF'
import math, struct, sys
rate, on, period = 48000, 0.3, 1.2
n = int(rate * (1.0 + period * int(sys.argv[2]) + 0.5))
out = bytearray(4 * n)
for i in range(n):
    t = i / rate - 1.0
    if 0 <= t < period * int(sys.argv[2]) and (t % period) < on:
        a = 6000 * (1 + 0.8 * math.cos(2 * math.pi * 1000 * t))
        w = 2 * math.pi * 5000 * t
        struct.pack_into('<hh', out, 4 * i, int(a * math.cos(w)), int(a * math.sin(w)))
open(sys.argv[1], 'wb').write(out)
EOF

onsets='
import array, sys
def onsets(path, channel):
    x = array.array("h"); x.frombytes(open(path, "rb").read()); x = x[channel::2]
    # envelope: peak of |x| over 1 ms steps
    step = 48; env = [max(abs(v) for v in x[i:i + step]) for i in range(0, len(x) - step, step)]
    if not env or max(env) == 0: return []
    limit = 0.3 * max(env); found = []; quiet = 0
    for k, e in enumerate(env):
        if e > limit:
            if quiet >= 200:  # 200 ms of quiet before: a new burst
                # refine to the sample within the step
                base = k * step
                j = next(j for j in range(base, base + step) if abs(x[j]) > limit)
                found.append(j / 48.0)
            quiet = 0
        else:
            quiet += 1
    return found
ins, outs = onsets(sys.argv[1], 0), onsets(sys.argv[2], 0)
delays = []
for t in ins:
    later = [u - t for u in outs if -50 < u - t < 1100]
    if later: delays.append(min(later))
delays.sort()
if len(delays) < max(2, len(ins) // 2):
    print("FAILED: %d of %d bursts found at the output" % (len(delays), len(ins))); sys.exit(0)
print("%.1f %.1f %d" % (delays[len(delays) // 2], delays[-1] - delays[0], len(delays)))
'

# Ends the program as a user does (SIGTERM: it saves and exits), at worst by force.
stop_program() {
  kill -TERM "$1" 2>/dev/null || return 0
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  echo "the program did not end on SIGTERM; killed" >&2
  kill -KILL "$1" 2>/dev/null || true
}

# The program's settings: a first start writes the record, then the input and OUT 1 become
# the sound server's device, tuned 5 kHz above the centre in AM with the AGC off.
prepare_settings() {
  (cd "$work/work" && QT_QPA_PLATFORM=offscreen exec "$program" >/dev/null 2>&1 & echo $! >"$work/first.pid")
  sleep 3
  stop_program "$(cat "$work/first.pid")"
  [ -f "$work/work/Kalvendor.ini" ] || { echo "the first start wrote no settings" >&2; exit 1; }
  python3 - "$work/work/Kalvendor.ini" <<'EOF'
import struct, sys
d = bytearray(open(sys.argv[1], 'rb').read())
counts = struct.unpack_from('<2i', d, 148)
out1 = struct.unpack_from('<i', d, 160)[0]       # the machine's first output: the sound server
struct.pack_into('<i', d, 28, 0)                 # no configuration dialog
struct.pack_into('<i', d, 156, out1)             # input from the same device
struct.pack_into('<2i', d, 20, 7000000, 6995000) # tuned, centre
struct.pack_into('<2i', d, 212, 1, 48000)        # AM, 48000 Hz
struct.pack_into('<i', d, 908, -1)               # AGC off
struct.pack_into('<i', d, 916, 0)                # noise blanker off
struct.pack_into('<d', d, 240, 1.0)              # volume
open(sys.argv[1], 'wb').write(d)
EOF
  if [ -n "${EXTRA:-}" ]; then printf '%s\n' "$EXTRA" >"$work/work/Kalvendor-extra.ini"; fi
}

# Waits until the server has a stream of `kind` (source-outputs, sink-inputs) that is ours.
wait_stream() {
  for _ in $(seq 100); do
    [ "$(pactl list short "$1" | grep -vc pacat || true)" -gt "$2" ] && return 0
    sleep 0.1
  done
  echo "no $1 stream appeared" >&2
  return 1
}

one_run() {
  local r=$1 pid
  if [ -n "${LOOPBACK:-}" ]; then
    [ "$LOOPBACK" = 0 ] || pactl load-module module-loopback source=iq.monitor sink=out latency_msec="$LOOPBACK" >"$work/loop.id"
  else
    (cd "$work/work" && QT_QPA_PLATFORM=offscreen KALVENDOR_LATENCY_REPORT=1 exec "$program" \
       >/dev/null 2>"$work/err.$r" & echo $! >"$work/prog.pid")
    pid=$(cat "$work/prog.pid")
    wait_stream source-outputs 0 && wait_stream sink-inputs 2
  fi
  sleep 3  # the streams settle (a start may leave a backlog, drained within 1.4 s)
  local seconds
  seconds=$(python3 -c "print($bursts * 1.2 + 2.5)")
  timeout "$seconds" parec --device=iq.monitor --raw --rate=48000 --channels=2 --format=s16le \
    --latency-msec=5 >"$work/in.$r.raw" 2>/dev/null &
  local a=$!
  timeout "$seconds" parec --device="$([ "${LOOPBACK:-}" = 0 ] && echo iq || echo out).monitor" --raw --rate=48000 --channels=2 --format=s16le \
    --latency-msec=5 >"$work/out.$r.raw" 2>/dev/null &
  local b=$!
  sleep 0.2
  pacat --playback --device=iq --raw --rate=48000 --channels=2 --format=s16le --latency-msec=20 \
    "$work/bursts.raw" 2>/dev/null || true
  if [ -z "${LOOPBACK:-}" ]; then
    pactl list source-outputs >"$work/streams.$r"
    pactl list sink-inputs >>"$work/streams.$r"
  fi
  wait $a $b || true
  if [ -n "${LOOPBACK:-}" ]; then
    [ "$LOOPBACK" = 0 ] || pactl unload-module "$(cat "$work/loop.id")"
  else
    stop_program "$pid"
  fi
  python3 -c "$onsets" "$work/in.$r.raw" "$work/out.$r.raw"
}

# A steady signal for SECONDS; the output recorded from the sink's monitor and searched for
# gaps (10 ms windows whose level is under half the median level) and cuts (the 1 kHz tone
# repeats every 10 ms, so a window unlike the one before it means audio was dropped).
soak() {
  python3 - "$work/second.raw" <<'EOF2'
import math, struct, sys
out = bytearray(4 * 48000)
for i in range(48000):
    t = i / 48000; a = 6000 * (1 + 0.8 * math.cos(2 * math.pi * 1000 * t)); w = 2 * math.pi * 5000 * t
    struct.pack_into('<hh', out, 4 * i, int(a * math.cos(w)), int(a * math.sin(w)))
open(sys.argv[1], 'wb').write(out)
EOF2
  (cd "$work/work" && QT_QPA_PLATFORM=offscreen KALVENDOR_LATENCY_REPORT=1 exec "$program" \
     >/dev/null 2>"$work/err.soak" & echo $! >"$work/prog.pid")
  local pid; pid=$(cat "$work/prog.pid")
  wait_stream source-outputs 0 && wait_stream sink-inputs 2
  # The feeder and the recorders buffer generously: a gap of theirs is not the program's
  # (the input is recorded as well, and searched the same way).
  (for _ in $(seq $((SOAK + 10))); do cat "$work/second.raw"; done | pacat --playback --device=iq --raw \
     --rate=48000 --channels=2 --format=s16le --latency-msec=500 2>/dev/null) &
  local feeder=$!
  sleep 5  # the start and its settling are not part of the soak
  timeout "$SOAK" parec --device=iq.monitor --raw --rate=48000 --channels=2 --format=s16le \
    --latency-msec=200 >"$work/soak-in.raw" 2>/dev/null &
  local input=$!
  timeout "$SOAK" parec --device=out.monitor --raw --rate=48000 --channels=2 --format=s16le \
    --latency-msec=200 >"$work/soak.raw" 2>/dev/null || true
  wait "$input" || true
  stop_program "$pid"
  kill "$feeder" 2>/dev/null || true
  grep -h '^latency' "$work/err.soak" || true
  python3 - "$work/soak-in.raw" "$work/soak.raw" <<'EOF2'
import array, sys
def envelope(path):
    # the input's AM envelope from I and Q, the output as it is
    x = array.array('h'); x.frombytes(open(path, 'rb').read())
    if path.endswith('-in.raw'):
        return [abs(complex(i, q)) for i, q in zip(x[0::2], x[1::2])]
    return x[0::2]
for name, path in (('input', sys.argv[1]), ('output', sys.argv[2])):
    x = envelope(path)
    w = 480
    levels = [sum(map(abs, x[i:i + w])) / w for i in range(0, len(x) - w, w)]
    median = sorted(levels)[len(levels) // 2]
    gaps = [k for k, v in enumerate(levels) if v < 0.5 * median]
    cuts = [k for k in range(1, len(levels))
            if sum(abs(a - b) for a, b in zip(x[k * w:(k + 1) * w], x[(k - 1) * w:k * w])) / w > 0.3 * median]
    runs = 0
    for k in range(len(gaps)):
        if k == 0 or gaps[k] != gaps[k - 1] + 1: runs += 1
    print(name + ": %.1f s, median level %.0f, %d gaps (%d windows of 10 ms under half the median)%s"
          % (len(x) / 48000, median, runs, len(gaps), (": at " + ", ".join("%.2f s" % (g / 100) for g in gaps[:20])) if gaps else ""))
    print(name + ": %d windows unlike the one before (dropped or broken audio)%s"
          % (len(cuts), (": at " + ", ".join("%.2f s" % (c / 100) for c in cuts[:20])) if cuts else ""))
EOF2
}

[ -n "${LOOPBACK:-}" ] || prepare_settings
if [ -n "${SOAK:-}" ]; then soak; exit 0; fi
echo "runs: $runs, bursts per run: $bursts; ${LOOPBACK:+module-loopback latency_msec=$LOOPBACK}${LOOPBACK:+}$( [ -n "${LOOPBACK:-}" ] || echo "$program")"
results=()
for r in $(seq "$runs"); do
  line=$(one_run "$r")
  case $line in
    FAILED*) echo "run $r: $line" ;;
    *) read -r median within count <<<"$line"
       echo "run $r: $median ms (median of $count bursts, which spread $within ms)"
       results+=("$median") ;;
  esac
  if [ -z "${LOOPBACK:-}" ] && [ -s "$work/err.$r" ]; then grep -h '^latency' "$work/err.$r" | sed 's/^/  /' || true; fi
  if [ -z "${LOOPBACK:-}" ] && [ "$r" = 1 ]; then
    grep -E 'Buffer Latency|Sink Latency|Source Latency|application.name' "$work/streams.1" | grep -v pacat \
      | sed 's/^\s*/  server: /' || true
  fi
done
printf '%s\n' "${results[@]}" | python3 -c '
import sys
v = sorted(float(x) for x in sys.stdin if x.strip())
if v: print("end to end: median %.1f ms, spread %.1f ms (min %.1f, max %.1f) over %d audio starts" % (v[len(v) // 2], v[-1] - v[0], v[0], v[-1], len(v)))
else: print("end to end: no run measured")'
