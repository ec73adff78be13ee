#!/usr/bin/env python3
"""Damaged-settings sweep: starts the real program on a few hundred damaged "Kalvendor.ini"
files and ends each run with SIGTERM. Every run must end by itself within 10 s of the signal,
without a crash, leave a valid 936-byte record behind, and (in a sanitizer build) write no
sanitizer report.

The damaged files are made here from a record the program itself wrote on a first start:
every field of the record layout set to its extremes (negative, 0, INT_MAX, INT_MIN; NaN,
infinities and huge values in the doubles), random bytes under a valid header, truncated and
long files, and the known hard cases (the 8-byte file that brings up a message box).

  settings_sweep.py --program build/app/kalvendor [--count 300] [--jobs N] [--seconds 2]
"""
import argparse
import concurrent.futures
import math
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
LAYOUT = os.path.join(HERE, "..", "..", "settings", "SettingsRecord.h")
RECORD_SIZE, RECORD_VERSION = 936, 115
DOUBLES = [math.nan, math.inf, -math.inf, 1e308, -1e308]
INTS = [-1, 2**31 - 1, -2**31]
EXIT_WAIT_S = 10.0


def layout():
    """(name, offset, size) of every field, read from the record's own layout checks."""
    fields = []
    with open(LAYOUT) as f:
        for m in re.finditer(r"KV_FIELD_AT\((\w+),\s*(\d+),\s*(\d+)\)", f.read()):
            fields.append((m.group(1), int(m.group(2)), int(m.group(3))))
    if not fields:
        raise SystemExit("no field layout found in " + LAYOUT)
    return fields


def damaged_files(base, count, rng):
    """Every named case, then random damage until there are `count` cases."""
    cases = [
        ("header only, 8 bytes", struct.pack("<ii", RECORD_SIZE, RECORD_VERSION)),
        ("7 bytes", base[:7]),
        ("empty", b""),
        ("wrong version", struct.pack("<ii", RECORD_SIZE, 114) + base[8:]),
        ("935 bytes", base[:935]),
        ("937 bytes", base + b"\0"),
        ("2000 bytes", base + bytes(2000 - len(base))),
        ("window 0,0,32767,32767", patch(base, 32, struct.pack("<iiii", 0, 0, 32767, 32767))),
        ("window inverted", patch(base, 32, struct.pack("<iiii", 2**31 - 1, 2**31 - 1, -2**31, -2**31))),
    ]
    for name, offset, size in layout():
        if name in ("recordSize", "version") or name.startswith("reserved"):
            continue
        if size == 8 and name in ("iqGain", "iqPhaseDeg", "volume"):
            for v in DOUBLES:
                cases.append((f"{name} = {v}", patch(base, offset, struct.pack("<d", v))))
        elif name.endswith("Directory"):
            cases.append((f"{name} without an end", patch(base, offset, b"A" * size)))
            cases.append((f"{name} = ../..", patch(base, offset, b"../../../..\0")))
        elif size >= 4 and size % 4 == 0:
            for v in INTS:
                cases.append((f"{name} = {v} (every word)", patch(base, offset, struct.pack("<i", v) * (size // 4))))
        else:
            for v in (0, 1, 255):
                cases.append((f"{name} = {v}", patch(base, offset, bytes([v]) * size)))
    while len(cases) < count:
        n = len(cases)
        body = bytearray(base)
        for _ in range(rng.randint(1, 40)):
            at = rng.randrange(8, RECORD_SIZE)
            body[at] = rng.randrange(256)
        if n % 5 == 0:
            body = bytearray(struct.pack("<ii", RECORD_SIZE, RECORD_VERSION) + rng.randbytes(RECORD_SIZE - 8))
        cases.append((f"random bytes #{n}", bytes(body)))
    return cases


def patch(base, offset, raw):
    return base[:offset] + raw + base[offset + len(raw):]


def run_once(program, folder, seconds):
    """Starts the program in `folder`, sends SIGTERM after `seconds`; returns a failure text or None."""
    runtime = os.path.join(folder, "runtime")
    home = os.path.join(folder, "home")  # not the working folder: a start in the home folder moves to the data folder
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ)
    env.update(QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime, HOME=home, TMPDIR=runtime)
    # The sanitizer runtimes share one log path: every report of the run lands in report.<pid>.
    for var in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"):
        previous = env.get(var, "")
        env[var] = (previous + ":" if previous else "") + "log_path=" + os.path.join(folder, "report")
    proc = subprocess.Popen([program], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(seconds)
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
    try:
        code = proc.wait(timeout=EXIT_WAIT_S)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return f"still running {EXIT_WAIT_S:.0f} s after SIGTERM"
    if code < 0:
        return f"ended by signal {signal.Signals(-code).name}"
    reports = [f for f in os.listdir(folder) if re.match(r"report\.\d+", f)]
    if reports:
        with open(os.path.join(folder, reports[0]), errors="replace") as f:
            return "sanitizer report: " + f.read(600).strip().replace("\n", " | ")
    path = os.path.join(folder, "Kalvendor.ini")
    if not os.path.isfile(path):
        return "no Kalvendor.ini afterwards"
    with open(path, "rb") as f:
        data = f.read()
    if len(data) != RECORD_SIZE or struct.unpack_from("<ii", data, 0) != (RECORD_SIZE, RECORD_VERSION):
        return f"Kalvendor.ini afterwards is {len(data)} bytes, header {struct.unpack_from('<ii', data + bytes(8), 0)}"
    return None


def base_record(program, scratch, seconds):
    folder = os.path.join(scratch, "first-start")
    os.makedirs(folder)
    failure = run_once(program, folder, seconds)
    if failure:
        raise SystemExit("sweep: the first start on no settings file failed: " + failure)
    with open(os.path.join(folder, "Kalvendor.ini"), "rb") as f:
        return f.read()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--count", type=int, default=300)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--seconds", type=float, default=2.0)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--keep", action="store_true", help="keep the folders of failed runs")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    scratch = tempfile.mkdtemp(prefix="kv-sweep-")
    try:
        base = base_record(program, scratch, args.seconds)
        cases = damaged_files(base, args.count, random.Random(args.seed))

        def one(index_case):
            index, (name, data) = index_case
            folder = os.path.join(scratch, f"case{index:04d}")
            os.makedirs(folder)
            with open(os.path.join(folder, "Kalvendor.ini"), "wb") as f:
                f.write(data)
            failure = run_once(program, folder, args.seconds)
            if failure is None and not args.keep:
                shutil.rmtree(folder, ignore_errors=True)
            return name, folder, failure

        failed = 0
        started = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            for done, (name, folder, failure) in enumerate(pool.map(one, enumerate(cases)), 1):
                if failure:
                    failed += 1
                    print(f"FAILED {name}: {failure}" + (f" (kept in {folder})" if args.keep else ""), flush=True)
                if done % 50 == 0:
                    print(f"  {done}/{len(cases)} runs, {time.monotonic() - started:.0f} s", flush=True)
        print(f"sweep: {len(cases) - failed} passed, {failed} failed")
        return 1 if failed else 0
    finally:
        if not args.keep:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
