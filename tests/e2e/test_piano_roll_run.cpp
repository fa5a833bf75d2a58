// tesbatch --png: the piano roll of a run, written complete or not at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

namespace {

using testsupport::read_File;
using testsupport::TempDir;

// Width and height from a PNG's header chunk; 0 x 0 for anything else.
std::pair<unsigned, unsigned> png_Size(const std::string& png) {
  if (png.size() < 24 || png.substr(0, 8) != "\x89PNG\r\n\x1a\n") return {0, 0};
  auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned>(static_cast<unsigned char>(png[at])) << 24) |
           (static_cast<unsigned>(static_cast<unsigned char>(png[at + 1])) << 16) |
           (static_cast<unsigned>(static_cast<unsigned char>(png[at + 2])) << 8) |
           static_cast<unsigned>(static_cast<unsigned char>(png[at + 3]));
  };
  return {be32(16), be32(20)};
}

TEST(TesbatchPianoRoll, RunDrawsItsEventList) {
  TempDir dir;
  e2e::copy_Network("ramp_tomidi.net", dir.path());
  const e2e::Run run = e2e::tesbatch({"ramp_tomidi.net", "--png", "roll.png", "--events", "run.events"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string png = read_File(dir.file("roll.png"));
  EXPECT_GE(png_Size(png).first, 800u);
  // Standard output takes the picture.
  const e2e::Run toOut = e2e::tesbatch({"ramp_tomidi.net", "--png", "-"}, dir.path());
  ASSERT_EQ(toOut.exitCode, 0) << toOut.err;
  EXPECT_EQ(toOut.out, png);
}

TEST(TesbatchPianoRoll, BadTargetsAreReported) {
  TempDir dir;
  e2e::copy_Network("ramp_tomidi.net", dir.path());
  const e2e::Run missing = e2e::tesbatch({"ramp_tomidi.net", "--png", "no/such/roll.png"}, dir.path());
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("no/such/roll.png"), std::string::npos) << missing.err;
  const e2e::Run noValue = e2e::tesbatch({"ramp_tomidi.net", "--png"}, dir.path());
  EXPECT_EQ(noValue.exitCode, 2);
  const e2e::Run twoOnOut = e2e::tesbatch({"ramp_tomidi.net", "--png", "-", "--events", "-"}, dir.path());
  EXPECT_EQ(twoOnOut.exitCode, 2);
  // Nothing half-written is left behind.
  EXPECT_EQ(e2e::folder_Names(dir.path()), (std::vector<std::string>{"ramp_tomidi.net"}));
}

// The README's pictures: each committed piano roll has the layout a fresh
// one has (the pixels depend on the fonts of the machine, the layout on the
// music only), so a changed example whose picture was not drawn again shows.
TEST(TesbatchPianoRoll, CommittedExamplePicturesAreCurrent) {
  TempDir dir;
  for (const std::string name : {"01-melody", "02-drums", "03-layers", "04-fractal"}) {
    SCOPED_TRACE(name);
    const std::string examples = std::string(SOURCE_ROOT) + "/examples/";
    const e2e::Run run = e2e::tesbatch(
        {examples + name + ".net", "--home", std::string(SOURCE_ROOT) + "/data", "--png", name + ".png"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto fresh = png_Size(read_File(dir.file(name + ".png")));
    EXPECT_GE(fresh.first, 800u);
    EXPECT_EQ(png_Size(read_File(examples + name + ".png")), fresh)
        << "cmake --build build --target update-examples draws it again";
  }
}

}  // namespace
