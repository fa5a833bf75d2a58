// KCycles filled from choice files, and one picture of every widget class.
#include <string>

#include "support/workspace_fixture.h"
#include "widget_fixture.h"
#include "widgets/value_exchange.h"

namespace widgettest {
namespace {

using namespace plat;

// Points the program's home directory at a temporary one, where the choice files are looked up by
// bare name.
class ChoiceFileTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // Must be saved before set_HomeDir replaces it, since homeDir is global and would carry over
    // into later tests.
    savedHome = tes::homeDir;
    testsupport::set_HomeDir(dir.path());
  }
  void TearDown() override {
    tes::homeDir = savedHome;
    WidgetTest::TearDown();
  }
  testsupport::TempDir dir;
  std::array<char, 256> savedHome{};
};

TEST_F(ChoiceFileTest, CommentLinesAreSkipped) {
  ASSERT_TRUE(testsupport::write_File(dir.file("drumset.asc"), "$ drum kit names\nKick\nSnare Drum\n"));
  // Starts as the opposite of the expected result, so the check proves that the call wrote it.
  bool recorded = false;
  const Hwnd w = tes::create_KFCycleWidget(parent, Rect{0, 1, 100, 14}, "drumset.asc", &recorded);
  ASSERT_NE(w, 0);
  EXPECT_TRUE(recorded);
  EXPECT_EQ(tes::kcycle_Count(w), 2);
  EXPECT_EQ(tes::kcycle_Choice(w, 0), "Kick");
  EXPECT_EQ(tes::kcycle_Choice(w, 1), "Snare Drum");
  // The longest choice is "Snare Drum" with 10 characters; the comment line is longer but does not
  // count.
  EXPECT_EQ(tes::kcycle_Longest(w), 10);
}

TEST_F(ChoiceFileTest, ALongFileGrowsTheChoiceBlock) {
  std::string text;
  // Makes 2834 bytes of text in 128 lines. Reading the last choice back whole shows that nothing
  // was lost while the block grew.
  for (int i = 0; i < 128; ++i) text += "General MIDI patch " + std::to_string(i) + "\n";
  ASSERT_TRUE(testsupport::write_File(dir.file("gen_midi.asc"), text));
  bool recorded = false;
  const Hwnd w = tes::create_KFCycleWidget(parent, Rect{0, 1, 100, 14}, "gen_midi.asc", &recorded);
  EXPECT_TRUE(recorded);
  EXPECT_EQ(tes::kcycle_Count(w), 128);
  EXPECT_EQ(tes::kcycle_Choice(w, 127), "General MIDI patch 127");
}

TEST_F(ChoiceFileTest, MissingFileKeepsTheDefaultListUnrecorded) {
  bool recorded = true;
  const Hwnd w = tes::create_KFCycleWidget(parent, Rect{0, 1, 100, 14}, "nothere.asc", &recorded);
  ASSERT_NE(w, 0);
  EXPECT_FALSE(recorded);
  EXPECT_TRUE(is_Visible(w));
  // The widget is still created and usable with its built-in three choices. The false flag is the
  // only sign to the caller that the file was not read.
  EXPECT_EQ(tes::kcycle_Count(w), 3);
  EXPECT_EQ(tes::kcycle_Choice(w, 1), "o");
}

using RenderTest = WidgetTest;

// A module window with one widget of every class, for a reviewer to look at.
TEST_F(RenderTest, EveryWidgetClass) {
  const Hwnd c = tes::create_CycleWidget(parent, Rect{0, 1, 130, 14}, 1, 9999);
  tes::set_CycleValue(c, 1234);
  const Hwnd k = tes::create_KCycleWidget(parent, Rect{0, 14, 130, 27}, "Perc;Slur;", 2);
  const Hwnd n = tes::create_MusicNoteWidget(parent, Rect{0, 27, 130, 40}, 0, 0, 10, 7);
  tes::set_MusicNoteValue(n, 61);
  const Hwnd b = tes::create_BandWidget(parent, Rect{0, 40, 130, 52}, true);
  tes::set_BandValues(b, 25, 75);
  const Hwnd v = tes::create_BandWidget(parent, Rect{2, 53, 124, 79}, false);
  tes::set_BandValues(v, 10, 60);
  const Hwnd s = tes::create_SwitchPanelWidget(parent, Rect{0, 80, 130, 93});
  tes::set_SwitchValue(s, static_cast<std::int32_t>(0xF0A5C30Fu));
  const Hwnd g = tes::create_GraphWidget(parent, 1, 94, 128);
  std::array<std::uint8_t, 256> wave{};
  // A triangle: it climbs to 254 at index 127, stays there for index 128 and falls back to 0 at
  // 255, so no value overflows a byte.
  for (int i = 0; i < 256; ++i) wave[i] = static_cast<std::uint8_t>(i < 128 ? 2 * i : 2 * (255 - i));
  tes::set_GraphData(g, 256, wave.data());
  const Hwnd t = tes::create_TextWidget(parent, Rect{0, 136, 130, 149}, 32);
  tes::set_WidgetText(t, "hello.mid");
  const Hwnd p = tes::create_BmpWidget(parent, 0, 150);
  tes::set_BmpValues(p, 0, 0, 64, 40);
  // The buttons stand to the right of the other widgets, which end at x = 130, and steps of 18
  // keep them from overlapping.
  int x = 140;
  for (Handle face : {tes::luPortBmp, tes::lcPortBmp, tes::ruPortBmp, tes::rcPortBmp}) {
    const Hwnd port = tes::create_PortIcon(parent, x, 10, 0, 1);
    tes::set_IconFace(port, face);
    x += 18;
  }
  const Hwnd icon = tes::create_CommandIcon(parent, 140, 40, 1, 101);
  tes::set_IconFace(icon, tes::rcPortBmp);
  // Checked before the picture is saved, so a widget that failed to be created ends the test
  // instead of being absent from the image unnoticed.
  for (Hwnd w : {c, k, n, b, v, s, g, t, p, icon}) ASSERT_NE(w, 0);
  save_Png(parent, "widgets_all.png");
}

}  // namespace
}  // namespace widgettest
