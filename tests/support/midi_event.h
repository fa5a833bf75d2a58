// One event-list entry from its parts (time in 1/65536 beat), for tests that
// build event lists by hand.
#pragma once

#include <cstdint>

#include "midi/midi_output.h"

namespace testsupport {

inline tes::MidiEvent event(std::uint32_t time, int channel, int note, int velocity, int value = 0) {
  tes::MidiEvent e{};
  tes::set_EventTime(e, time);
  e.channel = static_cast<std::uint8_t>(channel);
  e.note = static_cast<std::uint8_t>(note);
  e.velocity = static_cast<std::uint8_t>(velocity);
  e.value = static_cast<std::uint8_t>(value);
  return e;
}

}  // namespace testsupport
