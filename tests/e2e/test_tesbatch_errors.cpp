// tesbatch on what it cannot do: a clear message, the right exit status and
// no file left half-written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

namespace {

using testsupport::read_File;
using testsupport::TempDir;
using testsupport::write_File;

// Runs tesbatch on command lines, input files and output paths that it can't handle, and checks
// the exit status, the message and what is left on disk. Most cases are rows of one table, which a
// single test runs, each in a fresh folder made by prepare_Folder. Status 2 stands for a command
// line that is turned down, status 1 for a run that fails to read the network, load the sound font
// or write an output. The later tests cover runs with several outputs, files that are cut short,
// and the help and version texts.
struct FailingRun {
  // Names the row in the output of a failed check.
  const char* what;
  // Relative names are taken in the test's folder, where the program is started.
  std::vector<std::string> args;
  int exitCode;
  std::vector<std::string> messages;  // each must be on standard error
  // The empty default lets a row leave this field out.
  std::vector<std::string> absent = {};  // none may be
};

// Every run starts in a folder holding ramp_tomidi.net, wrong_header.net, a
// plain file "plain" and an empty folder "folder".
const FailingRun kFailingRuns[] = {
    {"missing network",
     {"missing.net", "--dump", "out.json", "--wav", "out.wav"},
     1,
     {"cannot read the network missing.net: no such file"},
     {"bad network read"}},
    {"wrong header", {"wrong_header.net", "--dump", "out.json"}, 1, {"not a network file"}},
    {"a folder as network", {"folder", "--dump", "out.json"}, 1, {"it is a folder"}},
    {"dump into a missing folder",
     {"ramp_tomidi.net", "--dump", "nowhere/out.json"},
     1,
     {"cannot write nowhere/out.json: No such file or directory"}},
    {"events below a plain file", {"ramp_tomidi.net", "--events", "plain/out.txt"}, 1, {"cannot write plain/out.txt"}},
    {"MIDI onto a folder", {"ramp_tomidi.net", "--midi", "folder"}, 1, {"cannot write folder"}},
    {"WAV into a missing folder", {"ramp_tomidi.net", "--wav", "nowhere/out.wav"}, 1, {"cannot write nowhere/out.wav"}},
    {"save into a missing folder", {"ramp_tomidi.net", "--save", "nowhere/out.net"}, 1, {"cannot write nowhere/out.net: No such file or directory"}},
    {"bad fire count", {"ramp_tomidi.net", "--fires", "two"}, 2, {"--fires needs a whole number"}},
    {"seed out of range", {"ramp_tomidi.net", "--seed", "70000"}, 2, {"--seed needs a whole number"}},
    {"unknown option", {"ramp_tomidi.net", "--loud"}, 2, {"unknown option --loud"}},
    {"no network", {"--dump", "out.json"}, 2, {"no network named"}},
    {"option without value", {"ramp_tomidi.net", "--wav"}, 2, {"--wav needs a value"}},
    {"two outputs to standard output",
     {"ramp_tomidi.net", "--dump", "-", "--events", "-"},
     2,
     {"only one output can go to standard output"}},
    {"a group name to save", {"ramp_tomidi.net", "--save", "x.grp"}, 2, {"a .grp name would write a group"}},
    {"home that is not a folder", {"ramp_tomidi.net", "--home", "plain", "--dump", "out.json"}, 2,
     {"--home plain: no such folder"}},
    {"an output given twice", {"ramp_tomidi.net", "--midi", "a.mid", "--midi", "b.mid"}, 2, {"--midi given twice"}},
    {"two outputs to one file", {"ramp_tomidi.net", "--save", "x", "--wav", "x"}, 2,
     {"--wav and --save name one file, x"}},
    {"one file named two ways", {"ramp_tomidi.net", "--midi", "folder/../x.mid", "--events", "./x.mid"}, 2,
     {"--events and --midi name one file"}},
    {"an output onto an existing file twice", {"ramp_tomidi.net", "--dump", "plain", "--events", "folder/../plain"}, 2,
     {"--dump and --events name one file"}},
    {"gain out of range", {"ramp_tomidi.net", "--wav", "out.wav", "--gain", "11"}, 2,
     {"--gain needs a number from 0 to 10, not \"11\""}},
    {"gain not a number", {"ramp_tomidi.net", "--wav", "out.wav", "-g", "loud"}, 2, {"--gain needs a number"}},
    {"rate too low", {"ramp_tomidi.net", "--wav", "out.wav", "--rate", "4000"}, 2,
     {"--rate needs a sample rate in Hz from 8000 to 192000"}},
    {"missing sound font", {"ramp_tomidi.net", "--wav", "out.wav", "--soundfont", "none.sf2"}, 2,
     {"--soundfont none.sf2: no such file"}},
    {"a folder as sound font", {"ramp_tomidi.net", "--wav", "out.wav", "--soundfont", "folder"}, 2,
     {"--soundfont folder: no such file"}},
    // The synthesizer tries each of its font loaders; the message is ours alone.
    {"a plain file as sound font", {"ramp_tomidi.net", "--wav", "out.wav", "--soundfont", "plain"}, 1,
     {"cannot write out.wav: sound font plain could not be loaded"}, {"CRITICAL", "ipatch"}},
    {"render settings without a render", {"ramp_tomidi.net", "--midi", "out.mid", "--rate", "22050"}, 2,
     {"--rate applies to --wav only"}},
};

// Call it before listing the folder, so that these files count as already there. A failed ASSERT
// ends only this helper, not the test that called it.
void prepare_Folder(const TempDir& dir) {
  e2e::copy_Network("ramp_tomidi.net", dir.path());
  e2e::copy_Network("wrong_header.net", dir.path());
  ASSERT_TRUE(write_File(dir.file("plain"), "plain\n"));
  std::filesystem::create_directory(dir.file("folder"));
}

TEST(TesbatchErrors, ClearMessageExitStatusAndNothingHalfWritten) {
  for (const FailingRun& c : kFailingRuns) {
    SCOPED_TRACE(c.what);
    // A new folder for each row, so a file left by one run can't change the result of the next.
    TempDir dir;
    prepare_Folder(dir);
    // Taken after the folder is filled and before the run; the comparison below then shows both
    // new and missing files.
    const std::vector<std::string> before = e2e::folder_Names(dir.path());
    const e2e::Run run = e2e::tesbatch(c.args, dir.path());
    EXPECT_EQ(run.exitCode, c.exitCode);
    for (const std::string& m : c.messages) EXPECT_NE(run.err.find(m), std::string::npos) << run.err;
    for (const std::string& m : c.absent) EXPECT_EQ(run.err.find(m), std::string::npos) << run.err;
    // A bad command line is one line.
    if (c.exitCode == 2) {
      // The first line end must also be the last character. With "a\n" both sides are 1; with
      // "a\nb\n" they are 1 and 3. For empty text both sides are npos, so it is the message check
      // above that demands some text.
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
    // Messages belong on standard error. This also covers the row that asks for two outputs on
    // standard output: neither may be started.
    EXPECT_TRUE(run.out.empty());
    // No output, no temporary file, and what was there is as it was.
    EXPECT_EQ(e2e::folder_Names(dir.path()), before);
    // The list of names covers the top folder only, so the inside of this one is checked by
    // itself.
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("folder")));
    // Several rows name this file as an output or as part of a path. The list of names would not
    // show that it was overwritten.
    EXPECT_EQ(read_File(dir.file("plain")), "plain\n");
  }
}

TEST(TesbatchErrors, OneFailingOutputLeavesTheOthersComplete) {
  TempDir dir;
  prepare_Folder(dir);
  const e2e::Run run =
      e2e::tesbatch({"ramp_tomidi.net", "--events", "good.events", "--wav", "nowhere/out.wav"}, dir.path());
  // One failed output is enough for status 1, even though the other was written.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("cannot write nowhere/out.wav"), std::string::npos);
  // The exact number of events shows that the file is whole, not just that it exists.
  EXPECT_EQ(e2e::parse_Events(read_File(dir.file("good.events"))).size(), 448u);
}

TEST(TesbatchErrors, WriteCutShortKeepsTheOldFile) {
  TempDir dir;
  prepare_Folder(dir);
  // Both outputs name files that already exist, so the test can tell a kept file from one that was
  // emptied or half replaced.
  ASSERT_TRUE(write_File(dir.file("old.wav"), "old\n"));
  ASSERT_TRUE(write_File(dir.file("old.json"), "old\n"));
  // Listed with the old files in place; a temporary file left by the failed writes would be an
  // extra name.
  const std::vector<std::string> before = e2e::folder_Names(dir.path());
  // Files may not grow past 4 KB: the WAV and the dump both fail half way.
  const e2e::Run run = e2e::tesbatch({"ramp_tomidi.net", "--wav", "old.wav", "--dump", "old.json"}, dir.path(), 4096);
  EXPECT_EQ(run.exitCode, 1);
  // Both messages are required, so the first failed output must not keep the second from being
  // tried and reported.
  EXPECT_NE(run.err.find("cannot write old.wav"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("cannot write old.json"), std::string::npos) << run.err;
  // The old bytes survive although the new ones went over the limit, so a target may be replaced
  // only once its new content is complete.
  EXPECT_EQ(read_File(dir.file("old.wav")), "old\n");
  EXPECT_EQ(read_File(dir.file("old.json")), "old\n");
  EXPECT_EQ(e2e::folder_Names(dir.path()), before);
}

TEST(TesbatchErrors, HelpAndVersion) {
  TempDir dir;
  // Help and version work without a network, which is an error for other command lines.
  const e2e::Run help = e2e::tesbatch({"--help"}, dir.path());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("usage: tesbatch NETWORK"), std::string::npos);
  const e2e::Run version = e2e::tesbatch({"--version"}, dir.path());
  EXPECT_EQ(version.exitCode, 0);
  // Compares the whole output, line end included, so no other text may come with the version.
  EXPECT_EQ(version.out, std::string("tesbatch ") + TES_VERSION + "\n");
  // Every option of the table is in the help, with its value.
  for (const char* option : {"--fires N", "--seed N", "--home DIR", "--dump FILE", "--events FILE", "--midi FILE",
                             "--wav FILE", "--save FILE", "--soundfont FILE", "-g, --gain G", "-r, --rate HZ",
                             "-V, --version", "-h, --help"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

}  // namespace
