// Choice files: line rules and the shipped lists.
#include <gtest/gtest.h>

#include <string>

#include "core/choice_files.h"
#include "core/template_parser.h"
#include "core_fixture.h"
#include "platform/dialogs.h"
#include "platform/system.h"
#include "support/test_support.h"

namespace {

class ChoiceFiles : public ::testing::Test {
 protected:
  void SetUp() override { plat::clear_ShownDialogs(); }
  void TearDown() override { coretest::set_HomeDir(""); }
};

TEST_F(ChoiceFiles, LineRules) {
  struct Case {
    const char* name;
    const char* body;
    int count;
    const char* text;
  };
  const Case cases[] = {
      {"plain.asc", "one\ntwo\n", 2, "one;two;"},
      {"comments.asc", "$ heading\none\n$ between\ntwo\n", 2, "one;two;"},
      {"unended.asc", "one\ntwo", 2, "one;two;"},  // a last line without line feed counts
      {"crlf.asc", "one\r\ntwo\r\n", 2, "one;two;"},
      {"cr.asc", "one\rtwo\r", 2, "one;two;"},
      {"cr-unended.asc", "$ c\rone\r\rthree", 3, "one;;three;"},
      {"blank.asc", "one\n\nthree\n", 3, "one;;three;"},
      {"dollar.asc", " $not a comment\n", 1, " $not a comment;"},
  };
  testsupport::TempDir dir;
  coretest::set_HomeDir(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(testsupport::write_File(dir.file(c.name), c.body));
    tes::ChoiceList list;
    ASSERT_TRUE(tes::load_ChoiceFile(c.name, list));
    EXPECT_EQ(list.count, c.count);
    EXPECT_EQ(list.text, c.text);
  }
  EXPECT_TRUE(plat::shown_Dialogs().empty());
}

TEST_F(ChoiceFiles, OverlongLinesAreCut) {
  testsupport::TempDir dir;
  coretest::set_HomeDir(dir.path());
  ASSERT_TRUE(testsupport::write_File(dir.file("long.asc"), std::string(2000, 'x') + "\nshort\n"));
  tes::ChoiceList list;
  ASSERT_TRUE(tes::load_ChoiceFile("long.asc", list));
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.text, std::string(511, 'x') + ";short;");
}

TEST_F(ChoiceFiles, MissingFileIsReported) {
  testsupport::TempDir dir;
  coretest::set_HomeDir(dir.path());
  tes::ChoiceList list;
  list.count = 3;
  std::string text;
  int count = -1;
  EXPECT_FALSE(tes::load_ChoiceFile("gone.asc", list));
  EXPECT_FALSE(tes::load_ChoiceFile("gone.asc", &text, &count));
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(count, -1);
  ASSERT_EQ(plat::shown_Dialogs().size(), 2u);
  EXPECT_EQ(plat::shown_Dialogs()[0].text, "Bad KFCycle fname (" + dir.path() + "/gone.asc)");
}

// A file without a choice is reported and leaves the list alone, as a
// missing one does: the knob then keeps the network's value.
TEST_F(ChoiceFiles, FileWithoutChoicesIsReported) {
  testsupport::TempDir dir;
  coretest::set_HomeDir(dir.path());
  for (const char* body : {"", "$ only\n$ comments\n", "$ unended comment"}) {
    SCOPED_TRACE(body);
    plat::clear_ShownDialogs();
    ASSERT_TRUE(testsupport::write_File(dir.file("none.asc"), body));
    tes::ChoiceList list;
    list.count = 3;
    EXPECT_FALSE(tes::load_ChoiceFile("none.asc", list));
    EXPECT_EQ(list.count, 3);
    ASSERT_EQ(plat::shown_Dialogs().size(), 1u);
    EXPECT_EQ(plat::shown_Dialogs()[0].text, "No choices in KFCycle file (" + dir.path() + "/none.asc)");
  }
}

// The shipped files, read the way the modules index them.
TEST_F(ChoiceFiles, ShippedLists) {
  coretest::set_HomeDir(plat::data_Dir());
  struct Case {
    const char* file;
    int count;
    std::vector<std::pair<int, std::string>> entries;
  };
  const Case cases[] = {
      // Choice k is program k - 1.
      {"gen_midi.asc", 129, {{0, "(no program)"}, {1, "Acoustic Grand Piano"}, {2, "Bright Acoustic Piano"},
                             {128, "Gunshot"}}},
      // One name per scale row, in row order.
      {"keyinton.asc", 10, {{0, "Major"}, {2, "Natural minor"}, {7, "Phrygian"}}},
      // Choice k is drum note k + 24.
      {"drumset.asc", 58, {{35 - 24, "Acoustic Bass Drum"}, {38 - 24, "Acoustic Snare"}, {81 - 24, "Open Triangle"}}},
      // Controller table order, Whammy first.
      {"controlz.asc", 16, {{0, "Whammy (bend)"}, {3, "Volume (7)"}, {15, "FX4 (94)"}}},
      // 16 controllers, then the note modes; 17 splits, 18 fits a scale.
      {"liveconz.asc", 19, {{0, "Whammy (bend)"}, {16, "Notes"}, {17, "Split notes"}, {18, "Scale notes"}}},
      // Choice k is 1/2^k beat.
      {"beatvalz.asc", 8, {{0, "1 beat (4th)"}, {1, "1/2 beat (8th)"}, {2, "1/4 beat (16th)"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    tes::ChoiceList list;
    ASSERT_TRUE(tes::load_ChoiceFile(c.file, list));
    EXPECT_EQ(list.count, c.count);
    for (const auto& [index, name] : c.entries) EXPECT_EQ(tes::choice_At(list.text, index), name) << index;
    EXPECT_EQ(list.text.find('$'), std::string::npos);  // comments never become choices
  }
}

}  // namespace
