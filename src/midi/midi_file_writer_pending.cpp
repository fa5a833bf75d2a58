// Not built yet: the MIDI file writer does nothing until it is written;
// this file goes when it is.
#include "midi/midi_file_writer.h"

namespace tes {

int writeMidiFile(const char*) { return 0; }

}  // namespace tes
