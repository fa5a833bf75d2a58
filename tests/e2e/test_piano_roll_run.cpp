// tesbatch --png: the piano roll of a run, written complete or not at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

namespace {

using testsupport::read_File;
using testsupport::TempDir;

TEST(TesbatchPianoRoll, RunDrawsItsEventList) {
  TempDir dir;
  e2e::copy_Network("ramp_tomidi.net", dir.path());
  const e2e::Run run = e2e::tesbatch({"ramp_tomidi.net", "--png", "roll.png", "--events", "run.events"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string png = read_File(dir.file("roll.png"));
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // The width, big-endian in the header chunk.
  const int width = (static_cast<unsigned char>(png[16]) << 24) | (static_cast<unsigned char>(png[17]) << 16) |
                    (static_cast<unsigned char>(png[18]) << 8) | static_cast<unsigned char>(png[19]);
  EXPECT_GE(width, 800);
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

}  // namespace
