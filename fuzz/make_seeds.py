#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (corpus/NAME/*). Run it again after changing it;
the seeds are committed so that the replay tests and the fuzzers start from the same inputs."""
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SYN, DLE, STX, ETX, SUB = 0x16, 0x10, 0x02, 0x03, 0x1A


def crc16(data):
    """CRC-16, polynomial 0x1021, initial 0, no reflection (XMODEM)."""
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else (crc << 1)
            crc &= 0xFFFF
    return crc


def frame(payload):
    out = bytearray([SYN] * 4 + [DLE, STX])
    i = 0
    while i < len(payload):
        if payload[i] == DLE and i + 1 < len(payload) and payload[i + 1] == DLE:
            out += bytes([DLE, SUB])
            i += 2
            continue
        if payload[i] == DLE:
            out += bytes([DLE, DLE])
        else:
            out.append(payload[i])
        i += 1
    crc = crc16(payload)
    out += bytes([DLE, ETX, crc >> 8, crc & 0xFF])
    return bytes(out)


REPLIES = {
    "ok_a": bytes([0x03, ord("A")]),
    "refused_b": bytes([0x83, ord("B")]),
    "error_0f": bytes([0x83, 0x0F]),
    "info": bytes([0x03, ord("D")]) + bytes.fromhex("5132313001070003345153020000BB80"),
    "stuffed": bytes([0x03, ord("C"), DLE, DLE, DLE, 0x55]),
}


def record(**fields):
    """A 936-byte settings record: header 936/115 and zeros, with the given (offset, bytes)."""
    data = bytearray(936)
    struct.pack_into("<ii", data, 0, 936, 115)
    for offset, raw in fields.values():
        data[offset:offset + len(raw)] = raw
    return bytes(data)


SETTINGS = {
    "zeros": record(),
    "header_only": struct.pack("<ii", 936, 115),
    "seven_bytes": struct.pack("<ii", 936, 115)[:7],
    "wrong_version": struct.pack("<ii", 936, 114) + bytes(928),
    "long_file": record() + bytes(1064),
    "nan_gain": record(gain=(192, struct.pack("<d", math.nan)), phase=(200, struct.pack("<d", math.inf))),
    "huge_rect": record(rect=(32, struct.pack("<iiii", 0, 0, 32767, 32767))),
    "int_extremes": record(bw=(120, struct.pack("<i", 2**31 - 1)), mode=(212, struct.pack("<i", -2**31)),
                           rate=(216, struct.pack("<i", 7))),
}


RIGCTL = {
    "connect": b"\\chk_vfo\n\\dump_state\nv\nf\nf\ns\nm\n\\get_powerstat\nq\n",
    "sets": b"F 7050000\nM LSB 2400\nL AF 0.5\nL ATT 10\nV VFOA\nT 0\n",
    "extended": b"+f\n;m\n|\\get_freq\n+F 14070000\n,M USB 0\n+l STRENGTH\n",
    "bad": b"F nan\nF 1e300\nM DRM 0\nL ATT 15\nX\n\\no_such\nF %s%n\n",
}

LISTENER = {
    "session": b'{"cmd":"hello","codec":"opus"}\n{"cmd":"tune","hz":7001000}\n{"cmd":"mode","mode":"cqam-stereo"}\n'
               b'{"cmd":"passband","upper":2400,"lower":200}\n{"cmd":"agc","agc":1}\n{"cmd":"nr","on":true}\n'
               b'{"cmd":"step","hz":1000}\n{"cmd":"waterfall","width":512}\n',
    "operator": b'{"cmd":"hello","token":"knob","codec":"pcm"}\n{"cmd":"centre","hz":9000000}\n'
                b'{"cmd":"antenna","antenna":1}\n{"cmd":"attenuator","index":2}\n{"cmd":"ifgain","index":3}\n',
    "bad": b'{"cmd":"hello"}\n{"cmd":"tune","hz":7100000}\n{"cmd":"tune","hz":1e999}\n',
    "escapes": b'{"cmd":"hello","password":"a\\u0041\\"\\\\\\/"}\n{ "hz" : 6990000 , "cmd" : "tune" }\n',
}


def serial_samples(payload_bytes, rate=48000, level=32000):
    """I samples of 4800 bit/s characters: start bit at space (+), 8 data bits LSB first
    (1 = mark, negative), stop bit at mark, with idle mark before and after."""
    per_bit = rate / 4800.0
    bits = [1] * 40
    for byte in payload_bytes:
        bits += [0] + [(byte >> k) & 1 for k in range(8)] + [1]
    bits += [1] * 40
    samples = []
    t = 0.0
    for bit in bits:
        t += per_bit
        while len(samples) < int(t):
            samples.append(-level if bit else level)
    return samples


def inband(payload_bytes, rate_index=0):
    rates = [48000, 44100, 22050, 11025]
    samples = serial_samples(payload_bytes, rates[rate_index])
    out = bytearray([rate_index | (1 << 2)])  # delay 0
    for s in samples:
        out += struct.pack("<hh", s, 0)
    return bytes(out)


def chunk(cid, body):
    return cid + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def wav(chunks, riff_size=None):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body) if riff_size is None else riff_size) + body


def fmt(channels=2, rate=48000, bits=16):
    align = channels * bits // 8
    return chunk(b"fmt ", struct.pack("<HHIIHH", 1, channels, rate, rate * align, align, bits))


def frames(n):
    return b"".join(struct.pack("<hh", i % 3000, -(i % 3000)) for i in range(n))


def settings_block(input_mode=0, centre=7000000, bandwidth=3000, mode=2, rate=48000):
    start = struct.pack("<8H", 2026, 1, 4, 1, 23, 59, 30, 0)
    end = struct.pack("<8H", 2026, 1, 5, 2, 0, 0, 20, 0)
    return struct.pack("<5i", input_mode, centre, bandwidth, mode, rate) + start + end + struct.pack("<i", 0)


def info(block, tuned=None):
    # Our recordings keep the tuned frequency in an "ITUN" text just before the block.
    items = chunk(b"ISFT", b"Kalvendor Ver 0.99a")
    if tuned is not None:
        items += chunk(b"ITUN", tuned)
    return chunk(b"LIST", b"INFO" + items + chunk(b"ICMT", block))


WAVS = {
    "plain_48000": wav([fmt(), chunk(b"data", frames(3000))]),
    "recording_22050": wav([fmt(rate=22050), chunk(b"data", frames(2048)), info(settings_block(rate=22050, mode=3))]),
    "recording_tuned": wav([fmt(), chunk(b"data", frames(2048)), info(settings_block(), b"TUNED FREQ 7001200 Hz\0\0\0")]),
    "bad_settings": wav([fmt(), chunk(b"data", frames(1000)), info(settings_block(rate=7, mode=99))]),
    "list_and_odd_chunk_first": wav([fmt(rate=11025), info(b"short"), chunk(b"abcd", b"\1\2\3"), chunk(b"data", frames(500))]),
    "data_size_past_end": wav([fmt(), chunk(b"data", frames(900))])[:-1001],
    "data_size_zero": wav([fmt(), b"data" + struct.pack("<I", 0) + frames(700)]),
    "mono": wav([fmt(channels=1), chunk(b"data", frames(100))]),
    "huge_chunk_sizes": wav([fmt(), b"junk" + struct.pack("<I", 0xFFFFFFF0), chunk(b"data", frames(10))], 0xFFFFFFFF),
}

# "Kalvendor-extra.ini" as written by the program, by hand, and damaged.
EXTRA = {
    "written": b"nr.enabled = 1\nnr.strength = 0.75\nudp.enabled = 0\nudp.host = 127.0.0.1\nudp.port = 7355\nudp.channels = 2\n",
    "by_hand": b"# my settings\n; old style comment\n\n  udp.port=4532  \r\nremote.port = 4533\nunknown.key = kept as it is\n",
    "damaged": b"no equals sign here\n = no key\nudp.port = abc\nnr.strength = 7\nnr.enabled = maybe\n\x00\xff=\x01\n",
    "no_final_newline": b"udp.host = ::1",
    "repeated_keys": b"udp.port = 1\nudp.port = 2\nudp.port = 65536\nnr.strength = nan\nnr.strength = -0\n",
    "crlf_only": b"\r\n\r\n\r\n",
}


# kalvendor-demod command lines, the arguments separated by NUL bytes.
DEMOD = {
    "one_file": ["--mode", "AM", "--agc", "off", "-o", "out.wav", "in.wav"],
    "attached_values": ["--mode=usb", "--offset=-1500", "--bandwidth=2400", "--out-dir=out", "a.wav", "b.wav"],
    "tune_and_centre": ["--centre", "7000000", "--tune", "7001500", "--iq-delay", "1", "--iq-gain", "1.02", "x.wav"],
    "edges_and_jobs": ["--low", "300", "--high", "2700", "-j", "4", "--nb", "--aiqb", "--quiet", "--", "-odd.wav"],
    "unknown_last": ["in.wav", "--version2"],
    "missing_value": ["in.wav", "--mode"],
    "help_version": ["--help", "--version"],
}


def write(folder, name, data):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


# dsp_twins: a header of 8 bytes (block kind, transform size, delay, DC weight, I/Q gain,
# phase, output scale, tone bin; see dsp_twins.cpp), then the bytes of the block.
def twins(kind, power, rest, delay=1, dc=59, gain=128, phase=128, scale=16, tone_bin=8):
    return bytes([kind, power - 2, delay, dc, gain, phase, scale, tone_bin]) + rest


def noise_bytes(n, seed):
    out, x = bytearray(), seed
    for _ in range(n):
        x = (1103515245 * x + 12345) % (1 << 31)
        out.append(x >> 23)
    return bytes(out)


DSP_TWINS = {
    "doubles_4096": twins(0, 6, b"".join(struct.pack("<d", math.sin(i) * 1000.0) for i in range(512))),
    "samples_1024": twins(1, 5, noise_bytes(4096, 7), delay=0),
    "zeros_256": twins(2, 4, b""),
    "full_scale_4096": twins(3, 6, noise_bytes(64, 3), delay=2, scale=255),
    "subnormal_64": twins(4, 3, noise_bytes(256, 5)),
    "tone_on_bin_edge_4096": twins(5, 6, noise_bytes(16, 9), tone_bin=40),
    "tone_on_bin_edge_16": twins(5, 2, b"", tone_bin=1),
    # I and Q of unequal gain and not quite in quadrature: an image for the image correction
    "imbalanced_tone_4096": twins(0, 6, b"".join(
        struct.pack("<dd", 1000.0 * math.cos(2 * math.pi * 5 * i / 256),
                    1100.0 * math.sin(2 * math.pi * 5 * i / 256 + 0.1)) for i in range(256))),
}


def main():
    for name, payload in REPLIES.items():
        write("reply_parser", name, frame(payload))
    write("reply_parser", "two_frames_and_noise", b"\x00\xff" + frame(REPLIES["ok_a"]) + b"\x16\x10" + frame(REPLIES["info"]))
    for name, data in SETTINGS.items():
        write("settings_load", name, data)
        write("memory_load", name, data)
    for name, text in RIGCTL.items():
        write("rigctl_request", name, text)
    for name, text in LISTENER.items():
        write("listener_message", name, text)
    write("inband_data", "ok_reply_48000", inband(frame(REPLIES["ok_a"]), 0))
    write("inband_data", "info_reply_22050", inband(frame(REPLIES["info"]), 2))
    write("inband_data", "quiet", bytes([0]) + bytes(4 * 512))
    for name, data in WAVS.items():
        write("wav_read", name, data)
    for name, words in DEMOD.items():
        write("demod_command_line", name, b"\0".join(w.encode() for w in words))
    for name, data in DSP_TWINS.items():
        write("dsp_twins", name, data)
    for name, data in EXTRA.items():
        write("extra_settings", name, data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
