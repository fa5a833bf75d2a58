// Data files, text files and the dump: what the modules read and write.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "control/module_fixture.h"
#include "widgets/value_exchange.h"

using namespace tes;
using ctltest::Bytes;

namespace {

// Fires the file modules inside a temporary current folder and compares the files, output bytes,
// dialogs and program starts that result. Numbered data files are named after a unit, as in
// frakrw04.asc for unit 4, and hold a count followed by the values; the text and dump modules use
// in.txt and dump.txt. Input bytes come from a source module linked by fed_With, and results are
// read with output() or from disk. Failures to read or write still let fire return 0, so the tests
// look at the effects instead.
constexpr int TypeFromFile = 9;
constexpr int TypeFromTextFile = 11;
constexpr int TypeDumpIt = 75;
constexpr int TypeToFile = 83;

class FileModules : public ctltest::ModuleTest {
 protected:
  testsupport::TempDir dir;
  // Must be declared after dir, whose path it takes; members are destroyed in reverse order, so it
  // also goes before the folder object does.
  ctltest::InFolder here{dir.path()};
};

struct FromFileCase {
  const char* name;
  const char* text;  // nullptr: no file
  Bytes expected;
};

TEST_F(FileModules, FromFileReadsTheUnitsDataFile) {
  // The count fixes the output size and the values fill it, each reduced modulo 256: 300 becomes
  // 44, and -1 becomes 255. When reading stops early, the last value fills the rest, so count 4
  // with 5 and 6 gives 5, 6, 6, 6. After the x, the 4 is not read either.
  const FromFileCase cases[] = {
      {"values modulo 256", "3\n10\n300\n7\n", {10, 44, 7}},
      {"negative values wrap", "2\n-1\n-256\n", {255, 0}},
      {"a file that ends early repeats the last value", "4\n5\n6\n", {5, 6, 6, 6}},
      {"nothing after the count repeats zero", "2\n", {0, 0}},
      {"text that is no number ends the reading", "3\n9\nx\n4\n", {9, 9, 9}},
      {"a count below 0 counts as 0", "-5\n1\n2\n", {}},
      {"a file without a count is empty", "", {}},
      {"numbers need no line of their own", "3 1 2 3", {1, 2, 3}},
      {"no file", nullptr, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the case with no file would read the one left by the case before. Removing a
    // file that does not exist is no error.
    std::filesystem::remove("frakrw04.asc");
    if (c.text) {
      ASSERT_TRUE(testsupport::write_File("frakrw04.asc", c.text));
    }
    const int slot = make(TypeFromFile);
    set_Values(slot, {4});
    ASSERT_EQ(fire(slot), 0);
    EXPECT_EQ(output(slot, 0), c.expected);
    destroy_Module(slot);
  }
}

TEST_F(FileModules, FromFileCountBeyondTheLargestBulkGivesAnEmptyOutput) {
  // 70000 does not fit the 16-bit bulkSize. The control is left as creation made it, which selects
  // unit 0.
  ASSERT_TRUE(testsupport::write_File("frakrw00.asc", "70000\n1\n2\n"));
  const int slot = make(TypeFromFile);
  ASSERT_EQ(fire(slot), 0);
  EXPECT_TRUE(output(slot, 0).empty());
  EXPECT_EQ(enginetest::boxes_With("bad NewBulk alloc"), 1);
}

TEST_F(FileModules, ToFileThenFromFileReproducesTheData) {
  const Bytes data{0, 1, 127, 128, 255};
  // The old file is longer than the new one, so leftover lines would show up if it were merely
  // overwritten from the start.
  ASSERT_TRUE(testsupport::write_File("frakrw10.asc", "9\n1\n2\n3\n4\n5\n6\n7\n8\n9\n"));
  const int to = fed_With(TypeToFile, data);
  set_Values(to, {10});
  ASSERT_EQ(fire(to), 0);
  EXPECT_EQ(testsupport::read_File("frakrw10.asc"), "5\n0\n1\n127\n128\n255\n");
  // Written under a temporary name and put in place: nothing else is left.
  EXPECT_EQ(ctltest::folder_Names(dir.path()), std::vector<std::string>{"frakrw10.asc"});

  const int from = make(TypeFromFile);
  set_Values(from, {10});
  ASSERT_EQ(fire(from), 0);
  EXPECT_EQ(output(from, 0), data);
}

TEST_F(FileModules, ToFileWritesNothingForAnEmptyInput) {
  // An input linked to an output of size 0 and an input with no link must behave alike: no file
  // and no message.
  const int connectedEmpty = fed_With(TypeToFile, {});
  const int unconnected = make(TypeToFile);
  ASSERT_EQ(fire(connectedEmpty), 0);
  ASSERT_EQ(fire(unconnected), 0);
  EXPECT_TRUE(ctltest::folder_Names(dir.path()).empty());
  EXPECT_TRUE(plat::shown_Dialogs().empty());
}

TEST_F(FileModules, ToFileThatCannotWriteSaysSo) {
  // A folder bearing the target's name makes the write fail. Afterwards it must still be there,
  // with no temporary file beside it.
  std::filesystem::create_directory("frakrw02.asc");
  const int to = fed_With(TypeToFile, {1, 2});
  set_Values(to, {2});
  ASSERT_EQ(fire(to), 0);
  EXPECT_EQ(enginetest::boxes_With("Can't write wavefile frakrw02.asc"), 1);
  EXPECT_TRUE(std::filesystem::is_directory("frakrw02.asc"));
  EXPECT_EQ(ctltest::folder_Names(dir.path()), std::vector<std::string>{"frakrw02.asc"});
}

TEST_F(FileModules, AUnitOutsideTheControlsRangeUsesTheNearestUnit) {
  const int to = fed_With(TypeToFile, {9});
  // 300 is above the highest unit, so it is taken as 10.
  set_Values(to, {300});
  ASSERT_EQ(fire(to), 0);
  EXPECT_EQ(ctltest::folder_Names(dir.path()), std::vector<std::string>{"frakrw10.asc"});
}

struct TextCase {
  const char* name;
  const char* text;  // nullptr: no file
  int offset;
  int maxChars;
  Bytes expected;
};

TEST_F(FileModules, FromTextFileReadsCharacterCodes) {
  // The output has maxChars bytes. Offset 2 of "abcdef" with 3 characters gives c, d, e, which are
  // 99, 100, 101. The end of the file is stored once as 255 and the rest stays 0, so "ab" with 4
  // gives 97, 98, 255, 0. An offset above maxChars is treated as 0: 5 is above 3, but 2 is not.
  const TextCase cases[] = {
      {"offset 2, max 3", "abcdef", 2, 3, {99, 100, 101}},
      {"the end of the file reads 255", "ab", 2, 3, {255, 0, 0}},
      {"offset beyond max starts at the first character", "abcdef", 5, 3, {97, 98, 99}},
      {"end of file inside the field", "ab", 0, 4, {97, 98, 255, 0}},
      {"max 0 reads nothing", "abc", 0, 0, {}},
      {"bytes above 127 keep their codes", "\xe9\x01", 0, 2, {0xE9, 0x01}},
      {"no file", nullptr, 0, 3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("in.txt");
    if (c.text) {
      ASSERT_TRUE(testsupport::write_File("in.txt", c.text));
    }
    const int slot = make(TypeFromTextFile);
    // The field keeps the blanks typed around the name.
    set_WidgetText(module(slot).wids[3], "  in.txt ");
    set_Values(slot, {0, c.offset, c.maxChars, 0});
    ASSERT_EQ(fire(slot), 0);
    EXPECT_EQ(output(slot, 0), c.expected);
    destroy_Module(slot);
  }
}

TEST_F(FileModules, FromTextFileDoesNotReadAFolder) {
  // On Linux a folder can be opened for reading, so a successful open alone does not prove that
  // there is a file.
  std::filesystem::create_directory("in.txt");
  const int slot = make(TypeFromTextFile);
  set_WidgetText(module(slot).wids[3], "in.txt");
  set_Values(slot, {0, 0, 3, 0});
  ASSERT_EQ(fire(slot), 0);
  EXPECT_TRUE(output(slot, 0).empty());
}

TEST_F(FileModules, DumpItWritesTheDumpAndStartsTheViewer) {
  const int slot = fed_With(TypeDumpIt, {7, 200});
  ASSERT_EQ(fire(slot), 0);
  // One line per element, with the index padded to four digits and the value in decimal.
  const std::string expected = "dump module " + std::to_string(slot) +
                               "\n"
                               "       size 2\n"
                               " [0000]: 7\n"
                               " [0001]: 200\n";
  EXPECT_EQ(testsupport::read_File("dump.txt"), expected);
  // The start observer that the fixture installs in SetUp records the call here.
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, "teshelp");
  EXPECT_EQ(starts[0].args, std::vector<std::string>{"dump.txt"});

  // Written from scratch each time.
  const int empty = make(TypeDumpIt);
  ASSERT_EQ(fire(empty), 0);
  // The exact match shows that the lines for 7 and 200 from the first dump are gone. An
  // unconnected input is dumped as size 0.
  EXPECT_EQ(testsupport::read_File("dump.txt"), "dump module " + std::to_string(empty) + "\n       size 0\n");
}

TEST_F(FileModules, DumpItThatCannotWriteStartsNothing) {
  // The folder blocks the dump file, and the viewer must not be started for a dump that was not
  // written.
  std::filesystem::create_directory("dump.txt");
  const int slot = fed_With(TypeDumpIt, {1});
  ASSERT_EQ(fire(slot), 0);
  EXPECT_TRUE(starts.empty());
  EXPECT_EQ(ctltest::folder_Names(dir.path()), std::vector<std::string>{"dump.txt"});
}

}  // namespace
