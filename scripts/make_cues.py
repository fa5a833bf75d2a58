#!/usr/bin/env python3
"""Writes the sound cues (short mono WAV files) into data/sounds. Run it again
after changing a cue. Each cue is a few soft bell-like tones: a sine with two
quiet overtones, a short attack and an exponential decay, so that nothing
clicks and nothing is loud."""
import math
import os
import struct
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data", "sounds")
RATE = 22050
PEAK = 0.45  # of full scale: cues sit well below music


def note(freq):
    """Frequency of a note name such as "C5" or "G#4" (A4 = 440 Hz)."""
    names = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    step = names[freq[0]]
    rest = freq[1:]
    if rest.startswith("#"):
        step += 1
        rest = rest[1:]
    elif rest.startswith("b"):
        step -= 1
        rest = rest[1:]
    octave = int(rest)
    return 440.0 * 2 ** ((step + 12 * (octave - 4)) / 12.0)


def tone(buf, start, freq, length, level=1.0, decay=6.0, glide=0.0):
    """Adds one tone at `start` seconds lasting `length` seconds. `glide` bends
    the pitch by that many semitones over the tone."""
    first = int(start * RATE)
    count = int(length * RATE)
    attack = int(0.006 * RATE)
    release = int(0.02 * RATE)
    phase = 0.0
    for i in range(count):
        t = i / RATE
        f = freq * 2 ** (glide * (i / count) / 12.0)
        phase += 2 * math.pi * f / RATE
        env = math.exp(-decay * t)
        if i < attack:
            env *= i / attack
        if i > count - release:
            env *= (count - i) / release
        s = math.sin(phase) + 0.25 * math.sin(2 * phase) + 0.08 * math.sin(3 * phase)
        at = first + i
        if at < len(buf):
            buf[at] += level * env * s


def write(name, seconds, tones):
    buf = [0.0] * int(seconds * RATE)
    for args in tones:
        tone(buf, *args)
    top = max(1e-9, max(abs(s) for s in buf))
    scale = PEAK / top
    frames = b"".join(struct.pack("<h", int(round(s * scale * 32767))) for s in buf)
    with wave.open(os.path.join(OUT, name), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


def main():
    os.makedirs(OUT, exist_ok=True)
    # A rising major arpeggio that rings out: hello.
    write("teshello.wav", 1.0, [
        (0.00, note("C5"), 0.9, 0.8, 4.0),
        (0.09, note("E5"), 0.8, 0.7, 4.0),
        (0.18, note("G5"), 0.7, 0.7, 4.0),
        (0.27, note("C6"), 0.7, 0.6, 4.5),
    ])
    # A quick upward pop: something new is there.
    write("tescreat.wav", 0.22, [
        (0.00, note("G5"), 0.2, 0.8, 14.0, 5.0),
        (0.06, note("D6"), 0.16, 0.5, 16.0),
    ])
    # One light bell: help.
    write("tesbeep1.wav", 0.2, [
        (0.00, note("A5"), 0.2, 1.0, 16.0),
    ])
    # Two equal notes: a copy.
    write("tesbeep3.wav", 0.26, [
        (0.00, note("E6"), 0.11, 0.9, 20.0),
        (0.12, note("E6"), 0.14, 0.9, 18.0),
    ])
    # A short falling pair: something went away.
    write("tesbeep4.wav", 0.3, [
        (0.00, note("G5"), 0.14, 0.9, 14.0),
        (0.11, note("C5"), 0.19, 0.9, 12.0, -2.0),
    ])
    # A low "uh-uh", the second note a little lower: refused.
    write("tesuhuh.wav", 0.42, [
        (0.00, note("E4"), 0.17, 1.0, 9.0),
        (0.21, note("C#4"), 0.21, 1.0, 8.0, -1.0),
    ])


if __name__ == "__main__":
    main()
