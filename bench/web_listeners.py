#!/usr/bin/env python3
"""Synthetic web listeners against the running program, loopback only: the program runs
without a window on the simulated receiver (pinned to one core with --core), and N
listeners connect over WebSocket, each on its own frequency and mode of the band. For each N
it measures, over a window of seconds: the program's CPU (all its threads, from /proc), the
audio packets every listener got (a gap is a missing sequence number or fewer packets than
the capture's time gives), the packets and rows the server dropped for them, and the kbit/s
of audio and of waterfall per listener.

  web_listeners.py KALVENDOR [--core 12] [--counts 0,50,100,200] [--seconds 15] [--clients-on 0-9]

The clients run in four processes on the cores given by --clients-on (never the program's).
"""
import argparse
import asyncio
import base64
import json
import multiprocessing
import os
import random
import socket
import struct
import subprocess
import sys
import tempfile
import time

MODES = ["usb", "lsb", "cw", "am", "ams", "fm", "ubs", "lbs"]
BAND_LOW, BAND_HIGH = 6972000, 7018000


async def listener(port, index, seconds, start_at, results):
    await asyncio.sleep(index * 0.01)  # listeners arrive one after another, not all in one instant
    try:
        reader, writer = await asyncio.open_connection("127.0.0.1", port)
    except OSError:
        results.append({"failed": True})
        return
    key = base64.b64encode(os.urandom(16)).decode()
    writer.write(("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % key).encode())
    try:
        await reader.readuntil(b"\r\n\r\n")
    except (asyncio.IncompleteReadError, ConnectionError):
        results.append({"failed": True})
        return

    def text(obj):
        payload = json.dumps(obj).encode()
        mask = os.urandom(4)
        writer.write(bytes([0x81, 0x80 | len(payload)]) + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    text({"cmd": "hello", "codec": "opus"})
    text({"cmd": "mode", "mode": MODES[index % len(MODES)]})
    text({"cmd": "tune", "hz": BAND_LOW + (index * 7919) % (BAND_HIGH - BAND_LOW)})
    await writer.drain()
    stats = {"packets": 0, "gaps": 0, "audio_bytes": 0, "row_bytes": 0, "rows": 0, "dropped_packets": 0,
             "dropped_rows": 0}
    last_sequence = None
    counting = False
    end_at = start_at + seconds
    try:
        while True:
            remaining = end_at - time.time()
            if remaining <= 0:
                break
            head = await asyncio.wait_for(reader.readexactly(2), remaining)
            length = head[1] & 0x7F
            if length == 126:
                length = struct.unpack(">H", await reader.readexactly(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", await reader.readexactly(8))[0]
            data = await reader.readexactly(length)
            now = time.time()
            if now >= end_at:
                break
            if head[0] & 0x0F != 2:
                continue
            kind = data[0]
            if kind in (1, 2):
                sequence = struct.unpack_from("<I", data, 8)[0]
                if counting:
                    stats["packets"] += 1
                    stats["audio_bytes"] += len(data)
                    if last_sequence is not None and sequence != last_sequence + 1:
                        stats["gaps"] += 1
                last_sequence = sequence
                counting = now >= start_at
            elif kind == 3 and counting:
                stats["rows"] += 1
                stats["row_bytes"] += len(data)
            elif kind == 4 and len(data) == 40:
                stats["dropped_rows"], stats["dropped_packets"] = struct.unpack_from("<II", data, 28)
    except asyncio.TimeoutError:
        pass
    except (asyncio.IncompleteReadError, ConnectionError):
        stats["gaps"] += 1
    writer.close()
    results.append(stats)


def client_process(port, indices, seconds, start_at, queue):
    async def run():
        results = []
        await asyncio.gather(*(guarded(port, i, seconds, start_at, results) for i in indices))
        return results
    queue.put(asyncio.run(run()))


async def guarded(port, index, seconds, start_at, results):
    try:
        await listener(port, index, seconds, start_at, results)
    except (OSError, asyncio.IncompleteReadError) as e:
        results.append({"failed": True, "why": repr(e)})


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def cores(text):
    out = set()
    for part in text.split(","):
        a, _, b = part.partition("-")
        out.update(range(int(a), int(b or a) + 1))
    return out


def main():
    p = argparse.ArgumentParser()
    p.add_argument("kalvendor")
    p.add_argument("--core", type=int, default=12)
    p.add_argument("--counts", default="0,50,100,200")
    p.add_argument("--seconds", type=float, default=15)
    p.add_argument("--clients-on", default="0-9")
    a = p.parse_args()
    folder = tempfile.mkdtemp(prefix="kv-web-bench-")
    port = free_port()
    with open(os.path.join(folder, "Kalvendor-extra.ini"), "w") as f:
        f.write("web.listeners=1000\n")  # the default of 20 would turn most of them away
    os.makedirs(os.path.join(folder, "home"))
    env = dict(os.environ, XDG_RUNTIME_DIR=folder, HOME=os.path.join(folder, "home"))  # not the working folder
    env.pop("DISPLAY", None)
    program = subprocess.Popen(["taskset", "-c", str(a.core), os.path.abspath(a.kalvendor), "--headless",
                                "--web=%d" % port], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    os.sched_setaffinity(0, cores(a.clients_on))
    time.sleep(4)
    print("listeners  program CPU (%% of core %d)  per listener  gaps  lost packets/rows  audio kbit/s  waterfall kbit/s" % a.core)
    try:
        for n in [int(c) for c in a.counts.split(",")]:
            settle = 3.0 + n * 0.015
            start_at = time.time() + settle
            queue = multiprocessing.Queue()
            groups = [list(range(i, n, 4)) for i in range(4)]
            workers = [multiprocessing.Process(target=client_process, args=(port, g, a.seconds, start_at, queue))
                       for g in groups if g]
            for w in workers:
                w.start()
            time.sleep(max(0.0, start_at - time.time()))
            c0, t0 = cpu_seconds(program.pid), time.time()
            time.sleep(a.seconds)
            c1, t1 = cpu_seconds(program.pid), time.time()
            results = []
            for _ in workers:
                results += queue.get(timeout=60)
            for w in workers:
                w.join(10)
            cpu = 100.0 * (c1 - c0) / (t1 - t0)
            if not results:
                print("%9d  %26.1f" % (n, cpu))
                time.sleep(2)
                continue
            all_results = results
            failed = sum(1 for r in results if r.get("failed"))
            results = [r for r in results if not r.get("failed")]
            if failed:
                whys = sorted(set(r.get("why", "no answer to the upgrade") for r in all_results if r.get("failed")))
                print("%d listeners could not connect or were cut off: %s" % (failed, "; ".join(whys[:3])))
            expected = a.seconds * 50
            short = sum(1 for r in results if r["packets"] < 0.97 * expected)
            gaps = sum(r["gaps"] for r in results) + short
            lost = (sum(r["dropped_packets"] for r in results), sum(r["dropped_rows"] for r in results))
            audio = sum(r["audio_bytes"] for r in results) * 8 / a.seconds / 1000 / len(results)
            rows = sum(r["row_bytes"] for r in results) * 8 / a.seconds / 1000 / len(results)
            print("%9d  %26.1f  %11.2f%%  %4d  %8d/%d  %12.1f  %16.1f" % (
                n, cpu, cpu / n, gaps, lost[0], lost[1], audio, rows))
            sys.stdout.flush()
            time.sleep(2)
    finally:
        program.terminate()
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            program.kill()
    return 0


if __name__ == "__main__":
    sys.exit(main())
