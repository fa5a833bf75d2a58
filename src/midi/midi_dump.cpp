// The MIDI dump file.
#include "midi/midi_dump.h"

namespace tes {

DumpFile open_MidiDump(const char* path) {
  DumpFile file(std::fopen(path, "w"));
  if (file) std::fputs("MIDI DUMP...\n", file.get());
  return file;
}

void writeDumpLine(std::FILE* file, int eventNumber, const std::array<std::uint8_t, 4>& bytes, std::int32_t time) {
  if (!file) return;
  const int status = bytes[0] & 0xF0;
  // Declared outside the branches because label may point into it until the line is printed.
  char controller[40] = "";
  // Stays empty for kinds not tested below, such as program change (0xC0); their line is still
  // written, with the raw bytes.
  const char* label = "";
  if (status == 0xE0) {
    label = "Whammy     ";
  } else if (status == 0x80 || (status == 0x90 && bytes[2] == 0)) {
    // By MIDI convention a Note On with velocity 0 is a release, so 90 3C 00 must be caught before
    // the plain 0x90 test.
    label = "Note Off   ";
  } else if (status == 0x90) {
    label = "Note On    ";
  } else if (status == 0xB0) {
    std::snprintf(controller, sizeof controller, "Controller#%3.3d %3.3d %3.3d %3.3d ", bytes[0], bytes[1],
                  bytes[2], bytes[3]);
    label = controller;
  }
  std::fprintf(file, "[%4.4d] ", eventNumber);
  // Channels print from 1: status 0x93 gives Chan[04].
  std::fprintf(file, "Chan[%2.2d] %s ", (bytes[0] & 0x0F) + 1, label);
  std::fprintf(file, " %2.2x/%2.2x", bytes[1], bytes[2]);
  std::fprintf(file, " %2.2x %2.2x %2.2x %2.2x [%8.8ld]\n", bytes[0], bytes[1], bytes[2], bytes[3],
               static_cast<long>(time));
}

}  // namespace tes
