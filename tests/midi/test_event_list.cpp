// Merging a batch of events into the event list.
#include <algorithm>

#include "midi_fixture.h"
#include "platform/memory.h"

namespace {

using miditest::event;

// Existing events carry note 1, new ones note 2, so the merge order shows.
constexpr int kOld = 1;
constexpr int kNew = 2;

class EventList : public miditest::MidiTest {
 protected:
  std::uint32_t mix(const std::vector<std::uint32_t>& existing, const std::vector<std::uint32_t>& fresh) {
    std::vector<tes::MidiEvent> a, b;
    for (std::uint32_t t : existing) a.push_back(event(t, 0, kOld, 100));
    for (std::uint32_t t : fresh) b.push_back(event(t, 0, kNew, 100));
    set_List(a);
    std::copy(b.begin(), b.end(), scratchBlock.begin());
    tes::eventListBytes = tes::mixEvents(tes::scratchEvents, static_cast<std::uint32_t>(b.size() * 8),
                                         tes::eventList, tes::eventListBytes);
    return tes::eventListBytes;
  }
  // (time, which list) of every event in the list.
  std::vector<std::pair<std::uint32_t, int>> merged() const {
    std::vector<std::pair<std::uint32_t, int>> out;
    for (std::uint32_t k = 0; k < tes::eventListBytes / 8; ++k)
      out.emplace_back(tes::event_Time(listBlock[k]), listBlock[k].note);
    return out;
  }
};

using Merged = std::vector<std::pair<std::uint32_t, int>>;

TEST_F(EventList, EmptyListTakesTheBatchAndAnEmptyBatchChangesNothing) {
  EXPECT_EQ(mix({}, {5, 9}), 16u);
  EXPECT_EQ(merged(), (Merged{{5, kNew}, {9, kNew}}));
  EXPECT_EQ(mix({5, 9}, {}), 16u);
  EXPECT_EQ(merged(), (Merged{{5, kOld}, {9, kOld}}));
}

TEST_F(EventList, MergeOrderAtEqualTimes) {
  struct Case {
    std::vector<std::uint32_t> existing, fresh;
    Merged expected;
  } cases[] = {
      // existing first: its events up to the batch's first time lead
      {{0, 100}, {50, 100}, {{0, kOld}, {50, kNew}, {100, kOld}, {100, kNew}}},
      // batch first: its events up to the list's first time lead
      {{100}, {50, 100}, {{50, kNew}, {100, kNew}, {100, kOld}}},
      // same first time: existing events go first at every equal time
      {{0, 10, 10}, {0, 5, 10}, {{0, kOld}, {0, kNew}, {5, kNew}, {10, kOld}, {10, kOld}, {10, kNew}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mix(c.existing, c.fresh), c.expected.size() * 8);
    EXPECT_EQ(merged(), c.expected);
  }
}

TEST_F(EventList, AMergePastTheBlockKeepsTheEarliestEvents) {
  std::vector<std::uint32_t> existing, fresh, all;
  for (std::uint32_t k = 0; k < 8000; ++k) existing.push_back(2 * k);
  for (std::uint32_t k = 0; k < 400; ++k) fresh.push_back(2 * k + 1);
  all = existing;
  all.insert(all.end(), fresh.begin(), fresh.end());
  std::sort(all.begin(), all.end());
  const tes::MidiEvent guard = event(0xDEADBEEF, 9, 9, 9, 9);
  std::fill(listBlock.begin() + tes::kMaxEvents, listBlock.end(), guard);

  EXPECT_EQ(mix(existing, fresh), 65536u);
  const std::vector<std::uint32_t> times = list_Times();
  EXPECT_EQ(times, std::vector<std::uint32_t>(all.begin(), all.begin() + tes::kMaxEvents));
  for (int k = tes::kMaxEvents; k < static_cast<int>(listBlock.size()); ++k)
    EXPECT_EQ(tes::event_Time(listBlock[k]), 0xDEADBEEFu) << k;

  // A full list still takes earlier events, giving up its latest ones.
  EXPECT_EQ(mix(std::vector<std::uint32_t>(all.begin(), all.begin() + tes::kMaxEvents), {0}), 65536u);
  EXPECT_EQ(list_Times().front(), 0u);
  EXPECT_EQ(list_Times().back(), all[tes::kMaxEvents - 2]);
}

TEST_F(EventList, OversizedByteCountsAreReadAsFullBlocks) {
  std::vector<tes::MidiEvent> a(tes::kMaxEvents, event(7, 0, kOld, 1));
  set_List(a);
  EXPECT_EQ(tes::mixEvents(tes::scratchEvents, 0, tes::eventList, 1'000'000), 65536u);
}

TEST_F(EventList, NoRoomForTheMergeEmptiesTheList) {
  set_List({event(0, 0, kOld, 1)});
  scratchBlock[0] = event(5, 0, kNew, 1);
  plat::mem_FailNext(1);
  EXPECT_EQ(tes::mixEvents(tes::scratchEvents, 8, tes::eventList, tes::eventListBytes), 0u);
  EXPECT_EQ(miditest::shownMessages, std::vector<std::string>{"no space in mix_waves"});
}

}  // namespace
