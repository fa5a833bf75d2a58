// The MIDI output, the MIDI state block, the event record and the
// controller table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tes {

// One event of the event list and of every MIDI buffer: 8 bytes, time
// big-endian in 1/65536 beat.
struct MidiEvent {
  std::array<std::uint8_t, 4> time;  // big-endian
  std::uint8_t channel;
  std::uint8_t note;      // 0: not a note event
  std::uint8_t velocity;  // note: velocity (0 = off); otherwise the controller (0 = pitch bend)
  std::uint8_t value;
};
static_assert(sizeof(MidiEvent) == 8);

std::uint32_t event_Time(const MidiEvent& e);
void set_EventTime(MidiEvent& e, std::uint32_t time);

struct MidiState {
  bool midiOpen = false;
  std::int16_t currentChannel = 0;
  std::array<std::int16_t, 16> programTable{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::array<std::int16_t, 16> channelUsed{};
  std::int16_t tempoBpm = 60;
  std::int16_t maxBeats = 0;
  std::int16_t dumpEnabled = 0;
};
extern MidiState midiState;

// Opens the output chosen in the settings ([MIDI] Output). When it cannot be
// opened: "Can't open MIDI output" with the reason, the offline output is
// opened instead, and false.
bool open_MidiOutput();
// The same for a setting text given here ("synth", "port:NAME", "virtual",
// "offline"), e.g. the batch runner's offline device.
bool open_MidiOutputAs(std::string_view setting);
void close_MidiOutput();
// The box text for an output that cannot be opened, with the reason.
std::string cannot_OpenText(std::string_view reason);

// The 32-bit short message: status byte lowest, then the data bytes, each
// masked to 7 bits.
std::uint32_t pack_ShortMessage(int statusByte, int data1, int data2);

int sendShortMessage(int status, int channel, int data1, int data2);
int noteOn(int channel, int note, int velocity);
int noteOff(int channel, int note, int velocity);
int noteOnCurrent(int note, int velocity);
int noteOffCurrent(int note);
int programChange(int program, int channel);
int allNotesOff(int channel);
int allNotesOffAllChannels();
int resetChannelControllers();
void resetProgramTable();
int controllerNumber(int index);
void setTempo(int bpm);
int getTempo();
void setMaxBeats(int beats);
void setDumpEnabled(int flag);

}  // namespace tes
