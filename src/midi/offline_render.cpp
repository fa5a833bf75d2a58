/*
 * Folds short MIDI messages into per-channel state and plays that state back as a list of messages
 * ahead of the event list. SynthState::take unpacks a message and overwrites what the channel
 * held, so a long record shrinks to its final values. render_Messages puts the result of
 * messages() before the events, and expected_WavBytes estimates the size from such a list.
 */
#include "midi/offline_render.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "midi/event_list.h"

namespace tes {

namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kResetAllControllers = 121;
constexpr std::uint8_t kFirstModeMessage = 120;  // 120..127 act on notes, not on state

// The status byte is lowest, then the two data bytes, the layout that take unpacks.
std::uint32_t pack(int status, int data1, int data2) {
  return static_cast<std::uint32_t>(status & 0xFF) | (static_cast<std::uint32_t>(data1 & 0x7F) << 8) |
         (static_cast<std::uint32_t>(data2 & 0x7F) << 16);
}

}  // namespace

void SynthState::take(std::uint32_t message) {
  const int status = static_cast<int>(message & 0xFF);
  const int data1 = static_cast<int>((message >> 8) & 0x7F);
  const int data2 = static_cast<int>((message >> 16) & 0x7F);
  Channel& c = channels_[status & 0x0F];
  switch (status & 0xF0) {
    case 0xC0:
      c.program = data1;
      break;
    case 0xE0:
      // The low seven bits come first: data bytes 0 and 64 give 8192, which messages() splits into
      // 0 and 64 again.
      c.bend = data1 | (data2 << 7);
      break;
    case 0xB0:
      if (data1 == kResetAllControllers) {
        c.reset = true;
        // Emptying the list is enough: messages() reads values only for listed numbers, so old
        // entries stay unseen. The program survives a reset.
        c.controllers.clear();
        c.bend = -1;
      } else if (data1 < kFirstModeMessage) {
        if (std::find(c.controllers.begin(), c.controllers.end(), data1) == c.controllers.end())
          c.controllers.push_back(static_cast<std::uint8_t>(data1));
        c.values[data1] = static_cast<std::uint8_t>(data2);
      }
      break;
    default:
      break;  // notes come from the event list
  }
}

void SynthState::take(std::span<const plat::MidiRecord> record) {
  for (const plat::MidiRecord& r : record) take(r.message);
}

std::vector<plat::TimedMidi> SynthState::messages() const {
  std::vector<plat::TimedMidi> out;
  for (int ch = 0; ch < 16; ++ch) {
    const Channel& c = channels_[ch];
    // The reset must precede the controllers and the bend, or it would undo them.
    if (c.reset) out.push_back({0.0, pack(0xB0 | ch, kResetAllControllers, 0)});
    for (std::uint8_t number : c.controllers) out.push_back({0.0, pack(0xB0 | ch, number, c.values[number])});
    if (c.program >= 0) out.push_back({0.0, pack(0xC0 | ch, c.program, 0)});
    if (c.bend >= 0) out.push_back({0.0, pack(0xE0 | ch, c.bend & 0x7F, c.bend >> 7)});
  }
  return out;
}

SynthState& sentState() {
  static SynthState state;
  return state;
}

std::vector<plat::TimedMidi> render_Messages(const SynthState& state) {
  std::vector<plat::TimedMidi> messages = state.messages();
  const std::vector<plat::TimedMidi> played = eventList_Messages(eventList, eventListBytes);
  messages.insert(messages.end(), played.begin(), played.end());
  return messages;
}

// 16-bit stereo frames up to the last message and the tail, and the header.
std::uintmax_t expected_WavBytes(std::span<const plat::TimedMidi> messages, int rate) {
  double lastMs = 0.0;
  for (const plat::TimedMidi& m : messages) lastMs = std::max(lastMs, m.timeMs);
  // Without the tail, a last message at 500 ms and a rate of 44100 give 22050 frames, or 88200
  // bytes.
  const double frames = std::floor(lastMs * rate / 1000.0) + plat::kRenderTailSeconds * rate;
  return static_cast<std::uintmax_t>(frames) * 4 + 44;
}

}  // namespace tes
