#!/usr/bin/env python3
"""Writes the benchmark's long piece: five minutes on eight channels (seven
instruments and drums, each with its own pan, reverb and chorus), as a
format 1 MIDI file with one track per channel. The same file every time.
    make_long_piece.py OUT.mid
"""
import random
import sys

import mido

TICKS = 480          # per beat
BEATS = 600          # five minutes at 120 beats per minute
# channel, program, pan, reverb, chorus, lowest key, key range, notes per beat, beats held (min, max)
PARTS = [
    (0, 0, 40, 60, 20, 48, 24, 0.75, (0.5, 2.0)),    # piano
    (1, 48, 90, 90, 60, 55, 12, 0.30, (2.0, 6.0)),   # strings
    (2, 33, 64, 30, 0, 33, 12, 0.90, (0.4, 1.0)),    # bass
    (3, 73, 100, 80, 40, 67, 19, 0.55, (0.5, 1.5)),  # flute
    (4, 25, 20, 50, 70, 52, 17, 0.80, (0.3, 1.2)),   # guitar
    (5, 88, 64, 110, 90, 48, 12, 0.18, (4.0, 8.0)),  # pad
    (6, 56, 110, 70, 30, 58, 14, 0.45, (0.3, 1.0)),  # trumpet
    (9, 0, 64, 40, 0, 35, 16, 1.50, (0.1, 0.3)),     # drums
]


def part_Track(rng, channel, program, pan, reverb, chorus, low, span, rate, held):
    events = []  # (tick, order, message)
    for number, value in ((7, 100), (10, pan), (91, reverb), (93, chorus)):
        events.append((0, 0, mido.Message('control_change', channel=channel, control=number, value=value)))
    if channel != 9:
        events.append((0, 1, mido.Message('program_change', channel=channel, program=program)))
    count = int(BEATS * rate)
    for _ in range(count):
        start = rng.randrange(0, (BEATS - 8) * TICKS // 60) * 60
        length = int(rng.uniform(*held) * TICKS)
        key = low + rng.randrange(span)
        velocity = rng.randrange(60, 120)
        events.append((start, 3, mido.Message('note_on', channel=channel, note=key, velocity=velocity)))
        events.append((start + length, 2, mido.Message('note_off', channel=channel, note=key, velocity=0)))
    events.sort(key=lambda e: (e[0], e[1]))
    track = mido.MidiTrack()
    now = 0
    for tick, _, message in events:
        track.append(message.copy(time=tick - now))
        now = tick
    track.append(mido.MetaMessage('end_of_track', time=0))
    return track


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    rng = random.Random(4711)
    song = mido.MidiFile(type=1, ticks_per_beat=TICKS)
    for part in PARTS:
        song.tracks.append(part_Track(rng, *part))
    song.save(sys.argv[1])


if __name__ == '__main__':
    main()
