// Alt+Y redoes what Alt+U undid; Alt+W bounces the last fire.
#include <filesystem>

#include "core/connections.h"
#include "persist/network_file.h"
#include "main_fixture.h"
#include "midi/event_list.h"
#include "platform/midi_device.h"
#include "shell/bounce.h"

namespace shelltest {
namespace {

constexpr int kConstant = 5;
constexpr int kRamp = 24;
constexpr unsigned kAlt = 0x100;

TEST_F(MainWindow, AltYRedoesWhatAltUUndid) {
  start();
  pick(kConstant);
  pick(kRamp);
  ASSERT_EQ(tes::connect_Port(1, 0, 0, 0), 0);
  key('U', {}, kAlt);
  EXPECT_EQ(tes::module(0).ipP[0], tes::kNoLink);
  key('U', {}, kAlt);
  EXPECT_EQ(module_Count(), 1);
  key('Y', {}, kAlt);
  EXPECT_EQ(module_Count(), 2);
  EXPECT_EQ(tes::module(1).t, kRamp);
  key('Y', {}, kAlt);
  EXPECT_EQ(tes::module(0).ipP[0], tes::make_Link(1, 0));
  EXPECT_EQ(boxes_With("can't redo"), 0);
  key('Y', {}, kAlt);
  EXPECT_EQ(boxes_With("can't redo"), 1);
  // A lower-case y is no command.
  key('Y', "y");
  EXPECT_EQ(boxes_With("can't redo"), 1);
}

TEST_F(MainWindow, AltWBouncesTheLastFireAndRefusesASecondMeanwhile) {
  start();
  key('W', {}, kAlt);
  EXPECT_EQ(boxes_With("Nothing to bounce yet: fire the network first."), 1);
  EXPECT_FALSE(tes::bounce_Running());
  if (plat::midi_SoundFont().empty()) GTEST_SKIP() << "no General MIDI sound font installed";

  // A Ramp into a ToMidi>>, from the end-to-end networks.
  const std::filesystem::path net =
      std::filesystem::path(plat::data_Dir()).parent_path() / "tests" / "e2e" / "networks" / "ramp_tomidi.net";
  std::filesystem::copy_file(net, cwd_.file("ramp.net"));
  ASSERT_EQ(tes::read_Network("ramp.net"), 0);
  key(plat::vk::Space, " ");
  ASSERT_GT(tes::eventListBytes, 0u);
  cues.clear();
  key('W', {}, kAlt);
  ASSERT_TRUE(tes::bounce_Running());
  key('W', {}, kAlt);
  EXPECT_EQ(cues, std::vector<std::string>{"tesuhuh.wav"});
  // The main timer puts the files in place once the render has ended.
  tes::bounce_Join();
  EXPECT_TRUE(std::filesystem::exists(cwd_.file("ramp.wav")));
  EXPECT_TRUE(std::filesystem::exists(cwd_.file("ramp.mid")));
}

}  // namespace
}  // namespace shelltest
