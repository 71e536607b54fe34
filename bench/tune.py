#!/usr/bin/env python3
"""Writes a march-like MIDI tune of a given length for the memory bench: trumpet, horn, tuba
and drums as "Passport.mid" has, but denser (some 11 notes a second against its 7) and never
repeating, so that its rendering compresses no better than the game's own tune.
Usage: bench/tune.py SECONDS OUT.mid"""
import random
import struct
import sys

TPQ, TEMPO = 480, 500000  # 120 beats a minute: a beat is half a second


def var(n):
    out = [n & 0x7F]
    while n > 0x7F:
        n >>= 7
        out.insert(0, 0x80 | (n & 0x7F))
    return bytes(out)


def track(events):
    """events: (tick, bytes) in any order; gives an MTrk chunk."""
    data, last = b"", 0
    for tick, ev in sorted(events, key=lambda e: (e[0], e[1][0] & 0xF0 != 0x80)):
        data += var(tick - last) + ev
        last = tick
    data += var(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + data


def note(events, ch, key, vel, at, ticks):
    events.append((at, bytes([0x90 | ch, key, vel])))
    events.append((at + ticks, bytes([0x80 | ch, key, 0])))


def main():
    seconds, out = float(sys.argv[1]), sys.argv[2]
    beats = int(seconds * 2)
    rnd = random.Random(31)
    tempo = [(0, b"\xff\x51\x03" + TEMPO.to_bytes(3, "big"))]
    trumpet, horn, tuba, drums = [(0, b"\xc0\x38")], [(0, b"\xc1\x3c")], [(0, b"\xc2\x3a")], []
    scale = [0, 2, 4, 5, 7, 9, 11]
    key, step = 60, 0
    for beat in range(beats):
        at = beat * TPQ
        root = 48 + scale[(beat // 4) % 7] + rnd.choice([0, 0, 12])
        for half in (0, TPQ // 2):  # the melody in eighths, a random walk on the scale
            step = max(-7, min(10, step + rnd.choice([-2, -1, 1, 2])))
            pitch = key + 12 * (step // 7) + scale[step % 7]
            note(trumpet, 0, pitch, rnd.randint(80, 110), at + half, TPQ // 2 - 20)
        note(tuba, 2, root - 12, 100, at, TPQ - 40)
        if beat % 2 == 0:
            for third in (0, 4, 7):
                note(horn, 1, root + third, rnd.randint(70, 90), at, 2 * TPQ - 40)
        note(drums, 9, 36 if beat % 2 == 0 else 38, 110, at, TPQ // 4)
        note(drums, 9, 42, rnd.randint(60, 90), at + TPQ // 2, TPQ // 4)
    tracks = [track(t) for t in (tempo, trumpet, horn, tuba, drums)]
    with open(out, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), TPQ) + b"".join(tracks))


main()
