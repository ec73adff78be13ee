#!/bin/sh
# kalvendor-demod over many recordings: wall time on one core and on N cores, and the
# scaling of -j N. Makes COPIES copies of a 30 s recording (the repository's time-code
# recording, 29.7 s, repeated and cut to 30 s) in a temporary folder, runs the tool
# pinned with taskset to the first N of the chosen cores, and prints audio seconds per
# wall second for each N with the load average seen.
#
#   [CORES=LIST] bench/demod_batch.sh BUILD_DIR [COPIES] [N...]
# CORES: the cores to use, as taskset takes them ("8-14", "0,2,4-7"); default all.
# Needs sox and taskset. Default: 60 copies; N = 1, 2, 4, ... up to the cores, and all.
# Files go whole to one thread each: with COPIES files, N threads can at best reach
# COPIES / ceil(COPIES / N) times one core, which the last column shows.
set -eu
build=${1:?usage: [CORES=LIST] bench/demod_batch.sh BUILD_DIR [COPIES] [N...]}
copies=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))
tool="$build/app/kalvendor-demod"
here=$(cd "$(dirname "$0")/.." && pwd)
source="$here/tests/data/real/tdoa_dcf77_20200813T065220Z_77500_pa0rdt_48000Hz_iq.wav"
[ -f "$source" ] || { echo "time-code recording not found: $source" >&2; exit 1; }

# The chosen cores, one number per word.
list=""
for part in $(echo "${CORES:-0-$(($(nproc) - 1))}" | tr ',' ' '); do
  case $part in
    *-*) list="$list $(seq -s ' ' "${part%-*}" "${part#*-}")" ;;
    *) list="$list $part" ;;
  esac
done
cores=$(echo $list | wc -w)
# The first N chosen cores, as a taskset list.
first() { echo $list | tr ' ' '\n' | head -n "$1" | paste -sd, -; }
counts=${*:-}
if [ -z "$counts" ]; then
  n=1
  while [ "$n" -lt "$cores" ]; do counts="$counts $n"; n=$((n * 2)); done
  counts="$counts $cores"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sox "$source" "$work/base.wav" repeat 1 trim 0 30
for k in $(seq 1 "$copies"); do cp "$work/base.wav" "$work/rec$k.wav"; done
mkdir "$work/out"
audio=$((copies * 30))
printf '%d recordings of 30 s, %d s of audio, modes USB with and without --aiqb\n' "$copies" "$audio"
for flags in "" "--aiqb"; do
  one=""
  for n in $counts; do
    [ "$n" -le "$cores" ] || { echo "-j $n: only $cores cores chosen" >&2; exit 1; }
    load=$(cut -d' ' -f1 /proc/loadavg)
    start=$(date +%s.%N)
    taskset -c "$(first "$n")" "$tool" --quiet --mode USB $flags -j "$n" --out-dir "$work/out" "$work"/rec*.wav
    end=$(date +%s.%N)
    wall=$(echo "$end - $start" | bc -l)
    speed=$(echo "$audio / $wall" | bc -l)
    [ -z "$one" ] && one=$speed
    rounds=$(( (copies + n - 1) / n ))
    printf '%-7s -j %-3d %7.2f s wall  %7.0fx real time  %5.2f x one core  (%5.2f per core)  load %-5s  files allow %5.2f x\n' \
      "${flags:-plain}" "$n" "$wall" "$speed" "$(echo "$speed / $one" | bc -l)" \
      "$(echo "$speed / $one / $n" | bc -l)" "$load" "$(echo "$copies / $rounds" | bc -l)"
    rm -f "$work/out"/*
  done
done
