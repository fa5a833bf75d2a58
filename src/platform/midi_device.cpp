// The MIDI output device: the choice of device, the dispatch of short
// messages to the open one, and the offline recorder.
#include "platform/midi_device.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/command_line.h"
#include "platform/log.h"
#include "platform/midi_backends.h"
#include "platform/system.h"

namespace plat {

namespace {

// Routes MIDI messages to whichever device is open. midi_Open() fills this state only after the
// back end has opened, the send functions pick the back end from kind and viaJack, and
// midi_Close() puts the defaults back. Immediate and timed sends both check the message first and
// then meet in send_Timed(), where a deadline of 0 stands for "at once".
struct DeviceState {
  bool open = false;
  MidiOutputChoice::Kind kind = MidiOutputChoice::Synth;
  bool viaJack = false;  // a port or virtual port of our JACK client
  std::string name;
};
DeviceState device;
// The playback thread and the main thread both send to the offline device.
std::mutex recordMutex;
std::vector<MidiRecord> record;

// The synthesizer's audio thread may log while the GUI thread reads.
std::mutex errorMutex;
std::string lastError;

// The result points into the caller's text, which must outlive it.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool same_Text(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

enum class PortApi { Auto, Alsa, Jack };

// Read from the settings at each call, so a change takes effect at the next open or listing. Any
// text other than "jack" or "alsa" counts as auto.
PortApi port_Api() {
  const std::string setting = profile_String(settings_Path(), "MIDI", "PortApi", "auto");
  if (same_Text(trimmed(setting), "jack")) return PortApi::Jack;
  if (same_Text(trimmed(setting), "alsa")) return PortApi::Alsa;
  return PortApi::Auto;
}

// Ports and the virtual port: the ALSA sequencer, or JACK MIDI when the
// sequencer is missing or [MIDI] PortApi=jack. A port name that the sequencer
// does not know is also looked for on a running JACK server.
bool open_Port(const MidiOutputChoice& choice, std::string& name, bool& viaJack) {
  const PortApi api = port_Api();
  viaJack = false;
  if (api == PortApi::Jack || (api == PortApi::Auto && !midi_detail::alsa_SequencerAvailable())) {
    viaJack = true;
    if (midi_detail::jack_Open(choice, name)) return true;
    // Only in auto mode with no server is the error replaced by one that names both ways.
    // Otherwise the last error is left as it stands after the attempt.
    if (api == PortApi::Auto && !midi_detail::jack_ServerRunning()) {
      const std::string what = choice.kind == MidiOutputChoice::Virtual
                                   ? std::string("the virtual port")
                                   : "the MIDI port \"" + choice.portName + "\"";
      midi_detail::set_Error("no way to reach " + what +
                             ": no ALSA sequencer (/dev/snd/seq) and no JACK server running (Tessarand never "
                             "starts one)");
    }
    return false;
  }
  if (midi_detail::port_Open(choice, name)) return true;
  // The second try is for named ports only; a virtual port that fails on the sequencer is not
  // retried on JACK.
  if (api == PortApi::Auto && choice.kind == MidiOutputChoice::Port && midi_detail::jack_ServerRunning()) {
    // Saved now, because the JACK attempt may overwrite it. If both fail, the two reasons are
    // joined.
    const std::string alsaError = midi_LastError();
    if (midi_detail::jack_Open(choice, name)) {
      viaJack = true;
      return true;
    }
    midi_detail::set_Error(alsaError + "; " + midi_LastError());
  }
  return false;
}

// Expects a message that message_Length() has accepted, with the length it returned. The deadline
// reaches the synthesizer and JACK; port_Send() takes none, so there the message goes out now.
void send_Timed(std::uint32_t message, int length, std::int64_t deadlineNs) {
  switch (device.kind) {
    case MidiOutputChoice::Synth: midi_detail::synth_Send(message, deadlineNs); break;
    case MidiOutputChoice::Port:
    case MidiOutputChoice::Virtual:
      if (device.viaJack)
        midi_detail::jack_Send(message, length, deadlineNs);
      else
        midi_detail::port_Send(message, length);
      break;
    case MidiOutputChoice::Offline: {
      std::lock_guard lock(recordMutex);
      // Stamped with the time of sending, not with the deadline. Once the limit of 1048576 entries
      // is reached, further messages are dropped silently.
      if (record.size() < kMidiRecordLimit) record.push_back({clock_Ms(), message});
      break;
    }
  }
}

}  // namespace

namespace midi_detail {

// The status is the lowest byte: 0x00643C90 splits into status 0x90 and data 0x3C and 0x64, which
// gives a length of 3.
int message_Length(std::uint32_t message) {
  const unsigned status = message & 0xFF;
  const unsigned data1 = (message >> 8) & 0xFF;
  const unsigned data2 = (message >> 16) & 0xFF;
  int length = 0;
  if (status < 0x80) return 0;
  // For channel messages the high four bits decide the length and the low four are the channel.
  // From 0xF0 up the whole byte decides.
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0: length = 2; break;
    case 0xF0:
      switch (status) {
        case 0xF1:
        case 0xF3: length = 2; break;
        case 0xF2: length = 3; break;
        case 0xF6:
        case 0xF8:
        case 0xFA:
        case 0xFB:
        case 0xFC:
        case 0xFE:
        case 0xFF: length = 1; break;
        default: return 0;  // system exclusive and undefined codes
      }
      break;
    default: length = 3; break;
  }
  // Only bytes that belong to the message are checked: 0x00FF05C0 has length 2, so its third byte
  // 0xFF does not matter.
  if (length >= 2 && (data1 & 0x80)) return 0;
  if (length >= 3 && (data2 & 0x80)) return 0;
  return length;
}

void set_Error(std::string text) {
  std::lock_guard lock(errorMutex);
  lastError = std::move(text);
}

}  // namespace midi_detail

std::optional<MidiOutputChoice> parse_MidiOutputChoice(std::string_view setting) {
  const std::string_view s = trimmed(setting);
  MidiOutputChoice choice;
  // The default choice is the synthesizer.
  if (s.empty() || same_Text(s, "synth")) return choice;
  if (same_Text(s, "virtual")) {
    choice.kind = MidiOutputChoice::Virtual;
    return choice;
  }
  if (same_Text(s, "offline")) {
    choice.kind = MidiOutputChoice::Offline;
    return choice;
  }
  constexpr std::string_view portPrefix = "port:";
  // For " Port: FLUID " the trimmed text matches the prefix, and what follows it, trimmed again,
  // gives the name "FLUID". The name keeps its letter case, and "port:" alone is accepted with an
  // empty name.
  if (s.size() >= portPrefix.size() && same_Text(s.substr(0, portPrefix.size()), portPrefix)) {
    choice.kind = MidiOutputChoice::Port;
    choice.portName = std::string(trimmed(s.substr(portPrefix.size())));
    return choice;
  }
  return std::nullopt;
}

bool midi_Open(const MidiOutputChoice& choice) {
  // The old device goes first, so a failed open leaves nothing open, not the previous device.
  midi_Close();
  std::string name;
  bool ok = false;
  bool viaJack = false;
  switch (choice.kind) {
    case MidiOutputChoice::Synth: ok = midi_detail::synth_Open(name); break;
    case MidiOutputChoice::Port:
    case MidiOutputChoice::Virtual: ok = open_Port(choice, name, viaJack); break;
    case MidiOutputChoice::Offline:
      // Cleared on opening and not on closing, so a recording can still be read after
      // midi_Close().
      midi_ClearRecord();
      name = "offline";
      ok = true;
      break;
  }
  if (!ok) return false;
  device.open = true;
  device.kind = choice.kind;
  device.viaJack = viaJack;
  device.name = std::move(name);
  return true;
}

void midi_SendShort(std::uint32_t message) {
  if (!device.open) return;
  const int length = midi_detail::message_Length(message);
  if (length == 0) return;
  // The deadline of 0 asks the back ends to play it as soon as possible.
  send_Timed(message, length, 0);
}

void midi_Close() {
  if (!device.open) return;
  switch (device.kind) {
    case MidiOutputChoice::Synth: midi_detail::synth_Close(); break;
    case MidiOutputChoice::Port:
    case MidiOutputChoice::Virtual:
      if (device.viaJack)
        midi_detail::jack_Close();
      else
        midi_detail::port_Close();
      break;
    case MidiOutputChoice::Offline: break;
  }
  // Back to the defaults, so viaJack cannot linger into the next device.
  device = DeviceState{};
}

bool midi_IsOpen() { return device.open; }

std::string midi_DeviceName() { return device.open ? device.name : std::string(); }

std::string midi_LastError() {
  // Returns a copy made under the lock, since another thread may replace the text at any time.
  std::lock_guard lock(errorMutex);
  return lastError;
}

std::string midi_SoundFont() {
  const std::string configured = profile_String(settings_Path(), "MIDI", "SoundFont", "");
  const std::string_view wanted = trimmed(configured);
  if (!wanted.empty()) {
    if (file_Exists(std::string(wanted))) return std::string(wanted);
    // A configured font that is missing is reported on stderr but is not an error; the defaults
    // are tried instead.
    std::fprintf(stderr, "%s: sound font \"%.*s\" not found, using the default\n", program_Name().c_str(),
                 static_cast<int>(wanted.size()), wanted.data());
  }
  constexpr std::array<const char*, 3> defaults = {
      "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
      "/usr/share/sounds/sf2/TimGM6mb.sf2"};
  for (const char* path : defaults)
    if (file_Exists(path)) return path;
  return {};
}

std::int64_t midi_LeadNs() {
  if (!device.open) return 0;
  switch (device.kind) {
    case MidiOutputChoice::Synth: return midi_detail::synth_LeadNs();
    case MidiOutputChoice::Port:
    // Ports on the sequencer cannot schedule, so they want no lead.
    case MidiOutputChoice::Virtual: return device.viaJack ? midi_detail::jack_LeadNs() : 0;
    case MidiOutputChoice::Offline: break;
  }
  return 0;
}

void midi_SendAt(std::uint32_t message, std::int64_t deadlineNs) {
  if (!device.open) return;
  const int length = midi_detail::message_Length(message);
  if (length == 0) return;
  // 0 means "at once" to the back ends; a deadline there is one nanosecond on.
  send_Timed(message, length, deadlineNs == 0 ? 1 : deadlineNs);
}

void midi_DropPending() {
  if (!device.open) return;
  // At most one of these two applies, since viaJack is set only for ports and virtual ports. The
  // sequencer and the offline device get their messages without delay and have nothing to drop.
  if (device.kind == MidiOutputChoice::Synth) midi_detail::synth_DropPending();
  if (device.viaJack) midi_detail::jack_DropPending();
}

std::vector<std::string> midi_ListOutputs() {
  std::vector<std::string> outputs;
  // What is open now can be opened again: it is listed as it is.
  const bool synthOpen = device.open && device.kind == MidiOutputChoice::Synth;
  if (synthOpen || midi_detail::synth_CanOpen()) outputs.emplace_back("synth");
  const bool alsa = midi_detail::alsa_SequencerAvailable();
  const bool jack = midi_detail::jack_ServerRunning();
  const PortApi api = port_Api();
  // A forced PortApi hides the ports of the other system even when that system is running.
  const bool viaAlsa = alsa && api != PortApi::Jack;
  const bool viaJack = jack && api != PortApi::Alsa;
  // The virtual port lives on the sequencer when there is one (auto).
  if (api == PortApi::Auto ? (alsa || jack) : (viaAlsa || viaJack)) outputs.emplace_back("virtual");
  // The "port:" prefix makes the entry a setting that parse_MidiOutputChoice() accepts.
  if (viaAlsa)
    for (const std::string& port : midi_detail::alsa_OutputPorts()) outputs.push_back("port:" + port);
  if (viaJack)
    for (const std::string& port : midi_detail::jack_MidiInputPorts()) outputs.push_back("port:" + port);
  outputs.emplace_back("offline");
  return outputs;
}

// Gives Synth when nothing is open, because that is the default; ask midi_IsOpen() first.
MidiOutputChoice::Kind midi_OpenKind() { return device.kind; }

// A view of the live record, not a copy: a later send to the offline device or a clear can
// invalidate it, so finish reading before either happens.
std::span<const MidiRecord> midi_Record() { return record; }

void midi_ClearRecord() {
  std::lock_guard lock(recordMutex);
  record.clear();
}

}  // namespace plat
