// The MIDI dump: a text line for every message a playback sends, written to
// "mididump.txt" while the dump switch is on.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace tes {

struct DumpFileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using DumpFile = std::unique_ptr<std::FILE, DumpFileClose>;

inline constexpr const char* kMidiDumpName = "mididump.txt";

// Creates the dump file anew with its first line; null when it cannot be
// created.
DumpFile open_MidiDump(const char* path = kMidiDumpName);
// One line: event number (1 for the list's first event), the four bytes of
// the short message sent, and the event's time (16.16 beats).
void writeDumpLine(std::FILE* file, int eventNumber, const std::array<std::uint8_t, 4>& bytes, std::int32_t time);

}  // namespace tes
