#include "widgets/live_midi.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/module_store.h"
#include "engine/bulk_store.h"
#include "midi/event_list.h"
#include "midi/midi_output.h"
#include "platform/window.h"
#include "widgets/value_exchange.h"
#include "widgets/widget_common.h"

namespace tes {

std::uint16_t motionCount = 0;

namespace {

constexpr int TypeGMPatch = 12;
constexpr int TypeMidiInput = 17;
constexpr int TypePercussion = 22;

constexpr int kPreviewVelocity = 96;
constexpr int kDrumChannel = 9;  // MIDI channel 10
constexpr int kDrumKeyBase = 24;
constexpr int kPatchChannel = 15;  // MIDI channel 16
constexpr int kPatchKey = 64;
constexpr std::int32_t kPatchPreviewMs = 100;

// The value widgets of a module are wids entries 3 to 12.
constexpr int kFirstValueEntry = 3;
constexpr int kLastValueEntry = 12;

// A MidiInput module: its picture, its values and its inputs.
namespace midiin {
constexpr int PictureEntry = 3;
constexpr int PointerX = 2;
constexpr int PointerY = 3;
constexpr int Speed = 4;
constexpr int XChannel = 5;
constexpr int XChoice = 6;
constexpr int YChannel = 7;
constexpr int YChoice = 8;
constexpr int XMap = 1;
constexpr int YMap = 2;
}  // namespace midiin

// What an axis sends, by its choice in liveconz.asc: 0 pitch bend, 1 to 15
// the controllers of the controller table, 16 and up notes.
constexpr int kLastController = 15;
constexpr int kSplitNotes = 17;
constexpr int kScaleNotes = 18;
constexpr std::array<int, 12> kScaleStep{0, 0, 2, 2, 4, 6, 6, 7, 7, 9, 9, 11};

// Speed is 1 to 100 on its control. A hand-edited value stays in that range
// too, so that the note wait (Speed x 30 ms, with no message handling)
// cannot hold the program for long.
constexpr int kMaxSpeed = 100;
constexpr int kNoteMsPerSpeed = 30;

bool is_Module(int slot) { return moduleStore != nullptr && slot >= 0 && slot < kSlots && module(slot).t >= 0; }

bool is_DataByte(std::int32_t v) { return v >= 0 && v <= 127; }

// Channel index of a 1-based channel control; -1 outside 1..16.
int channel_Index(std::int32_t control) { return control >= 1 && control <= 16 ? control - 1 : -1; }

int speed_Of(const ModuleRecord& r) { return std::clamp<std::int32_t>(r.wvals[midiin::Speed], 1, kMaxSpeed); }

// The axis value looked up in the data on the source of `input`: half the
// byte at value x n / 128 of its n bytes. Without a source, or when the
// source holds no data, the value goes through unchanged.
int mapped(const ModuleRecord& r, int input, int value) {
  if (r.ipNum <= input) return value;
  const std::int16_t link = r.ipP[input];
  if (link == kNoLink) return value;
  const int source = link_Slot(link);
  const int port = link_Port(link);
  if (!is_Module(source) || port >= kMaxPorts) return value;
  const int bulk = module(source).bp[port];
  if (bulk < 0 || bulk >= kBulks || bulkData[bulk] == nullptr) return value;
  const int n = std::min(bulk_Size(bulk), bulk_Capacity(bulk));
  if (n <= 0) return value;
  return bulkData[bulk][value * n / 128] / 2;
}

// One axis in controller mode. 128 - pointer y can reach 128, which is sent
// as 127; a choice outside the table names no controller and sends nothing
// (the table's fallback 0 would be a bank select).
void send_Axis(int channel, std::int32_t choice, int value) {
  if (channel < 0) return;
  value = std::clamp(value, 0, 127);
  if (choice == 0) sendShortMessage(0xE0, channel, 0, value);
  else if (choice > 0 && choice <= kLastController) sendShortMessage(0xB0, channel, controllerNumber(choice), value);
}

// Note mode: the key for x, held Speed x 30 ms. A key or channel beyond the
// MIDI range (split notes at x = 64, or above channel 16) is not played.
void play_AxisNote(const ModuleRecord& r, std::int32_t choice, int x, int y) {
  int channel = channel_Index(r.wvals[midiin::XChannel]);
  if (channel < 0) return;
  int key = x;
  if (choice == kSplitNotes) {
    if (x > 64) {
      key = 2 * (x - 64);
      ++channel;
    } else {
      key = 2 * x;
    }
  } else if (choice == kScaleNotes) {
    key = 12 * (x / 12) + kScaleStep[x % 12];
  }
  if (channel > 15 || !is_DataByte(key)) return;
  noteOn(channel, key, std::min(128 - y, 127));
  spinWaitMs(speed_Of(r) * kNoteMsPerSpeed);
  noteOff(channel, key, 0);
}

// What the module's pointer sends; nothing while the pointer is off the
// picture (the picture keeps the mouse while its pointer mode runs).
void send_Motion(int slot) {
  const ModuleRecord& r = module(slot);
  if (!midiState.midiOpen) return;
  const std::int32_t px = r.wvals[midiin::PointerX];
  const std::int32_t py = r.wvals[midiin::PointerY];
  if (!is_DataByte(px) || !is_DataByte(py)) return;
  const int x = mapped(r, midiin::XMap, px);
  const int y = mapped(r, midiin::YMap, py);
  const std::int32_t choice = r.wvals[midiin::XChoice];
  if (choice >= 0 && choice <= kLastController) {
    send_Axis(channel_Index(r.wvals[midiin::XChannel]), choice, x);
    send_Axis(channel_Index(r.wvals[midiin::YChannel]), r.wvals[midiin::YChoice], 128 - y);
  } else if (choice > kLastController) {
    play_AxisNote(r, choice, x, y);
  }
}

// Puts the pointer on a downstream module's picture, with the picture at its
// origin, and redraws it; the picture reports nothing.
void place_Pointer(int slot, std::int32_t x, std::int32_t y) {
  ModuleRecord& r = module(slot);
  r.wvals[midiin::PointerX] = x;
  r.wvals[midiin::PointerY] = y;
  const plat::Hwnd picture = r.wids[midiin::PictureEntry];
  if (picture == 0 || widget_Letter(picture) != 'q') return;
  put_Word(picture, bmpword::OffsetX, 0);
  put_Word(picture, bmpword::OffsetY, 0);
  put_Word(picture, bmpword::PointerX, clamp_Word(x));
  put_Word(picture, bmpword::PointerY, clamp_Word(y));
  plat::invalidate_Rect(picture, nullptr, false);
  plat::update_Window(picture);
}

// Depth first, in port and connection order. `reached` holds every module
// the pointer has been at in this forwarding, the first one included, so a
// loop of MidiInput modules ends and none sends twice for one move.
void forward_Pointer(int slot, std::int32_t x, std::int32_t y, std::array<bool, kSlots>& reached) {
  const ModuleRecord& r = module(slot);
  const int ports = std::clamp<int>(r.opNum, 0, kMaxPorts);
  for (int i = 0; i < ports; ++i) {
    const int count = std::clamp<int>(r.opP[i][0], 0, kMaxDestinations);
    for (int e = 1; e <= count; ++e) {
      const std::int16_t link = r.opP[i][e];
      if (link == kNoLink) continue;
      const int d = link_Slot(link);
      if (!is_Module(d) || module(d).t != TypeMidiInput || reached[d]) continue;
      reached[d] = true;
      place_Pointer(d, x, y);
      send_Motion(d);
      forward_Pointer(d, x, y, reached);
    }
  }
}

}  // namespace

void preview_Note(int slot, int value) {
  if (!is_Module(slot) || !midiState.midiOpen) return;
  switch (module(slot).t) {
    case TypePercussion: {
      const int key = value + kDrumKeyBase;
      if (!is_DataByte(key)) return;
      noteOn(kDrumChannel, key, kPreviewVelocity);
      noteOff(kDrumChannel, key, 0);
      break;
    }
    case TypeGMPatch:
      // The list's first line stands for no program: nothing to change to,
      // the note plays on the channel's current program.
      programChange(value - 1, kPatchChannel);
      noteOn(kPatchChannel, kPatchKey, kPreviewVelocity);
      // An interrupted wait only ends the note early: it is always released.
      waitMs(kPatchPreviewMs);
      noteOff(kPatchChannel, kPatchKey, 0);
      break;
    default: break;
  }
}

void preview_FromWidget(int slot, plat::Hwnd widget, unsigned flags) {
  if (flags < 2 || widget == 0 || !is_Module(slot)) return;
  const ModuleRecord& r = module(slot);
  for (int k = kFirstValueEntry; k <= kLastValueEntry; ++k) {
    if (r.wids[k] != widget) continue;
    if (widget_Letter(widget) == 'k') preview_Note(slot, spin_Value(widget));
    return;
  }
}

void motion_FromWidget(int slot) {
  if (!is_Module(slot) || module(slot).t != TypeMidiInput) return;
  const ModuleRecord& r = module(slot);
  ++motionCount;
  if (motionCount % speed_Of(r) == 0) send_Motion(slot);
  if (r.opNum == 0) return;
  std::array<bool, kSlots> reached{};
  reached[slot] = true;
  forward_Pointer(slot, r.wvals[midiin::PointerX], r.wvals[midiin::PointerY], reached);
}

void reset_LiveMidi() { motionCount = 0; }

}  // namespace tes
