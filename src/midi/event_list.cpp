// The event list: its blocks, the merge of a producer's batch into it, and
// the messages it stands for.
#include "midi/event_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/messages.h"
#include "core/memory_blocks.h"
#include "gen_file/replacing_file.h"

namespace tes {

MidiEvent* eventList = nullptr;
MidiEvent* scratchEvents = nullptr;
std::uint32_t eventListBytes = 0;

std::int16_t playPending = 0;
std::int16_t firePosted = 0;
std::int16_t playing = 0;
std::int16_t playLock = 0;
std::int16_t fireRequest = 0;

namespace {

// A count of bytes read as whole events, never more than a block holds.
std::uint32_t event_Count(std::uint32_t bytes) {
  return std::min<std::uint32_t>(bytes / sizeof(MidiEvent), kMaxEvents);
}

// Writes merged events into the list; what would go past its block is
// dropped. The merge writes in time order, so the list keeps the earliest
// kMaxEvents events of the two lists.
class MergeOut {
 public:
  explicit MergeOut(MidiEvent* list) : list_(list) {}
  void put(const MidiEvent& e) {
    if (count_ < static_cast<std::uint32_t>(kMaxEvents)) list_[count_++] = e;
  }
  std::uint32_t count() const { return count_; }

 private:
  MidiEvent* list_;
  std::uint32_t count_ = 0;
};

}  // namespace

std::uint32_t mixEvents(const MidiEvent* fresh, std::uint32_t freshBytes, MidiEvent* list, std::uint32_t listBytes) {
  if (!list) return 0;
  const std::uint32_t na = event_Count(listBytes);
  const std::uint32_t nb = fresh ? event_Count(freshBytes) : 0;
  if (nb == 0) return na * sizeof(MidiEvent);
  if (na == 0) {
    std::memmove(list, fresh, nb * sizeof(MidiEvent));
    return nb * sizeof(MidiEvent);
  }

  BlockPtr<MidiEvent> copy(static_cast<MidiEvent*>(alloc_LargeBlock(na * sizeof(MidiEvent))));
  if (!copy) {
    showError("no space in mix_waves");
    return 0;
  }
  const MidiEvent* a = copy.get();
  std::memcpy(copy.get(), list, na * sizeof(MidiEvent));
  const MidiEvent* b = fresh;

  MergeOut out(list);
  std::uint32_t i = 0;
  std::uint32_t j = 0;
  // The list that starts first leads up to the other's first time; at equal
  // first times the existing events simply go first.
  const std::uint32_t a0 = event_Time(a[0]);
  const std::uint32_t b0 = event_Time(b[0]);
  if (b0 > a0) {
    while (i < na && event_Time(a[i]) <= b0) out.put(a[i++]);
  } else if (b0 < a0) {
    while (j < nb && event_Time(b[j]) <= a0) out.put(b[j++]);
  }
  while (i < na && j < nb) {
    if (event_Time(b[j]) < event_Time(a[i]))
      out.put(b[j++]);
    else
      out.put(a[i++]);
  }
  while (i < na) out.put(a[i++]);
  while (j < nb) out.put(b[j++]);
  return out.count() * sizeof(MidiEvent);
}

std::uint32_t event_ShortMessage(const MidiEvent& e) {
  // A channel byte outside 0..15 would turn into another status: not sent.
  if (e.channel > 15) return 0;
  if (e.note != 0) return pack_ShortMessage(0x90 | e.channel, e.note, e.velocity);
  if (e.velocity != 0) return pack_ShortMessage(0xB0 | e.channel, e.velocity, e.value / 2);
  // Pitch bend: the 14-bit bend is value x 64.
  return pack_ShortMessage(0xE0 | e.channel, (e.value & 1) * 64, e.value / 2);
}

double ms_PerTick(int tempoBpm) {
  // A zero or negative tempo would divide by zero or run time backwards.
  const int bpm = std::max(tempoBpm, 1);
  return 60000.0 / (static_cast<double>(bpm) * 65536.0);
}

std::vector<plat::TimedMidi> eventList_Messages(const MidiEvent* list, std::uint32_t bytes) {
  std::vector<plat::TimedMidi> messages;
  const std::uint32_t count = list ? event_Count(bytes) : 0;
  if (count == 0) return messages;
  const double msPerTick = ms_PerTick(midiState.tempoBpm);
  const std::uint32_t firstTime = event_Time(list[0]);
  const std::uint64_t limit = midiState.maxBeats > 0 ? std::uint64_t(midiState.maxBeats) * 65536 : 0;
  double lastMs = 0.0;
  bool limitCrossed = false;
  for (std::uint32_t k = 0; k < count && !limitCrossed; ++k) {
    const std::uint32_t message = event_ShortMessage(list[k]);
    if (message == 0) continue;
    const std::uint32_t time = event_Time(list[k]);
    const auto ticks = static_cast<std::int32_t>(time - firstTime);
    lastMs = ticks > 0 ? ticks * msPerTick : 0.0;
    messages.push_back({lastMs, message});
    limitCrossed = limit > 0 && time > limit;
  }
  if (limitCrossed)
    for (int channel = 0; channel < 16; ++channel)
      for (int note = 24; note <= 96; ++note) messages.push_back({lastMs, pack_ShortMessage(0x80 | channel, note, 0)});
  return messages;
}

bool render_EventListWav(const std::string& path, double* seconds) {
  const std::vector<plat::TimedMidi> messages = eventList_Messages(eventList, eventListBytes);
  ReplacingFile file(path);
  return file && plat::midi_RenderWav(messages, file.descriptor(), seconds) && file.commit();
}

}  // namespace tes
