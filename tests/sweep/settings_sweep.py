#!/usr/bin/env python3
"""Damaged-settings sweep: starts the real program on a few hundred damaged "Kalvendor.ini"
files, on special files planted under the names it opens, and with each kind of nested loop
open, and ends each run with SIGTERM. Every run must end by itself within 10 s of the signal,
without a crash, leave a valid 936-byte record behind (where the settings file can be written
at all), leave what was planted as it was, and (in a sanitizer build) write no sanitizer
report.

The damaged files are made here from a record the program itself wrote on a first start:
every field of the record layout set to its extremes (negative, 0, INT_MAX, INT_MIN; NaN,
infinities and huge values in the doubles), random bytes under a valid header, truncated and
long files, and the known hard cases (the 8-byte file that brings up a message box).

The special files are a FIFO, a folder, a link to /dev/zero (or /dev/urandom) and a dangling
link, under "Kalvendor.ini", "Kalvendor-extra.ini", a memory file, "dtrace.txt", the names of
the recordings about to be made and a file chosen for playback. The nested loops are the
memory file chooser, the wave player's file chooser, the configuration dialog and a message
box. The runs that need the menus run on a private X server each (Xvfb, driven by xdotool);
they are left out, with a line saying so, where those are missing.

  settings_sweep.py --program build/app/kalvendor [--count 300] [--jobs N] [--seconds 2]
"""
import argparse
import concurrent.futures
import queue
import math
import os
import random
import re
import shutil
import signal
import stat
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


def xdotool(display, *args):
    """Runs xdotool on `display`; its standard output, or None when it failed."""
    env = dict(os.environ, DISPLAY=display)
    done = subprocess.run(["xdotool", *args], env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=30)
    return done.stdout if done.returncode == 0 else None


def window_of(display, pid, title, wait_s=15.0):
    """The visible window of process `pid` whose title matches `title`, waited for; or None."""
    until = time.monotonic() + wait_s
    while time.monotonic() < until:
        found = xdotool(display, "search", "--onlyvisible", "--pid", str(pid), "--name", title)
        if found and found.split():
            return found.split()[0]
        time.sleep(0.1)
    return None


def drive(display, pid, steps):
    """Carries out the steps of a menu action; a failure text, or None once all were done.
    Steps: ("focus", title) focuses the window; ("key", keys); ("type", text); ("wait", title)."""
    for step, arg in steps:
        if step in ("focus", "wait"):
            window = window_of(display, pid, arg)
            if window is None:
                return f"no window titled {arg!r} appeared"
            if step == "focus" and xdotool(display, "windowfocus", "--sync", window) is None:
                return f"the window {arg!r} could not be focused"
        elif step == "key":
            xdotool(display, "key", "--delay", "50", *arg.split())
        elif step == "type":
            xdotool(display, "type", "--delay", "5", arg)
        time.sleep(0.2)
    return None


def run_once(program, folder, seconds, display=None, steps=(), record_expected=True, check=None):
    """Starts the program in `folder` (on the X server `display` when given, else offscreen),
    carries out `steps` (see drive), sends SIGTERM `seconds` later; returns a failure text or
    None. `check(folder)` adds a failure text of its own."""
    runtime = os.path.join(folder, "runtime")
    home = os.path.join(folder, "home")  # not the working folder: a start in the home folder moves to the data folder
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ)
    env.update(XDG_RUNTIME_DIR=runtime, HOME=home, TMPDIR=runtime)
    if display:
        env.update(QT_QPA_PLATFORM="xcb", DISPLAY=display)
    else:
        env.update(QT_QPA_PLATFORM="offscreen")
    # The sanitizer runtimes share one log path: every report of the run lands in report.<pid>.
    for var in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"):
        previous = env.get(var, "")
        env[var] = (previous + ":" if previous else "") + "log_path=" + os.path.join(folder, "report")
    proc = subprocess.Popen([program], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    unreached = drive(display, proc.pid, steps) if steps else None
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
    if code != 0:
        return f"exit status {code}"
    if unreached:
        return unreached
    if record_expected:
        path = os.path.join(folder, "Kalvendor.ini")
        if not os.path.isfile(path):
            return "no Kalvendor.ini afterwards"
        with open(path, "rb") as f:
            data = f.read()
        if len(data) != RECORD_SIZE or struct.unpack_from("<ii", data, 0) != (RECORD_SIZE, RECORD_VERSION):
            return f"Kalvendor.ini afterwards is {len(data)} bytes, header {struct.unpack_from('<ii', data + bytes(8), 0)}"
    return check(folder) if check else None


# --- Special files -------------------------------------------------------------------------

PRECIOUS = b"precious data"


def plant(path, kind, folder):
    """Puts a special file of `kind` at `path`; returns how to tell afterwards that it is
    still there as it was (a function of nothing giving a failure text or None)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if kind == "fifo":
        os.mkfifo(path, 0o600)
        return lambda: None if stat.S_ISFIFO(os.lstat(path).st_mode) else f"the FIFO {path} was replaced"
    if kind == "folder":
        os.mkdir(path)
        return lambda: None if os.path.isdir(path) and not os.path.islink(path) else f"the folder {path} was replaced"
    if kind in ("link to /dev/zero", "link to /dev/urandom"):
        os.symlink(kind.split()[-1], path)
        return lambda: None
    if kind == "dangling link":
        os.symlink(os.path.join(folder, "nowhere"), path)
        return lambda: None if not os.path.exists(os.path.join(folder, "nowhere")) else "a dangling link was followed"
    if kind == "link to a file":
        target = os.path.join(folder, "precious.txt")
        if not os.path.exists(target):
            with open(target, "wb") as f:
                f.write(PRECIOUS)
        os.symlink(target, path)

        def unchanged():
            with open(target, "rb") as f:
                return None if f.read() == PRECIOUS else f"{target} was written through the link {path}"
        return unchanged
    raise ValueError(kind)


SPECIAL_KINDS = ["fifo", "folder", "link to /dev/zero", "dangling link"]


def special_cases(base):
    """(name, setup(folder) -> check, record_expected) for every special file under every
    name the program opens at start and at exit."""
    cases = []
    names = {
        "Kalvendor.ini": SPECIAL_KINDS,
        "Kalvendor-extra.ini": SPECIAL_KINDS + ["link to /dev/urandom"],
        "radiomems/radiomem01.ini": SPECIAL_KINDS,
        "dtrace.txt": SPECIAL_KINDS,
    }
    for name, kinds in names.items():
        for kind in kinds:
            def setup(folder, name=name, kind=kind):
                if name != "Kalvendor.ini":
                    with open(os.path.join(folder, "Kalvendor.ini"), "wb") as f:
                        f.write(base)
                keeps = plant(os.path.join(folder, name), kind, folder)
                # The settings file and the trace are made afresh at start: what was planted
                # is replaced (a folder cannot be) and never written through. The extra
                # settings and the memory files are only read: what they are stays.
                replaced = name in ("Kalvendor.ini", "dtrace.txt") and kind != "folder"
                return None if replaced else keeps
            record = not (name == "Kalvendor.ini" and kind == "folder")
            cases.append((f"{name} is a {kind}", setup, record))
    return cases


def recording_names(pattern, tuned_hz, seconds_ahead):
    """The names a recorder started in the next `seconds_ahead` seconds can take."""
    now = time.time()
    names = []
    for ahead in range(-1, seconds_ahead):
        t = time.localtime(now + ahead)
        names.append(pattern % (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, tuned_hz))
    return names


MAIN = "^Kalvendor"
MEMORY_CHOOSER = [("focus", MAIN), ("key", "alt+r"), ("key", "s"), ("wait", "^Select Kalvendor ini File$")]
CONFIGURATION = [("focus", MAIN), ("key", "alt+e"), ("key", "c"), ("wait", "^Kalvendor configuration$")]
PLAYER_CHOOSER = [("focus", MAIN), ("key", "alt+f"), ("key", "p"), ("focus", "^Wave Player$"), ("key", "space"),
                  ("wait", "^Select Kalvendor Wav File$")]
IQ_RECORDER = [("focus", MAIN), ("key", "alt+f"), ("key", "s"), ("wait", "Recording wave file")]
OUTPUT_RECORDER = [("focus", MAIN), ("key", "alt+f"), ("key", "a"), ("wait", "Demodulated signal recorder")]


def ui_cases(base):
    """(name, setup(folder) -> (steps, check)) for the runs that need the menus."""
    tuned_hz = struct.unpack_from("<i", base, 20)[0]

    def with_record(folder):
        with open(os.path.join(folder, "Kalvendor.ini"), "wb") as f:
            f.write(base)

    cases = []
    for name, steps in (("the memory file chooser", MEMORY_CHOOSER), ("the configuration dialog", CONFIGURATION),
                        ("the wave player's file chooser", PLAYER_CHOOSER)):
        def setup(folder, steps=steps):
            with_record(folder)
            return steps, None
        cases.append((f"SIGTERM with {name} open", setup))

    def message_box(folder):
        with open(os.path.join(folder, "Kalvendor.ini"), "wb") as f:
            f.write(struct.pack("<ii", RECORD_SIZE, RECORD_VERSION))  # "Format not supported" at start
        return [("wait", "^Player$")], None
    cases.append(("SIGTERM with a message box open", message_box))

    for kind in ("fifo", "link to /dev/zero"):
        def play(folder, kind=kind):
            with_record(folder)
            path = os.path.join(folder, "chosen.wav")
            keeps = plant(path, kind, folder)
            return PLAYER_CHOOSER + [("type", path), ("key", "Return"), ("focus", MAIN)], lambda _: keeps()
        cases.append((f"playing a {kind}", play))

    recorders = (("I/Q", IQ_RECORDER, "radiowaves", "RX%.4d%.2d%.2dh%.2dm%.2ds%.2d_%.8d.wav"),
                 ("output", OUTPUT_RECORDER, "receptions", "OutRX%.4d%.2d%.2dh%.2dm%.2ds%.2d_%.8d.wav"))
    for label, steps, sub, pattern in recorders:
        for kind in ("link to a file", "fifo", "dangling link", "folder"):
            def record(folder, steps=steps, sub=sub, pattern=pattern, kind=kind):
                with_record(folder)
                # Every name the recorder can take while the run starts, planted.
                keeps = [plant(os.path.join(folder, sub, n), kind, folder) for n in recording_names(pattern, tuned_hz, 40)]

                def check(_):
                    for k in keeps:
                        failure = k()
                        if failure:
                            return failure
                    made = [n for n in os.listdir(os.path.join(folder, sub)) if re.search(r"-\d+\.wav$", n)]
                    return None if made else "no recording was made under the next free name"
                return steps, check
            cases.append((f"{label} recording over a {kind} at its name", record))
    return cases


def have_x_tools():
    return shutil.which("Xvfb") is not None and shutil.which("xdotool") is not None


class Displays:
    """One private X server per worker, handed out and given back."""

    def __init__(self, count):
        self.servers = []
        self.free = queue.Queue()
        number = 28000 + os.getpid() % 1000 * 20
        for _ in range(count):
            while os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
                number += 1
            server = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.servers.append(server)
            display = f":{number}"
            until = time.monotonic() + 10
            while not os.path.exists(f"/tmp/.X11-unix/X{number}") and time.monotonic() < until:
                time.sleep(0.05)
            self.free.put(display)
            number += 1

    def take(self):
        return self.free.get()

    def give(self, display):
        self.free.put(display)

    def close(self):
        for server in self.servers:
            server.terminate()
        for server in self.servers:
            try:
                server.wait(timeout=5)
            except subprocess.TimeoutExpired:
                server.kill()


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
        jobs = []  # (name, run(folder) -> failure or None)
        for name, data in damaged_files(base, args.count, random.Random(args.seed)):
            def damaged(folder, data=data):
                with open(os.path.join(folder, "Kalvendor.ini"), "wb") as f:
                    f.write(data)
                return run_once(program, folder, args.seconds)
            jobs.append((name, damaged))
        for name, setup, record in special_cases(base):
            def special(folder, setup=setup, record=record):
                keeps = setup(folder)
                return run_once(program, folder, args.seconds, record_expected=record,
                                check=(lambda _: keeps()) if keeps else None)
            jobs.append((name, special))
        displays = None
        if have_x_tools():
            displays = Displays(max(1, args.jobs))
            for name, setup in ui_cases(base):
                def ui(folder, setup=setup):
                    steps, check = setup(folder)
                    display = displays.take()
                    try:
                        return run_once(program, folder, args.seconds, display=display, steps=steps, check=check)
                    finally:
                        displays.give(display)
                jobs.append((name, ui))
        else:
            print("sweep: Xvfb or xdotool missing: the runs with menus and nested loops are left out", flush=True)

        def one(index_job):
            index, (name, run) = index_job
            folder = os.path.join(scratch, f"case{index:04d}")
            os.makedirs(folder)
            failure = run(folder)
            if failure is None and not args.keep:
                shutil.rmtree(folder, ignore_errors=True)
            return name, folder, failure

        failed = 0
        started = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            for done, (name, folder, failure) in enumerate(pool.map(one, enumerate(jobs)), 1):
                if failure:
                    failed += 1
                    print(f"FAILED {name}: {failure}" + (f" (kept in {folder})" if args.keep else ""), flush=True)
                if done % 50 == 0:
                    print(f"  {done}/{len(jobs)} runs, {time.monotonic() - started:.0f} s", flush=True)
        if displays:
            displays.close()
        print(f"sweep: {len(jobs) - failed} passed, {failed} failed")
        return 1 if failed else 0
    finally:
        if not args.keep:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
