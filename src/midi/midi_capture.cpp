// DumpMidi switches the text dump of the next playback on or off;
// MidiCapture counts towards the capture step at the end of the fire, which
// writes its file.
#include "engine/fire_state.h"
#include "midi/midi_modules.h"
#include "midi/midi_output.h"

namespace tes {

void fire_DumpMidi(FireLocals& f) { setDumpEnabled(f.w[0] != 0 ? 1 : 0); }

// Monitor On (0) counts 1, Off 2: a fire whose count exceeds 1 is captured
// without being played.
void fire_MidiCapture(FireLocals& f) {
  fireState.captureCount = static_cast<std::int16_t>(fireState.captureCount + (f.w[1] == 0 ? 1 : 2));
}

}  // namespace tes
