// The event list drawn as a piano roll: time across with bars and beats,
// notes up with octave lines, one colour per channel, controller streams as
// thin curves below, and a legend naming each channel's program.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "midi/midi_output.h"

namespace tes {

struct PianoRollInput {
  std::span<const MidiEvent> events;  // in time order
  int tempoBpm = 60;
  int maxBeats = 0;                         // > 0: playback stops after this beat
  std::array<std::int16_t, 16> programs{};  // per channel, -1 = none set
  std::vector<std::string> programNames;    // the 128 General MIDI names
  std::vector<std::string> drumNames;       // by note on the drum channel; may be short or empty
  std::string title;
};

constexpr int kPianoRollWidth = 1200;

// The General MIDI program names of the home folder's gen_midi.asc (its
// first choice is "no program"); numbers for programs the file lacks.
std::vector<std::string> gm_ProgramNames();

// The event list after the last fire, with the tempo, beat limit and
// programs in force.
PianoRollInput pianoRoll_Input(std::string title);

// The legend's lines: for each channel with events, its program and how
// many notes it plays, e.g. "Channel 1: Vibraphone  (64 notes)".
std::vector<std::string> pianoRoll_Legend(const PianoRollInput& in);

// The percussion names of the home folder's drumset.asc by note (choice k
// plays note k + 24); empty names where the file has none.
std::vector<std::string> gm_DrumNames();

// Draws the piano roll and writes it as a PNG file at path. Empty on
// success, else the reason.
std::string write_PianoRoll(const std::string& path, const PianoRollInput& in);

}  // namespace tes
