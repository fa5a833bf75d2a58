// The MIDI output: opening and closing the device, the short messages, the
// controller table and the MIDI state block.
#include "midi/midi_output.h"

#include <optional>
#include <string>

#include "base/messages.h"
#include "midi/offline_render.h"
#include "platform/command_line.h"
#include "platform/midi_device.h"
#include "platform/playback_thread.h"
#include "platform/system.h"

namespace tes {

MidiState midiState;

namespace {

// Controller choice (Whammy, ModWheel, ...) to MIDI controller number; 0
// stands for pitch bend.
constexpr std::array<std::uint8_t, 16> kControllerTable = {0,  1,  5,  7,  10, 11, 16, 17,
                                                           64, 65, 66, 67, 91, 92, 93, 94};

constexpr bool valid_Channel(int channel) { return channel >= 0 && channel <= 15; }

// The reset that ends a playback stays out of what a bounce renders.
bool resetting = false;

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

std::string cannot_OpenText(std::string_view reason) {
  std::string text = "Can't open MIDI output";
  text += "\n\n";
  text += reason;
  text += "\n\nTessarand goes on with the offline output: nothing is heard until another output is "
          "chosen with [MIDI] Output in tessar.ini (synth, port:NAME, virtual or offline).";
  return text;
}

bool open_MidiOutputAs(std::string_view setting) {
  midiState.midiOpen = false;
  const std::optional<plat::MidiOutputChoice> choice = plat::parse_MidiOutputChoice(setting);
  std::string reason;
  if (!choice)
    reason = "[MIDI] Output \"" + std::string(setting) + "\" is not synth, port:NAME, virtual or offline.";
  else if (!plat::midi_Open(*choice))
    reason = plat::midi_LastError() + ".";
  else {
    midiState.midiOpen = true;
    return true;
  }
  // MIDI modules, capture and the dump go on working without a sound.
  plat::MidiOutputChoice offline;
  offline.kind = plat::MidiOutputChoice::Offline;
  midiState.midiOpen = plat::midi_Open(offline);
  showError(cannot_OpenText(reason));
  return false;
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
  // A channel outside 0..15 would change the status nibble: never sent.
  if (!valid_Channel(channel)) return 0;
  const int statusByte = (status | channel) & 0xFF;
  if (statusByte < 0x80) return 0;
  const std::uint32_t message = pack_ShortMessage(statusByte, data1, data2);
  // Kept even without an output: a bounce renders what the network asked.
  if (!resetting) sentState().take(message);
  if (!midiState.midiOpen) return 0;
  plat::midi_SendShort(message);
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
  resetting = true;
  for (int channel = 0; channel < 16; ++channel) {
    sendShortMessage(0xB0, channel, 121, 0);
    sendShortMessage(0xB0, channel, 7, 127);
    sendShortMessage(0xB0, channel, 10, 64);
  }
  resetting = false;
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
