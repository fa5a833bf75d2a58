// The MIDI output: opening and closing the device, the short messages, the
// controller table and the MIDI state block.
#include "midi/midi_output.h"

#include <cstdio>
#include <optional>
#include <string>

#include "platform/midi_device.h"
#include "platform/playback_thread.h"
#include "platform/system.h"
#include "shell/messages.h"

namespace tes {

MidiState midiState;

namespace {

// Controller choice (Whammy, ModWheel, ...) to MIDI controller number; 0
// stands for pitch bend.
constexpr std::array<std::uint8_t, 16> kControllerTable = {0,  1,  5,  7,  10, 11, 16, 17,
                                                           64, 65, 66, 67, 91, 92, 93, 94};

constexpr bool valid_Channel(int channel) { return channel >= 0 && channel <= 15; }

}  // namespace

std::uint32_t event_Time(const MidiEvent& e) {
  return (static_cast<std::uint32_t>(e.time[0]) << 24) | (static_cast<std::uint32_t>(e.time[1]) << 16) |
         (static_cast<std::uint32_t>(e.time[2]) << 8) | e.time[3];
}

void set_EventTime(MidiEvent& e, std::uint32_t time) {
  e.time = {static_cast<std::uint8_t>(time >> 24), static_cast<std::uint8_t>(time >> 16),
            static_cast<std::uint8_t>(time >> 8), static_cast<std::uint8_t>(time)};
}

std::uint32_t pack_ShortMessage(int statusByte, int data1, int data2) {
  return static_cast<std::uint32_t>(statusByte & 0xFF) | (static_cast<std::uint32_t>(data1 & 0x7F) << 8) |
         (static_cast<std::uint32_t>(data2 & 0x7F) << 16);
}

bool open_MidiOutputAs(std::string_view setting) {
  midiState.midiOpen = false;
  const std::optional<plat::MidiOutputChoice> choice = plat::parse_MidiOutputChoice(setting);
  bool opened = false;
  if (!choice)
    std::fprintf(stderr, "tessarand: [MIDI] Output \"%.*s\" is not synth, port:NAME, virtual or offline\n",
                 static_cast<int>(setting.size()), setting.data());
  else if (!(opened = plat::midi_Open(*choice)))
    std::fprintf(stderr, "tessarand: %s\n", plat::midi_LastError().c_str());
  if (!opened) {
    showError("Can't open MIDI output");
    return false;
  }
  midiState.midiOpen = true;
  return true;
}

bool open_MidiOutput() {
  return open_MidiOutputAs(plat::profile_String(plat::settings_Path(), "MIDI", "Output", "synth"));
}

void close_MidiOutput() {
  midiState.midiOpen = false;
  // A close reached from inside a playback (shutdown) must not pull the
  // device from under the scheduler thread.
  plat::playback_Stop();
  plat::midi_Close();
}

int sendShortMessage(int status, int channel, int data1, int data2) {
  if (!midiState.midiOpen) return 0;
  // A channel outside 0..15 would change the status nibble: never sent.
  if (!valid_Channel(channel)) return 0;
  const int statusByte = (status | channel) & 0xFF;
  if (statusByte < 0x80) return 0;
  plat::midi_SendShort(pack_ShortMessage(statusByte, data1, data2));
  return 0;
}

int noteOn(int channel, int note, int velocity) { return sendShortMessage(0x90, channel, note, velocity); }

int noteOff(int channel, int note, int velocity) { return sendShortMessage(0x80, channel, note, velocity); }

int noteOnCurrent(int note, int velocity) { return noteOn(midiState.currentChannel, note, velocity); }

int noteOffCurrent(int note) { return noteOff(midiState.currentChannel, note, 0); }

int programChange(int program, int channel) {
  // Out-of-range channels and programs reach neither the device nor the table.
  if (!valid_Channel(channel) || program < 0 || program > 127) return 0;
  sendShortMessage(0xC0, channel, program, 0);
  midiState.programTable[channel] = static_cast<std::int16_t>(program);
  return 0;
}

int allNotesOff(int channel) {
  if (!valid_Channel(channel)) return 0;  // no such channel to silence
  const std::int16_t previous = midiState.currentChannel;
  midiState.currentChannel = static_cast<std::int16_t>(channel);
  for (int note = 24; note <= 96; ++note) noteOffCurrent(note);
  midiState.currentChannel = previous;
  return 0;
}

int allNotesOffAllChannels() {
  for (int channel = 0; channel < 16; ++channel) allNotesOff(channel);
  return 0;
}

int resetChannelControllers() {
  for (int channel = 0; channel < 16; ++channel) {
    sendShortMessage(0xB0, channel, 121, 0);
    sendShortMessage(0xB0, channel, 7, 127);
    sendShortMessage(0xB0, channel, 10, 64);
  }
  return 0;
}

void resetProgramTable() { midiState.programTable.fill(-1); }

int controllerNumber(int index) {
  if (index < 0 || index >= static_cast<int>(kControllerTable.size())) return 0;
  return kControllerTable[index];
}

void setTempo(int bpm) { midiState.tempoBpm = static_cast<std::int16_t>(bpm); }

int getTempo() { return midiState.tempoBpm; }

void setMaxBeats(int beats) { midiState.maxBeats = static_cast<std::int16_t>(beats); }

void setDumpEnabled(int flag) { midiState.dumpEnabled = static_cast<std::int16_t>(flag); }

}  // namespace tes
