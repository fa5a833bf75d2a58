// The note generator on prepared streams: step timing, durations, phase,
// note clamping and rests, Perc and Slur ties, velocities, controller
// events, and the bound of the scratch buffer.
#include <algorithm>

#include "midi/note_events.h"
#include "midimod_fixture.h"

using namespace tes;
using testsupport::event;

namespace {

// The step length at beat value 0. Each further beat value halves it, and a note-off time is its
// end position minus one tick.
constexpr std::uint32_t kBeat = 65536;

// Each test gets its own buffer, which run() hands to the generator and copies the result from. A
// later run() in the same test writes over the earlier events in that buffer, so run() returns a
// copy.
class NoteEvents : public ::testing::Test {
 protected:
  // Room past the capacity shows writes beyond it.
  static constexpr int kGuard = 8;
  // Every slot starts with bytes that no generated event has: 0xEE is no MIDI channel, so a slot
  // in the guard area that was written to shows in its channel.
  std::vector<MidiEvent> out = std::vector<MidiEvent>(kMaxEvents + kGuard, event(0xDEADBEEF, 0xEE, 0xEE, 0xEE, 0xEE));

  void SetUp() override {
    // The generator sets playPending and channelUsed, which are global. Without the reset, the
    // tests that expect them to be 0 would depend on what ran before.
    testsupport::reset_FireAndPlay();
    midimod::shown.clear();
    // Registered after the list is cleared, so messages found in midimod::shown come from the
    // current test.
    set_MessageObserver(midimod::observe);
  }
  void TearDown() override {
    set_MessageObserver(nullptr);
    testsupport::reset_FireAndPlay();
  }

  // Input order is notes, velocities, controller values, phase. nullopt leaves a default span,
  // which stands for an input that is not connected, and inputs after the fourth are ignored.
  std::vector<MidiEvent> run(const NoteParams& p, const std::vector<midimod::Input>& inputs, int capacity = kMaxEvents) {
    NoteStreams streams{};
    for (std::size_t j = 0; j < inputs.size() && j < 4; ++j) {
      if (inputs[j]) streams[j] = std::span<const std::uint8_t>(inputs[j]->data(), inputs[j]->size());
    }
    // An empty but connected input still has data.
    static const std::uint8_t nothing = 0;
    // An empty vector may return a null data(), which would make its span equal to that of an
    // unconnected input. The static byte gives a non-null address with size 0.
    for (std::size_t j = 0; j < inputs.size() && j < 4; ++j) {
      if (inputs[j] && inputs[j]->empty()) streams[j] = std::span<const std::uint8_t>(&nothing, 0);
    }
    // The result is a byte count, not an event count, hence the divisions by sizeof(MidiEvent)
    // below.
    const std::uint32_t bytes = generateEvents(out.data(), streams, p, capacity);
    EXPECT_EQ(bytes % sizeof(MidiEvent), 0u);
    return {out.begin(), out.begin() + bytes / sizeof(MidiEvent)};
  }

  // The argument order differs from the field order of NoteParams: the channel is second in the
  // struct but comes after the handling here. The initializer is positional, so a field moved in
  // the struct must be moved here too.
  static NoteParams params(int loudness, int beat, int start, int end, int handling = kHandlingPerc, int channel = 0,
                           int controller = 0) {
    return NoteParams{loudness, channel, beat, start, end, handling, controller};
  }
};

// 25 % of 65536 is 16384. 75 % is 49152, and the note off comes one tick earlier at 49151.
// Loudness 0 gives the velocity 64.
TEST_F(NoteEvents, BeatValueZeroWithQuarterToThreeQuarterDurations) {
  const auto events = run(params(0, 0, 25, 75), {midimod::Bytes{60, 62, 64}});
  EXPECT_EVENTS(events, (std::vector<MidiEvent>{
                            event(16384, 0, 60, 64), event(49151, 0, 60, 0),                    //
                            event(kBeat + 16384, 0, 62, 64), event(kBeat + 49151, 0, 62, 0),    //
                            event(2 * kBeat + 16384, 0, 64, 64), event(2 * kBeat + 49151, 0, 64, 0)}));
  // Besides filling the buffer, a run marks playback as pending and its channel as used.
  EXPECT_EQ(playPending, 1);
  EXPECT_EQ(midiState.channelUsed[0], 1);
}

// A start below 1 % counts as 1 % of the step, and the resulting offset is at least one tick. For
// beat value 7 the step is 65536 >> 7 = 512, and 5.12 truncates to 5.
TEST_F(NoteEvents, NoteOnOffsetForStartsOfZeroOrLess) {
  struct Case {
    int beat, start;
    std::uint32_t onTime;
  };
  const Case cases[] = {
      {0, 0, 655},   // trunc(65536 x 0.01)
      {0, -3, 655},  // below 1 counts as 1
      {7, 0, 5},     // step 512
      {16, 0, 1},    // step 1: the offset truncates to 0 and becomes 1 tick
  };
  for (const Case& c : cases) {
    const auto events = run(params(100, c.beat, c.start, 100), {midimod::Bytes{60}});
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(event_Time(events[0]), c.onTime) << "beat value " << c.beat << " start " << c.start;
  }
}

TEST_F(NoteEvents, StepLengthHalvesPerBeatValue) {
  for (int beat : {0, 1, 2, 5, 16}) {
    const auto events = run(params(100, beat, 50, 100), {midimod::Bytes{60, 61}});
    ASSERT_EQ(events.size(), 4u);
    const std::uint32_t step = kBeat >> beat;
    // Events 0 and 2 are the note ons of two neighbouring steps. Both have the same offset within
    // their step, so it cancels out and the step length remains.
    EXPECT_EQ(event_Time(events[2]) - event_Time(events[0]), step) << "beat value " << beat;
  }
  // Past 16 the step would be 0 ticks: it stays at one tick.
  const auto tiny = run(params(100, 20, 50, 100), {midimod::Bytes{60, 61}});
  ASSERT_EQ(tiny.size(), 4u);
  EXPECT_EQ(event_Time(tiny[2]) - event_Time(tiny[0]), 1u);
}

// 5 is raised to 24 and 200 lowered to 96. The 0 is not clamped to 24: step 2 stays empty, and the
// 60 after it starts in step 3 at 3 x 65536 + 32768.
TEST_F(NoteEvents, NotesClampedAndZeroIsARestThatStillTakesItsStep) {
  const auto events = run(params(100, 0, 50, 100), {midimod::Bytes{5, 200, 0, 60}});
  EXPECT_EVENTS(events, (std::vector<MidiEvent>{
                            event(32768, 0, 24, 100), event(65535, 0, 24, 0),                   //
                            event(kBeat + 32768, 0, 96, 100), event(2 * kBeat - 1, 0, 96, 0),   //
                            event(3 * kBeat + 32768, 0, 60, 100), event(4 * kBeat - 1, 0, 60, 0)}));
}

// Perc starts and ends a note in every step, while Slur holds a note as long as the next element
// is equal. The tie moves only the note off; the note on stays at the first step's start offset.
TEST_F(NoteEvents, PercRepeatsAndSlurTiesEqualNeighbours) {
  const auto perc = run(params(100, 0, 50, 100, kHandlingPerc), {midimod::Bytes{60, 60}});
  EXPECT_EVENTS(perc, (std::vector<MidiEvent>{event(32768, 0, 60, 100), event(65535, 0, 60, 0),
                                              event(kBeat + 32768, 0, 60, 100), event(2 * kBeat - 1, 0, 60, 0)}));

  // One note for the two 60s, held until step 1's note-off time; 62 from step 2.
  const auto slur = run(params(100, 0, 50, 100, kHandlingSlur), {midimod::Bytes{60, 60, 62}});
  EXPECT_EVENTS(slur, (std::vector<MidiEvent>{event(32768, 0, 60, 100), event(2 * kBeat - 1, 0, 60, 0),
                                              event(2 * kBeat + 32768, 0, 62, 100), event(3 * kBeat - 1, 0, 62, 0)}));

  // Ties compare the values before clamping: 100 and 110 both play as 96.
  const auto raw = run(params(100, 0, 50, 100, kHandlingSlur), {midimod::Bytes{100, 110}});
  // 100 and 110 differ, so the first 96 ends at 65535 and a second one starts, although the same
  // key sounds twice.
  EXPECT_EVENTS(raw, (std::vector<MidiEvent>{event(32768, 0, 96, 100), event(65535, 0, 96, 0),
                                             event(kBeat + 32768, 0, 96, 100), event(2 * kBeat - 1, 0, 96, 0)}));

  // The last note of a Slur stream always ends.
  const auto last = run(params(100, 0, 50, 100, kHandlingSlur), {midimod::Bytes{60, 60, 60}});
  EXPECT_EVENTS(last, (std::vector<MidiEvent>{event(32768, 0, 60, 100), event(3 * kBeat - 1, 0, 60, 0)}));
}

// A velocity element is halved and scaled by loudness / 128: 200 gives 100, and 100 x 64 / 128 =
// 50. The lower bound of 1 matters because MIDI reads a note on with velocity 0 as a note off.
TEST_F(NoteEvents, VelocitiesFromLoudnessAndFromTheVelocityStream) {
  struct Case {
    int loudness;
    midimod::Input velocity;
    int expected;
  };
  const Case cases[] = {
      {0, std::nullopt, 64},             // loudness 0 is taken as 64
      {100, std::nullopt, 100},          //
      {127, midimod::Bytes{255}, 126},   // trunc(127 x 127 / 128)
      {127, midimod::Bytes{0}, 1},       // at least 1
      {127, midimod::Bytes{1}, 1},       //
      {64, midimod::Bytes{200}, 50},     // 100 x 0.5
      {300, std::nullopt, 127},          // a hand-edited loudness stays a velocity
  };
  for (const Case& c : cases) {
    const auto events = run(params(c.loudness, 0, 50, 100), {midimod::Bytes{60}, c.velocity});
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].velocity, c.expected) << "loudness " << c.loudness;
    // The loudness and the velocity stream affect the note on only; a note off has velocity 0.
    EXPECT_EQ(events[1].velocity, 0);
  }
}

TEST_F(NoteEvents, ControllerStreamValuesAndOrderWithinAStep) {
  // Volume (choice 3, controller 7); no notes: controller events only.
  const auto alone = run(params(100, 0, 50, 100, kHandlingPerc, 4, 3), {std::nullopt, std::nullopt,
                                                                       midimod::Bytes{0, 1, 255, 100}});
  // A controller event has note 0, the controller number in the velocity field and the value in
  // the last field. Stream values are halved with a lower bound of 1, so 0 and 1 both give 1, 255
  // gives 127 and 100 gives 50.
  EXPECT_EVENTS(alone, (std::vector<MidiEvent>{event(32768, 4, 0, 7, 1), event(kBeat + 32768, 4, 0, 7, 1),
                                               event(2 * kBeat + 32768, 4, 0, 7, 127),
                                               event(3 * kBeat + 32768, 4, 0, 7, 50)}));

  // With a note: note on, controller change, note off.
  const auto step = run(params(100, 0, 50, 100, kHandlingPerc, 0, 1), {midimod::Bytes{60}, std::nullopt,
                                                                      midimod::Bytes{200}});
  ASSERT_EQ(step.size(), 3u);
  // Only note and velocity are compared for the note events, because their last byte also holds
  // the step's controller value, here 100.
  EXPECT_EQ(step[0].note, 60);
  EXPECT_EQ(step[0].velocity, 100);
  EXPECT_TRUE(midimod::same(step[1], event(32768, 0, 0, 1, 100)));
  EXPECT_EQ(step[2].note, 60);
  EXPECT_EQ(step[2].velocity, 0);
}

// With this loudness the elements of input 0 become controller values: 128 / 2 = 64 and 255 / 2 =
// 127. The third input's tens appear nowhere, and its three elements do not add a third step. Beat
// value 1 has steps of 32768 ticks, of which 1 % truncates to 327.
TEST_F(NoteEvents, ControllerOnlyModeTakesTheNoteInputAsControllerStream) {
  const auto events = run(params(kLoudnessControllerOnly, 1, 0, 0, kHandlingPerc, 2, 0),
                          {midimod::Bytes{128, 255}, std::nullopt, midimod::Bytes{10, 10, 10}});
  // Whammy (choice 0): pitch bend events, controller byte 0; start 0 is 1 %.
  EXPECT_EVENTS(events, (std::vector<MidiEvent>{event(327, 2, 0, 0, 64), event(32768 + 327, 2, 0, 0, 127)}));
}

// Phase 128 is the neutral value and leaves a step where it is. Each step is shifted by its own
// phase element, so shifts do not add up from step to step.
TEST_F(NoteEvents, PhaseShiftsTheStep) {
  const auto onTime = run(params(100, 0, 50, 100), {midimod::Bytes{60, 60}, std::nullopt, std::nullopt,
                                                    midimod::Bytes{128, 128}});
  EXPECT_EQ(event_Time(onTime[2]), kBeat + 32768);

  // 0 moves the step's events half a step earlier; on the very first step
  // that would be before the piece's start, where the events stay at 0.
  const auto early = run(params(100, 0, 25, 75), {midimod::Bytes{60, 62}, std::nullopt, std::nullopt,
                                                  midimod::Bytes{0, 0}});
  // Each event is held at 0 on its own: the first note on would be at 16384 - 32768, below 0,
  // while its note off lands at 16383 and keeps its time. The first note therefore gets shorter.
  EXPECT_EVENTS(early, (std::vector<MidiEvent>{event(0, 0, 60, 100), event(49151 - 32768, 0, 60, 0),
                                               event(kBeat + 16384 - 32768, 0, 62, 100),
                                               event(kBeat + 49151 - 32768, 0, 62, 0)}));

  // The phase stream alone does not keep the run going.
  const auto shortNotes = run(params(100, 0, 50, 100), {midimod::Bytes{60}, std::nullopt, std::nullopt,
                                                        midimod::Bytes{128, 128, 128, 128}});
  EXPECT_EQ(shortNotes.size(), 2u);
}

// An end of 150 % is 98304 ticks, past the step's 65536. With the end before the start, the note
// off keeps its place after the note on in the buffer although its time is earlier, so buffer
// order is not always time order.
TEST_F(NoteEvents, DurationEndsPastTheStepOrBeforeTheStart) {
  const auto longer = run(params(100, 0, 50, 150), {midimod::Bytes{60}});
  EXPECT_EQ(event_Time(longer[1]), 98304u - 1);
  const auto backwards = run(params(100, 0, 75, 25), {midimod::Bytes{60}});
  EXPECT_EQ(event_Time(backwards[0]), 49152u);
  EXPECT_EQ(event_Time(backwards[1]), 16383u);
}

// The note stream ends after step 0, but the run goes on and later steps add controller events
// only. Velocity 100 gives 50, and 50 x 100 / 128 truncates to 39. The 5 in both note events is
// step 0's controller value, 10 / 2.
TEST_F(NoteEvents, LongerVelocityStreamKeepsSteppingSilently) {
  const auto events = run(params(100, 0, 50, 100, kHandlingPerc, 0, 1),
                          {midimod::Bytes{60}, midimod::Bytes{100, 100, 100}, midimod::Bytes{10, 20, 30}});
  EXPECT_EVENTS(events, (std::vector<MidiEvent>{event(32768, 0, 60, 39, 5), event(32768, 0, 0, 1, 5),
                                                event(65535, 0, 60, 0, 5), event(kBeat + 32768, 0, 0, 1, 10),
                                                event(2 * kBeat + 32768, 0, 0, 1, 15)}));
}

TEST_F(NoteEvents, EmptyOrAbsentInputsAddNothing) {
  EXPECT_TRUE(run(params(100, 0, 50, 100), {}).empty());
  // These inputs are connected but have no elements, unlike the line above, where nothing is
  // connected. Neither case may mark the channel or request playback.
  EXPECT_TRUE(run(params(100, 0, 50, 100), {midimod::Bytes{}, midimod::Bytes{}, midimod::Bytes{}}).empty());
  EXPECT_EQ(playPending, 0);
  EXPECT_EQ(midiState.channelUsed[0], 0);
  // Only a phase input: nothing to step.
  EXPECT_TRUE(run(params(100, 0, 50, 100), {std::nullopt, std::nullopt, std::nullopt, midimod::Bytes{1, 2}}).empty());
}

// Channels count from 0 here, so 15 is the last one and 16 is already refused. A refused run also
// leaves playPending alone.
TEST_F(NoteEvents, ChannelsOutsideTheMidiRangeGiveNoEvents) {
  for (int channel : {-1, 16, 300}) {
    EXPECT_TRUE(run(params(100, 0, 50, 100, kHandlingPerc, channel), {midimod::Bytes{60}}).empty());
  }
  EXPECT_EQ(playPending, 0);
}

// A rest adds no event, but its step is still run. That is the difference from an empty input,
// which leaves channelUsed and playPending at 0.
TEST_F(NoteEvents, RestsStillMarkTheChannel) {
  EXPECT_TRUE(run(params(100, 0, 50, 100, kHandlingPerc, 5), {midimod::Bytes{0, 0}}).empty());
  EXPECT_EQ(midiState.channelUsed[5], 1);
  EXPECT_EQ(playPending, 1);
}

// 20000 Perc notes would need 40000 events. The run has to stop at the capacity, leave at most
// three slots unused and report the cut.
TEST_F(NoteEvents, ARunStopsAtTheBufferAndNeverWritesPastIt) {
  const midimod::Bytes many(20000, 60);
  const auto events = run(params(100, 5, 50, 100), {many});
  EXPECT_LE(events.size(), static_cast<std::size_t>(kMaxEvents));
  EXPECT_GT(events.size(), static_cast<std::size_t>(kMaxEvents - 4));
  for (int k = kMaxEvents; k < kMaxEvents + kGuard; ++k) EXPECT_EQ(out[k].channel, 0xEE);
  // Whole steps only: every note on has its note off.
  EXPECT_EQ(events.back().velocity, 0);
  EXPECT_EQ(events.size() % 2, 0u);
  // back() on an empty vector is undefined, so the test has to stop here if no message was shown.
  ASSERT_FALSE(midimod::shown.empty());
  EXPECT_NE(midimod::shown.back().find("run cut"), std::string::npos);
}

// Uncut, this run would have 22 events: one note on, 20 controller changes and one note off. With
// 10 slots the cut falls inside the tied note, so a slot must be left for its note off, or the
// note would keep sounding.
TEST_F(NoteEvents, ACutSlurRunEndsItsHeldNote) {
  const midimod::Bytes notes(20, 60);
  const midimod::Bytes controls(20, 40);
  const auto events = run(params(100, 0, 50, 100, kHandlingSlur, 0, 1), {notes, std::nullopt, controls}, 10);
  ASSERT_LE(events.size(), 10u);
  EXPECT_EQ(events.front().note, 60);
  EXPECT_EQ(events.front().velocity, 100);
  EXPECT_EQ(events.back().note, 60);
  EXPECT_EQ(events.back().velocity, 0);
  // Controller events have note 0, so this counts exactly the note on and the note off of the held
  // 60.
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const MidiEvent& e) { return e.note != 0; }), 2);
}

// This overload takes bulk numbers instead of spans, with -1 for an input that is not connected.
// The bulk has room for 4 elements but a size of 2, so the 64 must not be played.
TEST_F(NoteEvents, BulkNumbersReadTheBulksUpToTheirSize) {
  ASSERT_EQ(init_GlobalBlocks(), 0);
  ASSERT_EQ(NewBulk(5, 4), 0);
  bulkData[5][0] = 60;
  bulkData[5][1] = 62;
  bulkData[5][2] = 64;  // beyond the size
  bulkSize[5] = 2;
  // Called after each direct change to the bulk tables here, both after filling the bulk and after
  // removing it.
  note_BulkEdit();
  const std::uint32_t bytes = generateEvents(out.data(), std::array<int, 4>{5, -1, -1, -1}, params(100, 0, 50, 100));
  // Two notes with a note on and a note off each. The 64 would have made it six events.
  EXPECT_EQ(bytes, 4 * sizeof(MidiEvent));
  EXPECT_EQ(out[2].note, 62);
  // The bulk is released and its table entry cleared before the global blocks are freed, so no
  // entry points to freed memory.
  free_Block(bulkData[5]);
  bulkData[5] = nullptr;
  note_BulkEdit();
  free_GlobalBlocks();
}

}  // namespace
