// Private to the MIDI device files of the platform layer: the back ends
// behind midi_device.h.
#pragma once

#include <cstdint>
#include <string>

#include "platform/midi_device.h"

namespace plat::midi_detail {

// Bytes of the short message (1 to 3), or 0 when it cannot be sent: no
// status byte, system exclusive, an undefined status, or a data byte with
// the high bit set (a device would read it as a new status).
int message_Length(std::uint32_t message);

// Remembers why something failed, for midi_LastError().
void set_Error(std::string text);

// The embedded synthesizer with a live audio driver.
bool synth_Open(std::string& deviceName);
void synth_Send(std::uint32_t message);
void synth_Close();

// A MIDI port (by part of its name) or the virtual port "Tessarand".
bool port_Open(const MidiOutputChoice& choice, std::string& deviceName);
void port_Send(std::uint32_t message, int length);
void port_Close();

}  // namespace plat::midi_detail
