// Standard MIDI File capture of the event list.
#pragma once

namespace tes {

// Writes the event list as a format 1 Standard MIDI File, one track per used
// channel. 0, or 1 (after a diagnostic line on standard output) when the file
// cannot be created or written; the file then is left as it was.
int writeMidiFile(const char* fileName);

}  // namespace tes
