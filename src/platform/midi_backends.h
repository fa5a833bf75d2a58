// Private to the MIDI device files of the platform layer: the back ends
// behind midi_device.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/midi_device.h"

namespace plat::midi_detail {

// Bytes of the short message (1 to 3), or 0 when it cannot be sent: no
// status byte, system exclusive, an undefined status, or a data byte with
// the high bit set (a device would read it as a new status).
int message_Length(std::uint32_t message);

// Remembers why something failed, for midi_LastError().
void set_Error(std::string text);

// The embedded synthesizer with a live audio driver ([MIDI] AudioDriver).
// A deadline of 0 plays the message as soon as possible.
bool synth_Open(std::string& deviceName);
void synth_Send(std::uint32_t message, std::int64_t deadlineNs);
void synth_DropPending();
std::int64_t synth_LeadNs();
void synth_Close();
// Whether the synthesizer would open now (a sound font and an audio driver).
bool synth_CanOpen();

// A MIDI port (by part of its name) or the virtual port "Tessarand" on the
// ALSA sequencer, through RtMidi.
bool alsa_SequencerAvailable();
bool port_Open(const MidiOutputChoice& choice, std::string& deviceName);
void port_Send(std::uint32_t message, int length);
void port_Close();
// The sequencer's output ports, by their full names.
std::vector<std::string> alsa_OutputPorts();

// The same through a JACK client of our own, which writes each message at
// the frame of its deadline (0: at once). Never starts a JACK server.
bool jack_ServerRunning();
int jack_SampleRate();  // of the running server; 0 without one
bool jack_Open(const MidiOutputChoice& choice, std::string& deviceName);
void jack_Send(std::uint32_t message, int length, std::int64_t deadlineNs);
void jack_DropPending();
std::int64_t jack_LeadNs();
void jack_Close();
// The MIDI inputs of the running server, by their full names.
std::vector<std::string> jack_MidiInputPorts();

}  // namespace plat::midi_detail
