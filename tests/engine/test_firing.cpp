// Firing order, status handling, immunity, network switches and the MIDI
// hand-over at the end of a fire. Most cases use user modules (type 94 and
// up) with a hook that records the order in which the engine runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine/fire_state.h"
#include "engine_fixture.h"
#include "support/test_support.h"

using namespace tes;

namespace {

constexpr int TypeUser = 94;
constexpr int TypeConstant = 5;
constexpr int TypeEntropy = 6;
constexpr int TypeImmunity = 13;
constexpr int TypeRamp = 24;
constexpr int TypeNewNetwork = 79;
constexpr int TypeRandNetwork = 80;
constexpr int TypeToMidi = 84;

std::vector<int> ranLog;

// What a hook does besides recording, for cases that need a module acting
// during the scan.
void (*onRun)(int slot) = nullptr;
void record_AndAct(int slot) {
  ranLog.push_back(slot);
  if (onRun) onRun(slot);
}

class Firing : public enginetest::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ranLog.clear();
    onRun = nullptr;
    set_UserModuleHook(record_AndAct);
  }
  void TearDown() override {
    onRun = nullptr;
    StoreTest::TearDown();
  }

  ModuleRecord& user(int slot, int inputs, int outputs, std::int16_t status = StatusIdle) {
    return place(slot, TypeUser, inputs, outputs, status);
  }

  bool all_Idle() const {
    for (int s = 0; s < kSlots; ++s) {
      if (module(s).status != StatusIdle) return false;
    }
    return true;
  }
};

using Order = std::vector<int>;

using testsupport::InFolder;

TEST_F(Firing, EmptyStoreStillCountsFires) {
  enginetest::ensure_Class("EngineTestWin", 0);
  hWndMain = plat::create_Window("EngineTestWin", "main", plat::ws::Overlapped, 0, 0, 300, 200, 0, 0);
  FireNetwork();
  EXPECT_EQ(fireState.fireCount, 0);
  EXPECT_EQ(plat::get_WindowText(hWndMain), "firecount 0");
  fireState.contFire = 1;
  FireNetwork();
  FireNetwork();
  EXPECT_EQ(fireState.fireCount, 2);
  EXPECT_EQ(plat::get_WindowText(hWndMain), "firecount 2");
  EXPECT_TRUE(ranLog.empty());
}

TEST_F(Firing, ChainOfThreeRunsInOrderOnce) {
  user(0, 0, 1, StatusPending);
  user(1, 1, 1);
  user(2, 1, 1);
  link(0, 0, 1, 0);
  link(1, 0, 2, 0);
  FireNetwork();
  EXPECT_EQ(ranLog, (Order{0, 1, 2}));
  EXPECT_TRUE(all_Idle());

  ranLog.clear();
  FireNetwork();  // nothing changed
  EXPECT_TRUE(ranLog.empty());
}

TEST_F(Firing, SecondFireRunsOnlyWhatAlwaysRuns) {
  place(3, TypeToMidi, 4, 4);
  user(5, 1, 0);
  user(6, 0, 0, StatusPending);
  link(3, 0, 5, 0);
  FireNetwork();
  EXPECT_EQ(ranLog, (Order{5, 6}));
  ranLog.clear();
  FireNetwork();
  EXPECT_EQ(ranLog, (Order{5}));  // downstream of the always-run ToMidi
}

TEST_F(Firing, ModuleWithTwoPendingSourcesRunsOnceAfterBoth) {
  user(0, 0, 1, StatusPending);
  user(1, 2, 0);
  user(2, 0, 1, StatusPending);
  link(0, 0, 1, 0);
  link(2, 0, 1, 1);
  FireNetwork();
  EXPECT_EQ(ranLog, (Order{0, 2, 1}));
}

TEST_F(Firing, ModuleReachedTwiceRunsAgainInTheNextPass) {
  // Slots P 0, R 1, Q 2, S 3; P feeds R directly, S feeds R through Q.
  user(0, 0, 1, StatusPending);
  user(1, 2, 0);
  user(2, 1, 1);
  user(3, 0, 1, StatusPending);
  link(0, 0, 1, 0);
  link(3, 0, 2, 0);
  link(2, 0, 1, 1);
  FireNetwork();
  EXPECT_EQ(ranLog, (Order{0, 1, 3, 2, 1}));
}

TEST_F(Firing, CycleOfTwoNeverRuns) {
  user(0, 1, 1, StatusPending);
  user(1, 1, 1, StatusPending);
  link(0, 0, 1, 0);
  link(1, 0, 0, 0);
  FireNetwork();
  EXPECT_TRUE(ranLog.empty());
  EXPECT_TRUE(all_Idle());
}

TEST_F(Firing, FeedIntoALowerSlotRunsInTheNextPass) {
  user(5, 0, 2, StatusPending);
  user(2, 1, 0);
  user(3, 1, 0);
  link(5, 0, 2, 0);
  link(5, 1, 3, 0);
  FireNetwork();
  // The walk goes on after slot 2, the lowest involved: 3 runs in this
  // pass, 2 in the next.
  EXPECT_EQ(ranLog, (Order{5, 3, 2}));
}

TEST_F(Firing, MarkDownstreamReturnsTheLowestSlot) {
  user(9, 0, 1, StatusFired);
  user(4, 1, 1, StatusFired);
  user(7, 1, 0, StatusFired);
  link(9, 0, 4, 0);
  link(4, 0, 7, 0);
  EXPECT_EQ(MarkDownstream(9), 4);
  EXPECT_EQ(module(4).status, StatusMarked);
  EXPECT_EQ(module(7).status, StatusMarked);
  EXPECT_EQ(module(9).status, StatusFired);
}

TEST_F(Firing, UserModuleInAChainKeepsItsOutputs) {
  set_UserModuleHook(nullptr);
  place(0, TypeRamp, 0, 1, StatusPending).wvals[1] = 1;
  user(1, 1, 1);
  set_Output(1, 0, std::vector<std::uint8_t>(10, 0x11));
  place(2, TypeConstant, 1, 1).wvals[0] = 3;
  link(0, 0, 1, 0);
  link(1, 0, 2, 0);
  FireNetwork();
  EXPECT_EQ(output(0, 0).size(), 256u);
  EXPECT_EQ(output(1, 0), std::vector<std::uint8_t>(10, 0x11));
  EXPECT_EQ(output(2, 0), std::vector<std::uint8_t>(10, 3));
}

TEST_F(Firing, ContinuousFiringCountsAndStops) {
  fireState.contFire = 1;
  FireNetwork();
  FireNetwork();
  EXPECT_EQ(fireState.fireCount, 2);

  // A module leaving continuous mode, as AutoFire does: the scan ends at
  // the next module that is ready to run.
  user(0, 0, 0, StatusPending);
  user(1, 0, 0, StatusPending);
  onRun = [](int slot) {
    if (slot != 0) return;
    fireState.contFire = 0;
    fireState.stopFlag = 1;
  };
  FireNetwork();
  EXPECT_EQ(fireState.fireCount, 3);
  EXPECT_EQ(ranLog, (Order{0}));
  EXPECT_TRUE(all_Idle());

  FireNetwork();
  EXPECT_EQ(fireState.fireCount, 0);
  EXPECT_EQ(fireState.stopFlag, 0);  // cleared before every scan
}

TEST_F(Firing, NewNetworkEnabNoFireLoadsInsteadOfFiring) {
  user(0, 0, 0, StatusPending);
  place(4, TypeNewNetwork, 0, 0).wvals[1] = 2;
  FireNetwork();
  EXPECT_TRUE(ranLog.empty());
  EXPECT_EQ(module(0).status, StatusPending);  // no status touched
  EXPECT_EQ(fireState.networkToLoad, 5);
  // Without a text field the name is empty, and the reader says so.
  const auto& shown = plat::shown_Dialogs();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().text.rfind("bad network read", 0), 0u);

  module(4).wvals[1] = 1;  // "Enabled": the fire runs
  FireNetwork();
  EXPECT_EQ(ranLog, (Order{0}));
}

TEST_F(Firing, RandNetworkPicksANetworkFileOfTheCurrentDirectory) {
  testsupport::TempDir dir;
  const InFolder here(dir.path());
  user(0, 0, 0, StatusPending);
  place(7, TypeRandNetwork, 0, 0).wvals[0] = 0;  // "Enab/NoFire"

  FireNetwork();  // no network file: nothing is loaded
  EXPECT_TRUE(plat::shown_Dialogs().empty());
  EXPECT_EQ(fireState.networkToLoad, -1);
  EXPECT_TRUE(ranLog.empty());

  ASSERT_TRUE(testsupport::write_File(dir.file("only.NET"), "not a network\n"));
  ASSERT_TRUE(testsupport::write_File(dir.file("notes.txt"), "x\n"));
  FireNetwork();
  const auto& shown = plat::shown_Dialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].text.find("only.NET"), std::string::npos) << shown[0].text;
}

TEST_F(Firing, AlwaysRunTypesAndFiredMidiSinks) {
  place(3, TypeToMidi, 4, 4);
  place(1, TypeToMidi + 5, 4, 4);  // ToMidiX4
  place(2, TypeConstant, 1, 1);    // not always run
  FireNetwork();
  ASSERT_EQ(fireState.firedMidiSinkCount, 2);
  EXPECT_EQ(fireState.firedMidiSinks[0], 1);
  EXPECT_EQ(fireState.firedMidiSinks[1], 3);
}

TEST_F(Firing, EndOfFireHandsMidiToPlayback) {
  enginetest::ensure_Class("EngineTestWin", 0);
  hWndDog = plat::create_Window("EngineTestWin", "work", plat::ws::Overlapped, 0, 0, 400, 300, 0, 0);
  midiModuleCount = 1;
  midiState.midiOpen = true;
  user(0, 0, 1, StatusPending);
  ModuleRecord& sink = place(2, TypeToMidi, 4, 4);
  sink.x0 = 100, sink.y0 = 60, sink.x1 = 200, sink.y1 = 150;
  link(0, 0, 2, 0);
  ModuleRecord& loose = place(3, TypeToMidi, 4, 4);  // no connected input: no outline
  loose.x0 = 250, loose.y0 = 60, loose.x1 = 350, loose.y1 = 150;

  static int captures = 0;
  onRun = [](int) {
    playPending = 1;
    fireState.captureCount = static_cast<std::int16_t>(captures);
  };
  captures = 0;
  FireNetwork();
  EXPECT_EQ(firePosted, 1);
  const plat::Color yellow = plat::rgb(255, 255, 0);
  EXPECT_EQ(plat::window_Pixel(hWndDog, 182, 132), yellow);
  EXPECT_EQ(plat::window_Pixel(hWndDog, 198, 148), yellow);
  EXPECT_NE(plat::window_Pixel(hWndDog, 199, 149), yellow);
  EXPECT_NE(plat::window_Pixel(hWndDog, 190, 140), yellow);  // outline only
  EXPECT_NE(plat::window_Pixel(hWndDog, 332, 132), yellow);

  // A capture with its monitor Off: no real-time playback.
  captures = 2;
  playing = 1;
  module(0).status = StatusPending;
  FireNetwork();
  EXPECT_EQ(firePosted, 0);
  EXPECT_EQ(playing, 0);

  // Without MIDI events nothing is handed over.
  firePosted = 0;
  onRun = nullptr;
  module(0).status = StatusPending;
  FireNetwork();
  EXPECT_EQ(firePosted, 0);
}

TEST_F(Firing, FireStartResetsTheMidiState) {
  midiState.channelUsed.fill(1);
  midiState.programTable.fill(5);
  midiState.dumpEnabled = 1;
  playPending = 1;
  eventListBytes = 64;
  fireState.captureCount = 3;
  FireNetwork();
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(midiState.channelUsed[c], 0);
    EXPECT_EQ(midiState.programTable[c], -1);
  }
  EXPECT_EQ(midiState.dumpEnabled, 0);
  EXPECT_EQ(playPending, 0);
  EXPECT_EQ(eventListBytes, 0u);
  EXPECT_EQ(fireState.captureCount, 0);
}

TEST_F(Firing, ImmunityMarksItsSourcesAndWhatIsDownstream) {
  user(0, 1, 1);  // unrelated; its unused input words are 0
  user(3, 0, 1);  // S feeds the Immunity module
  place(5, TypeImmunity, 4, 4);
  user(6, 0, 1);  // Y feeds D from the side
  user(7, 2, 1);  // D
  user(9, 1, 1);  // E, and back into the Immunity module: a cycle
  user(11, 1, 0);
  link(3, 0, 5, 0);
  link(5, 0, 7, 0);
  link(6, 0, 7, 1);
  link(7, 0, 9, 0);
  link(9, 0, 5, 1);
  link(0, 0, 11, 0);
  FireNetwork();
  std::vector<int> immune;
  for (int s = 0; s < kSlots; ++s) {
    if (module(s).t != -1 && module(s).immune) immune.push_back(s);
  }
  EXPECT_EQ(immune, (Order{3, 5, 7, 9}));
}

TEST_F(Firing, EnabledEntropyRunsBeforeTheScan) {
  ModuleRecord& e = place(3, TypeEntropy, 0, 1);
  e.wvals = {0, 0, 5, 1};
  user(1, 1, 0);
  link(3, 0, 1, 0);
  user(8, 0, 0);
  PrepareFire();
  EXPECT_EQ(out_Size(3, 0), 256);
  EXPECT_EQ(module(3).status, StatusFired);
  EXPECT_EQ(module(1).status, StatusPending);
  EXPECT_EQ(module(8).status, StatusFired);

  for (int s = 0; s < kSlots; ++s) module(s).status = StatusIdle;
  FireNetwork();
  EXPECT_EQ(ranLog, (Order{1}));
}

}  // namespace
