// MIDI ports on the ALSA sequencer through RtMidi: an existing port chosen
// by part of its name, or a virtual port that other programs connect to.
// RtMidi reports failures by exceptions; none leaves this file.
#include <RtMidi.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/midi_backends.h"

namespace plat::midi_detail {

namespace {

constexpr const char* kClientName = "Tessarand";

std::unique_ptr<RtMidiOut> out;
// The playback thread and the main thread both send.
std::mutex sendMutex;
bool callFailed = false;  // set by the error callback during one call

// With a callback set, RtMidi calls it instead of throwing or printing.
void keep_RtMidiError(RtMidiError::Type type, const std::string& text, void*) {
  log_Line("midi port", text);
  if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) return;
  callFailed = true;
  set_Error("MIDI port: " + text);
}

std::unique_ptr<RtMidiOut> make_Out(RtMidi::Api api) {
  try {
    auto o = std::make_unique<RtMidiOut>(api, kClientName);
    o->setErrorCallback(keep_RtMidiError, nullptr);
    return o;
  } catch (const RtMidiError& e) {
    set_Error("MIDI port: " + e.getMessage());
  } catch (...) {
    set_Error("MIDI port: the MIDI system could not be opened");
  }
  return nullptr;
}

// Only the ALSA sequencer: JACK ports go through our own client, which
// places each message at its frame.
std::vector<RtMidi::Api> usable_Apis() {
  std::vector<RtMidi::Api> apis;
  try {
    RtMidi::getCompiledApi(apis);
  } catch (...) {
    apis.clear();
  }
  if (std::find(apis.begin(), apis.end(), RtMidi::LINUX_ALSA) != apis.end() && alsa_SequencerAvailable())
    return {RtMidi::LINUX_ALSA};
  return {};
}

bool open_Named(const std::string& wanted, std::string& deviceName) {
  for (RtMidi::Api api : usable_Apis()) {
    std::unique_ptr<RtMidiOut> o = make_Out(api);
    if (!o) continue;
    try {
      const unsigned count = o->getPortCount();
      for (unsigned i = 0; i < count; ++i) {
        const std::string name = o->getPortName(i);
        if (name.find(wanted) == std::string::npos) continue;
        callFailed = false;
        o->openPort(i, kClientName);
        if (callFailed || !o->isPortOpen()) continue;
        deviceName = "port " + name;
        out = std::move(o);
        return true;
      }
    } catch (...) {
      set_Error("MIDI port: the port could not be opened");
    }
  }
  set_Error("no MIDI port whose name contains \"" + wanted + "\"");
  return false;
}

bool open_Virtual(std::string& deviceName) {
  for (RtMidi::Api api : usable_Apis()) {
    std::unique_ptr<RtMidiOut> o = make_Out(api);
    if (!o) continue;
    try {
      callFailed = false;
      o->openVirtualPort(kClientName);
      if (callFailed) continue;
      deviceName = "virtual port " + std::string(kClientName);
      out = std::move(o);
      return true;
    } catch (...) {
      set_Error("MIDI port: the virtual port could not be made");
    }
  }
  return false;
}

}  // namespace

bool alsa_SequencerAvailable() {
  log_CaptureLibraries();
  snd_seq_t* seq = nullptr;
  if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0) return false;
  snd_seq_close(seq);
  return true;
}

std::vector<std::string> alsa_OutputPorts() {
  std::vector<std::string> names;
  for (RtMidi::Api api : usable_Apis()) {
    std::unique_ptr<RtMidiOut> o = make_Out(api);
    if (!o) continue;
    try {
      const unsigned count = o->getPortCount();
      for (unsigned i = 0; i < count; ++i) names.push_back(o->getPortName(i));
    } catch (...) {
    }
  }
  return names;
}

bool port_Open(const MidiOutputChoice& choice, std::string& deviceName) {
  port_Close();
  if (usable_Apis().empty()) {
    set_Error("no ALSA sequencer (/dev/snd/seq cannot be opened)");
    return false;
  }
  return choice.kind == MidiOutputChoice::Virtual ? open_Virtual(deviceName)
                                                  : open_Named(choice.portName, deviceName);
}

void port_Send(std::uint32_t message, int length) {
  std::lock_guard lock(sendMutex);
  if (!out) return;
  const unsigned char bytes[3] = {static_cast<unsigned char>(message & 0xFF),
                                  static_cast<unsigned char>((message >> 8) & 0xFF),
                                  static_cast<unsigned char>((message >> 16) & 0xFF)};
  try {
    out->sendMessage(bytes, static_cast<std::size_t>(length));
  } catch (...) {
    // A send error of the driver is ignored, like every device's.
  }
}

void port_Close() {
  std::lock_guard lock(sendMutex);
  if (!out) return;
  try {
    out->closePort();
  } catch (...) {
  }
  out.reset();
}

}  // namespace plat::midi_detail
