// Network files that must come back exactly: load and save again is a fixed
// point, damaged Storage banks do not take the rest of the file with them,
// and files that are no files are refused with the reason.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "persist_fixture.h"

namespace {

namespace fs = std::filesystem;
using persisttest::PersistTest;
using persisttest::key;
using persisttest::statusLines;
using persisttest::without_Time;
using testsupport::read_File;
using testsupport::write_File;


// The bottom edge depends on the number, 300 for block 0 and 220 for block 2, which keeps the
// blocks apart. Whatever is passed as rest goes after the values line, where Storage keeps its
// bank lines.
std::string block(int number, const std::string& type, const std::string& values, const std::string& rest = "") {
  std::string t = "$--------------------------------------------\n";
  t += key("Module Number", std::to_string(number)) + key("  Tes. Type", type) + key("       X", "10") +
       key("       Y", std::to_string(300 - 40 * number));
  t += key("  inputs", "-0001 -0001 -0001 -0001 ");
  for (int i = 0; i < 4; ++i) t += key("  outputs", "00000 00000 00000 00000 00000 00000 00000 ");
  return t + key("  values", values) + rest;
}

// Takes blocks already turned into text; the count is written as given and not checked against
// them.
std::string network(int count, const std::string& blocks) {
  return "$TESSAR database file (DO NOT MODIFY THIS LINE)\n$Time: now\n" + key("Window Xdim", "608") +
         key("Window Ydim", "427") + key("Number of Modules", std::to_string(count)) + blocks;
}

const std::string kZeros = "00000 00000 00000 00000 00000 00000 00000 00000 00000 00000 ";

// All four edges of the used slots, in slot order. Equal lists therefore also mean the same number
// of modules in the same order.
std::vector<std::array<int, 4>> places() {
  std::vector<std::array<int, 4>> out;
  for (int s = 0; s < tes::kSlots; ++s) {
    const tes::ModuleRecord& m = tes::module(s);
    if (m.t != -1) out.push_back({m.x0, m.y0, m.x1, m.y1});
  }
  return out;
}

class NetworkStabilityTest : public PersistTest {};

// Every shipped example and every module type: the saved file does not
// change however often it is loaded and saved, and no module moves.
TEST_F(NetworkStabilityTest, LoadThenSaveIsAFixedPoint) {
  std::vector<std::string> sources;
  // Three steps up from this source file: out of persist, out of tests, to the directory that
  // holds examples.
  for (const auto& e : fs::directory_iterator(fs::path(__FILE__).parent_path().parent_path().parent_path() / "examples")) {
    if (e.path().extension() == ".net") sources.push_back(e.path().string());
  }
  // Directory order is unspecified; sorting gives the same sequence on each run.
  std::sort(sources.begin(), sources.end());
  // Checked before the file made by hand is added, which would otherwise hide an empty examples
  // folder.
  ASSERT_FALSE(sources.empty());
  // One module of each type, made by hand.
  for (int t = 0; t < tes::kTypeCount; ++t) tes::create_Module(10 + (t % 8) * 90, 40 + (t / 8) * 60, t, 1);
  const std::string every = home->file("every.net");
  ASSERT_EQ(tes::write_Network(every.c_str()), 0);
  sources.push_back(every);

  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    tes::read_Network(source.c_str());
    // Taken before the first save, so a shift introduced by either saving or loading shows in the
    // comparison below.
    const auto loaded = places();
    const std::string first = home->file("first.net"), second = home->file("second.net");
    ASSERT_EQ(tes::write_Network(first.c_str()), 0);
    tes::read_Network(first.c_str());
    EXPECT_EQ(places(), loaded);
    ASSERT_EQ(tes::write_Network(second.c_str()), 0);
    // The two saves are compared with each other, not with the source, whose layout may differ
    // from what the writer makes.
    EXPECT_EQ(without_Time(read_File(second)), without_Time(read_File(first)));
  }
}

TEST_F(NetworkStabilityTest, DamagedStorageBanksAreReportedAndTheRestLoads) {
  const std::string storageValues = kZeros;
  // Bank 0 announces 16 bytes but has one line of eight, bank 1 announces 4 but its line holds
  // two, and bank 2 is sound. The two faults are repaired in different ways, as the sizes below
  // show.
  const std::string banks =
      key("---StorageBulk[0]", "16") + " data: 001, 002, 003, 004, 005, 006, 007, 008,\n" +  // a line missing
      key("---StorageBulk[1]", "4") + " data: 009, 010,\n" +                                  // a line too short
      key("---StorageBulk[2]", "3") + " data: 011, 012, 013,\n";
  const std::string text = network(3, block(0, "Storage", storageValues, banks) +
                                          block(1, "Constant", "00042 00000 00000 00000 00000 00000 00000 00000 00000 00000 ") +
                                          block(2, "Ramp", kZeros));
  const std::string path = home->file("damaged.net");
  ASSERT_TRUE(write_File(path, text));
  // Damage inside a bank does not make the read fail; it is reported in the status lines alone.
  EXPECT_EQ(tes::read_Network(path.c_str()), 0);

  ASSERT_EQ(tes::module(0).t, 68);
  EXPECT_EQ(tes::module(1).t, 5);
  EXPECT_EQ(tes::module(1).wvals[0], 42);
  EXPECT_NE(tes::module(2).t, -1);
  const auto bank = [](int port) {
    const int b = tes::module(0).bp[port];
    return std::vector<int>(tes::bulkData[b], tes::bulkData[b] + tes::bulkSize[b]);
  };
  // A missing line shortens the bank to the 8 bytes that were found.
  EXPECT_EQ(bank(0), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  // A short line keeps the announced size of 4 and fills the rest with zeros.
  EXPECT_EQ(bank(1), (std::vector<int>{9, 10, 0, 0}));
  EXPECT_EQ(bank(2), (std::vector<int>{11, 12, 13}));
  std::vector<std::string> damaged;
  for (const std::string& line : statusLines) {
    if (line.find("damaged storage bank") != std::string::npos) damaged.push_back(line);
  }
  // Exactly two reports: the sound bank 2 must not be mentioned.
  ASSERT_EQ(damaged.size(), 2u);
  EXPECT_EQ(damaged[0].rfind("  ... damaged storage bank 0,line ", 0), 0u);
  EXPECT_EQ(damaged[1].rfind("  ... damaged storage bank 1,line ", 0), 0u);
}

// A choice file that lost its choices must not cost the network its values.
TEST_F(NetworkStabilityTest, AnEmptyChoiceFileKeepsTheChoiceValues) {
  // Two ways of having no choices: nothing in the file at all, and text without a single entry.
  for (const char* body : {"", "$ nothing but a comment\n"}) {
    SCOPED_TRACE(body);
    ASSERT_TRUE(write_File(home->file("gen_midi.asc"), body));
    const std::string values = "00005 00003 00000 00000 00000 00000 00000 00000 00000 00000 ";
    const std::string path = home->file("patch.net");
    ASSERT_TRUE(write_File(path, network(1, block(0, "GMPatch", values))));
    tes::read_Network(path.c_str());
    ASSERT_EQ(tes::module(0).t, 12);
    const std::string saved = home->file("saved.net");
    ASSERT_EQ(tes::write_Network(saved.c_str()), 0);
    // With no choices to match them against, 5 and 3 must still be saved as they were read, not
    // reset or cut to an empty range.
    EXPECT_NE(read_File(saved).find(key("  values", values)), std::string::npos) << read_File(saved);
  }
}

TEST_F(NetworkStabilityTest, APipeIsNoNetworkAndTheReasonIsGiven) {
  const std::string pipe = home->file("pipe.net");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ::alarm(20);  // a plain open would wait for a writer for ever
  EXPECT_EQ(tes::read_Network(pipe.c_str()), 1);
  // This name does not exist either as a file or as a shortcut, and the read must fail just as
  // promptly.
  EXPECT_EQ(tes::read_Network((pipe + "x.lnk").c_str()), 1);
  ::alarm(0);
  ASSERT_FALSE(box_Texts().empty());
  // The second read may add a box of its own, so only the first is compared.
  EXPECT_EQ(box_Texts().front(), "bad network read\n " + pipe);
  EXPECT_NE(std::find(statusLines.begin(), statusLines.end(), "  ... " + pipe + ": not a plain file"),
            statusLines.end());
}

TEST_F(NetworkStabilityTest, AFailedSaveGivesTheSystemsReason) {
  // The folder is not created, so the system refuses to make the file in it.
  const std::string path = home->file("missing/out.net");
  EXPECT_EQ(tes::write_Network(path.c_str()), 1);
  EXPECT_EQ(box_Texts(), std::vector<std::string>{"could not write db file\n " + path});
  EXPECT_NE(std::find(statusLines.begin(), statusLines.end(), "  ... " + path + ": No such file or directory"),
            statusLines.end());
}

}  // namespace
