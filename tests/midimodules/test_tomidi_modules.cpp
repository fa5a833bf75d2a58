// The ToMidi family and ToController fired as the engine fires them: which
// widget values become which parameters, the merge into the event list and
// the inputs passed on.
#include "midi/midi_modules.h"
#include "midimod_fixture.h"

using namespace tes;
using midimod::Bytes;
using testsupport::event;

namespace {

constexpr int TypeToController = 82;
constexpr int TypeToMidiMain = 84;
constexpr int TypeToMidi0 = 85;
constexpr int TypeToMidiX4 = 89;
constexpr std::uint32_t kBeat = 65536;

class ToMidiModules : public midimod::MidiModuleTest {};

// Beat value 1 has steps of 32768 ticks, so 25 % is 8192 and 75 % minus one tick is 24575. Channel
// control 3 becomes channel 2. The second note is a rest, but its controller value 50 / 2 = 25 is
// still sent.
TEST_F(ToMidiModules, ToMidiMainUsesItsControlsAndPassesEveryInputOn) {
  // Loudness 100, channel 3, beat value 1 (half beats), 25..75, Perc, Volume.
  prepare(TypeToMidiMain, 4, 4, {Bytes{60, 0}, std::nullopt, Bytes{200, 50}, std::nullopt}, {100, 3, 1, 25, 75, 0, 3});
  fire();
  EXPECT_EVENTS(midimod::list_Events(),
                (std::vector<MidiEvent>{event(8192, 2, 60, 100, 100), event(8192, 2, 0, 7, 100), event(24575, 2, 60, 0, 100),
                                        event(32768 + 8192, 2, 0, 7, 25)}));
  EXPECT_EQ(midiState.channelUsed[2], 1);
  EXPECT_EQ(playPending, 1);
  EXPECT_EQ(output(0), (Bytes{60, 0}));
  // An input that is not connected is passed on as an empty output, not as old data.
  EXPECT_EQ(output(1), Bytes{});
  EXPECT_EQ(output(2), (Bytes{200, 50}));
  EXPECT_EQ(output(3), Bytes{});
}

// Four neighbouring types differ only in their channel, type TypeToMidi0 + k playing on channel k.
// Their controls are beat value, start and end; there is none for loudness, which is 127.
TEST_F(ToMidiModules, ToMidiNPlaysSlurOnTheChannelOfItsType) {
  for (int k = 0; k < 4; ++k) {
    // Firing merges into the list, so without this the events of the previous type would still be
    // in it.
    eventListBytes = 0;
    prepare(TypeToMidi0 + k, 2, 2, {Bytes{60, 60, 62}, Bytes{254, 254, 254}}, {0, 50, 100});
    fire();
    // 127 x 127 / 128 = 126 from the velocity input; the two 60s tie.
    EXPECT_EVENTS(midimod::list_Events(),
                  (std::vector<MidiEvent>{event(32768, k, 60, 126), event(2 * kBeat - 1, k, 60, 0),
                                          event(2 * kBeat + 32768, k, 62, 126), event(3 * kBeat - 1, k, 62, 0)}));
    EXPECT_EQ(output(0), (Bytes{60, 60, 62}));
    EXPECT_EQ(output(1), (Bytes{254, 254, 254}));
  }
}

// Each input is generated on its own and merged by time. At 65536 + 32768 both inputs start a
// note, and the one from the lower input comes first. The 0 on input 2 is a rest for that stream
// only.
TEST_F(ToMidiModules, ToMidiX4MixesEachConnectedInputAsItsOwnNoteStream) {
  prepare(TypeToMidiX4, 4, 4, {Bytes{60, 60}, std::nullopt, Bytes{0, 70}, std::nullopt}, {10, 0, 50, 100});
  fire();
  // Perc: both 60s sound; every note velocity 127 on channel 9.
  EXPECT_EVENTS(midimod::list_Events(),
                (std::vector<MidiEvent>{event(32768, 9, 60, 127), event(65535, 9, 60, 0), event(kBeat + 32768, 9, 60, 127),
                                        event(kBeat + 32768, 9, 70, 127), event(2 * kBeat - 1, 9, 60, 0),
                                        event(2 * kBeat - 1, 9, 70, 0)}));
  EXPECT_EQ(output(0), (Bytes{60, 60}));
  EXPECT_EQ(output(2), (Bytes{0, 70}));
  EXPECT_EQ(output(1), Bytes{});
}

// The controls are channel, controller choice and beat value. There is no start control: events
// come at 1 % of the step, and 16384 x 0.01 truncates to 163. The element 0 is sent as 1, the
// lowest value.
TEST_F(ToMidiModules, ToControllerSendsItsInputAsControllerEvents) {
  // Channel 1, Whammy, beat value 2 (quarter beats): pitch bend events.
  prepare(TypeToController, 1, 0, {Bytes{128, 0, 255}}, {1, 0, 2});
  fire();
  EXPECT_EVENTS(midimod::list_Events(), (std::vector<MidiEvent>{event(163, 0, 0, 0, 64), event(16384 + 163, 0, 0, 0, 1),
                                                                event(32768 + 163, 0, 0, 0, 127)}));
  // ModWheel.
  eventListBytes = 0;
  prepare(TypeToController, 1, 0, {Bytes{100}}, {16, 1, 0});
  fire();
  EXPECT_EVENTS(midimod::list_Events(), (std::vector<MidiEvent>{event(655, 15, 0, 1, 50)}));

  // Input 0 not connected: nothing.
  eventListBytes = 0;
  // The fires above have set this flag, so it must be cleared to show that an unconnected input
  // does not set it.
  playPending = 0;
  prepare(TypeToController, 1, 0, {std::nullopt}, {1, 0, 0});
  fire();
  EXPECT_EQ(eventListBytes, 0u);
  EXPECT_EQ(playPending, 0);
}

// The event already in the list, at 65536, has to end up between the note off of 60 at 65535 and
// the note on of 61 at 98304. Playback relies on time order, so adding at the end would not do.
TEST_F(ToMidiModules, EventsMergeWithWhatTheListHolds) {
  eventList[0] = event(kBeat, 5, 40, 90);
  eventListBytes = sizeof(MidiEvent);
  prepare(TypeToMidiMain, 4, 4, {Bytes{60, 61}}, {100, 1, 0, 50, 100, 0, 0});
  fire();
  const auto events = midimod::list_Events();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].note, 60);
  EXPECT_EQ(events[1].note, 60);  // its note off at 65535
  EXPECT_EQ(events[2].channel, 5);
  EXPECT_EQ(events[3].note, 61);
}

TEST_F(ToMidiModules, NothingHappensWithTheOutputClosed) {
  close_MidiOutput();
  prepare(TypeToMidiMain, 4, 4, {Bytes{60}}, {100, 1, 0, 50, 100, 0, 0});
  fire();
  prepare(TypeToMidiX4, 4, 4, {Bytes{60}}, {1, 0, 50, 100});
  fire();
  EXPECT_EQ(eventListBytes, 0u);
  EXPECT_EQ(playPending, 0);
  EXPECT_EQ(output(0), Bytes{});  // not passed on either
}

// Contrast with the closed output above, where nothing is passed on: a bad channel stops the
// events only, and modules further along still get their data.
TEST_F(ToMidiModules, AChannelControlOutsideOneToSixteenAddsNothingButStillPassesOn) {
  for (std::int16_t channel : {0, 17, -4}) {
    prepare(TypeToMidiMain, 4, 4, {Bytes{60}}, {100, channel, 0, 50, 100, 0, 0});
    fire();
    EXPECT_EQ(eventListBytes, 0u) << channel;
    EXPECT_EQ(output(0), Bytes{60});
  }
  for (int used : midiState.channelUsed) EXPECT_EQ(used, 0);
}

// Two inputs of 5000 notes need 20000 events, more than the list holds. It must be filled exactly
// to its limit, stay in time order and report that events were lost.
TEST_F(ToMidiModules, AFullEventListKeepsItsBoundAndSaysSo) {
  prepare(TypeToMidiX4, 4, 4, {Bytes(5000, 60), Bytes(5000, 61)}, {1, 4, 50, 100});
  fire();
  EXPECT_EQ(eventListBytes, kEventBlockBytes);
  const auto events = midimod::list_Events();
  EXPECT_TRUE(std::is_sorted(events.begin(), events.end(),
                             [](const MidiEvent& a, const MidiEvent& b) { return event_Time(a) < event_Time(b); }));
  bool told = false;
  // Searches all messages, because the one about the full list need not be the last.
  for (const std::string& s : midimod::shown) told = told || s.find("event list full") != std::string::npos;
  EXPECT_TRUE(told);
}

}  // namespace
