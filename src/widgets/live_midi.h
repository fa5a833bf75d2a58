// MIDI sent straight from module widgets, without firing: the preview note
// of a Percussion or GMPatch instrument choice, and the live motion control
// of MidiInput modules, whose pointer is passed on to connected MidiInput
// modules.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace tes {

// Pointer moves reported by MidiInput pictures, shared by all of them; a
// module sends on every Speed-th one.
extern std::uint16_t motionCount;

// The preview of module `slot` after one of its KCycles changed to `value`:
// Percussion plays drum key value + 24 on channel 10, GMPatch plays key 64
// on channel 16 for 100 ms with program value - 1; other types nothing.
void preview_Note(int slot, int value);
// The module window's hook: `widget` reported `flags`. A changed KCycle of
// the module's controls plays its preview.
void preview_FromWidget(int slot, plat::Hwnd widget, unsigned flags);

// The motion control of module `slot` after its picture reported a pointer
// move: counts the move, sends for the module on every Speed-th one, and
// passes the pointer on to the MidiInput modules downstream. Nothing for
// other types.
void motion_FromWidget(int slot);

// Back to the start: no moves counted.
void reset_LiveMidi();

}  // namespace tes
