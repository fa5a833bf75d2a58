// The main timer: posted fires, playback, the logo, the selection highlight
// and the back view.
#include "core/connections.h"
#include "core/module_lifecycle.h"
#include "main_fixture.h"
#include "platform/midi_device.h"
#include "widgets/back_view.h"

namespace shelltest {
namespace {

constexpr int kConstant = 5;
constexpr int kRamp = 24;
constexpr int kToMidi0 = 85;

TEST_F(MainWindow, ContinuousFiringWithoutMidiKeepsGoing) {
  start();
  pick(kConstant);
  tes::fireState.contFire = 1;
  for (int n = 1; n <= 3; ++n) {
    tick();  // posts the fire, which runs when the queue is pumped
    EXPECT_EQ(plat::get_WindowText(tes::hWndMain), "firecount " + std::to_string(n));
    EXPECT_EQ(tes::firePosted, 0);
  }
  // The logo stands still while fires are posted.
  EXPECT_EQ(tes::logoFrame, 0);
  tes::fireState.contFire = 0;
  tick();
  EXPECT_EQ(tes::logoFrame, 7);
}

TEST_F(MainWindow, FireRequestFiresOnce) {
  start();
  pick(kConstant);
  tes::fireRequest = 1;
  tick();
  EXPECT_EQ(tes::fireRequest, 0);
  EXPECT_EQ(plat::get_WindowText(tes::hWndMain), "firecount 0");
  plat::set_WindowText(tes::hWndMain, "quiet");
  tick();
  EXPECT_EQ(plat::get_WindowText(tes::hWndMain), "quiet");
  EXPECT_EQ(tes::logoFrame, 7);
}

TEST_F(MainWindow, TimerPlaysTheLastFire) {
  start();
  ASSERT_TRUE(tes::midiState.midiOpen);
  const int ramp = pick(kRamp);
  const int sink = pick(kToMidi0);
  ASSERT_EQ(tes::connect_Port(ramp, 0, sink, 0), 0);
  tes::module(ramp).wvals[1] = 3;  // #Loops: a ramp that rises three times
  key(plat::vk::Space, " ");
  ASSERT_NE(tes::playPending, 0);
  ASSERT_EQ(tes::firePosted, 1);
  ASSERT_GT(tes::eventListBytes, 0u);

  // A tick while the guard is held plays nothing.
  plat::midi_ClearRecord();
  tes::playLock = 1;
  tick();
  EXPECT_TRUE(plat::midi_Record().empty());
  tes::playLock = 0;

  plat::use_FakeClock(true, 1000);
  tick();
  EXPECT_FALSE(plat::midi_Record().empty());
  EXPECT_EQ(tes::playing, 0);
  EXPECT_EQ(tes::playLock, 0);
  EXPECT_EQ(tes::firePosted, 0);
  // The next tick animates the logo again.
  tick();
  EXPECT_EQ(tes::logoFrame, 7);
}

TEST_F(MainWindow, SelectionHighlightRunsOut) {
  start();
  const int slot = pick(kConstant);
  tes::select_Module(slot);
  for (int i = 0; i < 30; ++i) tick();
  EXPECT_EQ(tes::selFlash, 1);
  EXPECT_EQ(tes::selCount, 1);
  tick();
  EXPECT_EQ(tes::selFlash, 0);
  EXPECT_EQ(tes::selCount, 0);
}

TEST_F(MainWindow, TimerRunsTheBackView) {
  start();
  const int slot = pick(kRamp);
  tes::start_BackView(slot);
  ASSERT_TRUE(tes::backView_Running());
  EXPECT_FALSE(plat::is_Visible(tes::module(slot).wids[0]));
  const int ticks = tes::flipTicks;
  tick();
  EXPECT_EQ(tes::flipTicks, ticks - 1);
  for (int i = 1; i < tes::kBackViewTicks && tes::backView_Running(); ++i) tick();
  EXPECT_FALSE(tes::backView_Running());
  EXPECT_TRUE(plat::is_Visible(tes::module(slot).wids[0]));
}

TEST_F(MainWindow, TraceWritesTheTick) {
  start();
  tes::debugTrace = true;
  tick();
  tes::debugTrace = false;
  const std::string trace = testsupport::read_File(cwd_.file("debug.txt"));
  EXPECT_NE(trace.find("Rw:(0113) 0070 0000\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("tick:(0000) 0001 0002\n"), std::string::npos) << trace;
}

}  // namespace
}  // namespace shelltest
