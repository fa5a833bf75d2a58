// Patch, controller, tempo, length, capture and percussion modules: what
// each sends or sets, and what out-of-range controls never send.
#include "midi/midi_modules.h"
#include "midi/patch_modules.h"
#include "midimod_fixture.h"
#include "widgets/value_exchange.h"

using namespace tes;
using midimod::Bytes;
using testsupport::event;
using midimod::msg;
using midimod::sent;

namespace {

// Module type numbers, which select the behaviour that a prepared module fires.
constexpr int TypeGMPatch = 12;
constexpr int TypeInitController = 14;
constexpr int TypeMaxMeasures = 15;
constexpr int TypeMidiPatch = 18;
constexpr int TypeMultiPatch = 19;
constexpr int TypePercussion = 22;
constexpr int TypeRandPatch = 26;
constexpr int TypeTempo = 34;
constexpr int TypeDumpMidi = 76;
constexpr int TypeMidiCapture = 78;

using Messages = std::vector<std::uint32_t>;

class PatchModules : public midimod::MidiModuleTest {
 protected:
  // The values in w are the module's controls in order; those not given are 0. Sent messages add
  // up over several calls, so a test that looks at one fire alone clears the record first.
  void fire_With(int type, std::array<std::int16_t, 10> w, int ins = 0, int outs = 0) {
    prepare(type, ins, outs, {}, w);
    fire();
  }
};

TEST_F(PatchModules, GMPatchSendsTheProgramBeforeItsListLine) {
  fire_With(TypeGMPatch, {2, 10});  // third line: program 1
  EXPECT_EQ(sent(), (Messages{msg(0xC9, 1)}));
  EXPECT_EQ(midiState.programTable[9], 1);
  // The first line is no program: nothing is sent, the table keeps -1.
  plat::midi_ClearRecord();
  fire_With(TypeGMPatch, {0, 3});
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(midiState.programTable[2], -1);
}

// Unlike GMPatch, the program is taken as it is, from 0 to 127, while the channel still counts
// from 1. Values outside are dropped and not clamped, so channel 17 does not end up on channel 16.
TEST_F(PatchModules, MidiPatchSendsItsProgramOnItsChannel) {
  fire_With(TypeMidiPatch, {0, 1});
  fire_With(TypeMidiPatch, {127, 16});
  fire_With(TypeMidiPatch, {5, 17});   // no channel 17
  fire_With(TypeMidiPatch, {200, 2});  // no program 200
  EXPECT_EQ(sent(), (Messages{msg(0xC0, 0), msg(0xCF, 127)}));
  EXPECT_EQ(midiState.programTable[1], -1);
}

// The position of a word in the text picks the channel, and its number, counted from 1, picks the
// program. A word that is no valid program still uses up its channel: in "1 5 x 33" the x skips
// channel 3, and 33 goes to channel 4 as program 32. Runs of separators count as one.
TEST_F(PatchModules, PatchStrings) {
  struct Case {
    const char* text;
    Messages expected;
  };
  const Case cases[] = {
      {"1 5 x 33", {msg(0xC0, 0), msg(0xC1, 4), msg(0xC3, 32)}},
      {"", {}},
      {"x,x,7", {msg(0xC2, 6)}},
      {"  12;;13 ", {msg(0xC0, 11), msg(0xC1, 12)}},
      {"XX 3", {msg(0xC1, 2)}},
      {"0 129 128", {msg(0xC2, 127)}},       // programs -1 and 128 do not exist
      {"99999999999999 2", {msg(0xC1, 1)}},  // a huge number is no program
      {"1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1", {}},  // filled in below: 16 channels only
  };
  for (const Case& c : cases) {
    plat::midi_ClearRecord();
    send_PatchString(c.text);
    Messages expected = c.expected;
    // Only the row of ones is longer than 30 characters. Its expected list is built here: program
    // 0 once on each of the 16 channels, with nothing for the surplus words.
    if (std::string_view(c.text).size() > 30)
      for (int ch = 0; ch < 16; ++ch) expected.push_back(msg(0xC0 + ch, 0));
    EXPECT_EQ(sent(), expected) << '"' << c.text << '"';
  }
}

// The first control is the first channel, counted from 0 here, and the eight programs go to the
// channels from there on. 128 is skipped on channel 12 without shifting the others, and the last
// two programs would fall on channels 16 and 17, so they are dropped.
TEST_F(PatchModules, RandPatchSkipsChannelsAndProgramsOutsideTheRanges) {
  fire_With(TypeRandPatch, {10, 1, 2, 128, 4, 5, 6, 7, 8});
  EXPECT_EQ(sent(), (Messages{msg(0xCA, 1), msg(0xCB, 2), msg(0xCD, 4), msg(0xCE, 5), msg(0xCF, 6)}));
  EXPECT_EQ(midiState.programTable[12], -1);
}

// The new event goes into the list by its time, so it lands between the events at 0 and 70000. The
// list stores the 200 unchanged; the halving to 100 happens when the list is turned into messages.
TEST_F(PatchModules, InitControllerAddsOneEventAtTime2) {
  eventList[0] = event(0, 4, 60, 100);
  eventList[1] = event(70000, 4, 60, 0);
  eventListBytes = 2 * sizeof(MidiEvent);
  fire_With(TypeInitController, {1, 3, 200});  // channel 1, Volume, 200
  EXPECT_EVENTS(midimod::list_Events(),
                (std::vector<MidiEvent>{event(0, 4, 60, 100), event(2, 0, 0, 7, 200), event(70000, 4, 60, 0)}));
  // Unlike the note generator, this module neither marks its channel as used nor requests
  // playback.
  EXPECT_EQ(midiState.channelUsed[0], 0);
  EXPECT_EQ(playPending, 0);
  // Played back: value 200 becomes 100.
  const auto played = eventList_Messages(eventList, eventListBytes);
  ASSERT_GE(played.size(), 2u);
  EXPECT_EQ(played[1].message, msg(0xB0, 7, 100));

  eventListBytes = 0;
  fire_With(TypeInitController, {0, 3, 200});  // no channel 0
  EXPECT_EQ(eventListBytes, 0u);
}

TEST_F(PatchModules, TempoAndBeatLimit) {
  fire_With(TypeTempo, {120});
  EXPECT_EQ(midiState.tempoBpm, 120);
  // A tempo of 0 is raised to 1 BPM, not ignored, so the earlier 120 does not stay.
  fire_With(TypeTempo, {0});
  EXPECT_EQ(midiState.tempoBpm, 1);
  // The module gets one input port with nothing connected to it, so the limit comes from its
  // control.
  fire_With(TypeMaxMeasures, {32}, 1, 0);
  EXPECT_EQ(midiState.maxBeats, 32);
}

// The closed output blocks more than sending: the program table, the event list and the tempo must
// keep their values too, 60 BPM in the case of the tempo.
TEST_F(PatchModules, ModulesThatSendDoNothingWithTheOutputClosed) {
  close_MidiOutput();
  fire_With(TypeGMPatch, {2, 1});
  fire_With(TypeRandPatch, {0, 1, 2, 3, 4, 5, 6, 7, 8});
  fire_With(TypeInitController, {1, 3, 100});
  fire_With(TypeTempo, {200});
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(midiState.programTable[0], -1);
  EXPECT_EQ(eventListBytes, 0u);
  EXPECT_EQ(midiState.tempoBpm, 60);
}

TEST_F(PatchModules, DumpSwitchAndCaptureCount) {
  fire_With(TypeDumpMidi, {1});
  EXPECT_EQ(midiState.dumpEnabled, 1);
  fire_With(TypeDumpMidi, {0});
  EXPECT_EQ(midiState.dumpEnabled, 0);
  fire_With(TypeMidiCapture, {0, 0});  // monitor On
  EXPECT_EQ(fireState.captureCount, 1);
  fire_With(TypeMidiCapture, {0, 1});  // monitor Off
  EXPECT_EQ(fireState.captureCount, 3);
}

// Percussion: bit 31 is step 0 of instrument 1, bit 31 of value slot 3 step
// 0 of instrument 2.
class Percussion : public midimod::MidiModuleTest {
 protected:
  // The patterns need 32 bits and do not fit the 16-bit values that prepare() takes. They are
  // written straight into value slots 1 and 3, after prepare() has set up the module.
  void prepare_Percussion(std::int16_t beat, std::uint32_t bits1, std::int16_t drum1, std::uint32_t bits2,
                          std::int16_t drum2, const std::vector<midimod::Input>& inputs = {}) {
    prepare(TypePercussion, 2, 2, inputs, {beat, 0, drum1, 0, drum2});
    module(kSlot).wvals[1] = static_cast<std::int32_t>(bits1);
    module(kSlot).wvals[3] = static_cast<std::int32_t>(bits2);
  }
};

// Each step fills as many elements as the beat value: 32 x 4 = 128. The note stands in the first
// element of its step with zeros after it, and its number is 24 plus the drum position, so drum 12
// gives 36.
TEST_F(Percussion, WritesDrumNotesOnTheSetSteps) {
  prepare_Percussion(4, 0x80000001u, 12, 0x40000000u, 0);
  fire();
  const Bytes first = output(0);
  ASSERT_EQ(first.size(), 128u);
  EXPECT_EQ((Bytes{first[0], first[1], first[2], first[3]}), (Bytes{36, 0, 0, 0}));
  EXPECT_EQ(first[31 * 4], 36);  // the last step: bit 0
  EXPECT_EQ(std::count(first.begin(), first.end(), 36), 2);
  const Bytes second = output(1);
  ASSERT_EQ(second.size(), 128u);
  // 0x40000000 is bit 30, which is step 1, and step 1 begins at element 1 x 4.
  EXPECT_EQ(second[4], 24);  // step 1, drum position 0
  EXPECT_EQ(std::count(second.begin(), second.end(), 0), 127);
  EXPECT_TRUE(sent().empty());
}

// With one element per step, the full pattern gives 32 notes of 24 + 1 = 25. An empty pattern
// still gives an output of full length, filled with rests.
TEST_F(Percussion, BeatValueBelowOneCountsAsOne) {
  prepare_Percussion(0, 0xFFFFFFFFu, 1, 0, 1);
  fire();
  EXPECT_EQ(output(0), Bytes(32, 25));
  EXPECT_EQ(output(1), Bytes(32, 0));
}

TEST_F(Percussion, AnInputOfAtLeast32ElementsSetsThePattern) {
  // 64 elements: pairs averaged. Step 0: (255 + 1) / 2 = 128 is on; step 1:
  // (255 + 0) / 2 below 128 is off; step 2 on.
  Bytes data(64, 0);
  data[0] = 255;
  data[1] = 1;
  data[2] = 255;
  data[4] = 200;
  data[5] = 200;
  prepare_Percussion(1, 0x0000FFFFu, 0, 0x12345678u, 0, {data, Bytes(20, 255)});
  fire();
  // Steps 0 and 2 are bits 31 and 29, together 0xA0000000. The low 16 bits set before are gone, so
  // the input replaces the pattern and is not added to it.
  EXPECT_EQ(static_cast<std::uint32_t>(module(kSlot).wvals[1]), 0xA0000000u);
  // 20 elements are too few: the panel stays.
  EXPECT_EQ(static_cast<std::uint32_t>(module(kSlot).wvals[3]), 0x12345678u);
  const Bytes out = output(0);
  EXPECT_EQ(out[0], 24);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 24);
}

TEST_F(Percussion, OddInputSizesAverageTruncatedStretches) {
  // 48 elements: each step sums trunc(1.5) = 1 element from trunc(1.5 s)
  // and divides by 1.5.
  Bytes data(48, 0);
  data[0] = 192;  // 192 / 1.5 = 128: on
  data[1] = 191;  // step 1 reads element 1: 127.3, off
  data[3] = 255;  // step 2 reads element 3: 170, on
  prepare_Percussion(1, 0, 0, 0, 0, {data});
  fire();
  // 127.3 stays below the threshold of 128, so bit 30 is clear between the two steps that are on.
  EXPECT_EQ(static_cast<std::uint32_t>(module(kSlot).wvals[1]), 0xA0000000u);
}

// MultiPatch and FromMIDFile read their text fields; Percussion shows a new
// pattern in its panel.
class MidiTextModules : public midimod::MidiWorkspaceTest {};

// This module is created with its widgets, because the patch string is read from a text field and
// not from the numeric control values.
TEST_F(MidiTextModules, MultiPatchReadsItsPatchString) {
  const int slot = create_Module(20, 200, TypeMultiPatch, 1);
  ASSERT_GE(slot, 0);
  set_WidgetText(module(slot).wids[3], "1 5 x 33");
  // Clears whatever was recorded up to here, so that the comparison covers this fire alone.
  plat::midi_ClearRecord();
  ASSERT_EQ(FireModule(slot), 0);
  EXPECT_EQ(sent(), (Messages{msg(0xC0, 0), msg(0xC1, 4), msg(0xC3, 32)}));
}

// 32 elements mean one per step, without averaging. The 128 in the last element lies exactly on
// the threshold and counts as on, which gives bits 31 and 0.
TEST_F(MidiTextModules, PercussionShowsThePatternItTookFromItsInput) {
  const int slot = create_Module(20, 200, TypePercussion, 1);
  ASSERT_GE(slot, 0);
  ASSERT_EQ(NewBulk(kFirstInBulk, 32), 0);
  std::fill_n(bulkData[kFirstInBulk], 32, 0);
  bulkData[kFirstInBulk][0] = 255;
  bulkData[kFirstInBulk][31] = 128;
  // The behaviour is called directly, so the test fills in what it needs: the slot, the input
  // bulks with -1 for none, their sizes and a beat value of 2.
  FireLocals locals;
  locals.slot = slot;
  locals.inBulk = {kFirstInBulk, -1, -1, -1};
  locals.inSize = {32, 0, 0, 0};
  locals.w = {2};
  fire_Percussion(locals);
  EXPECT_EQ(static_cast<std::uint32_t>(module(slot).wvals[1]), 0x80000001u);
  // The stored value and the switches in the panel have to agree; a pattern set only in the value
  // would not be seen by the user.
  EXPECT_EQ(static_cast<std::uint32_t>(switch_Bits(module(slot).wids[4])), 0x80000001u);
  // 32 steps of two elements each.
  EXPECT_EQ(bulkSize[module(slot).bp[0]], 64);
}

}  // namespace
