// The starter network that ships in the data folder: what the generator
// writes, and something that plays when fired.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

namespace {

using testsupport::read_File;
using testsupport::TempDir;

// Checks the starter network in the data folder twice: as text against a fresh run of the
// generator, and as music by letting tesbatch play it. The text comparison leaves out the time
// stamp, the one line that may differ between two runs. Both tests write only to temporary
// folders.
const std::string kStarter = std::string(SOURCE_ROOT) + "/data/tessar.net";

// A network file without its second line, the time it was written.
std::string without_TimeLine(const std::string& text) {
  const std::size_t first = text.find('\n');
  const std::size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
  // Text with fewer than two line ends has no complete second line to remove.
  if (second == std::string::npos) return text;
  return text.substr(0, first + 1) + text.substr(second + 1);
}

TEST(StarterNetwork, CommittedFileIsWhatTheGeneratorWrites) {
  TempDir examples;
  TempDir data;
  // The starter network goes to the second folder, apart from the examples in the first, so the
  // check below can ask for exactly one file there.
  const e2e::Run run = e2e::run_Program({MAKE_EXAMPLES_PROGRAM, examples.path(), data.path()}, examples.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(e2e::folder_Names(data.path()), std::vector<std::string>{"tessar.net"});
  EXPECT_EQ(without_TimeLine(read_File(data.file("tessar.net"))), without_TimeLine(read_File(kStarter)))
      << "run: cmake --build <build> --target update-examples";
}

TEST(StarterNetwork, PlaysNotesAndSaysWhatToDo) {
  TempDir dir;
  const e2e::Run run = e2e::tesbatch({kStarter, "--dump", "-", "--events", "events"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  const std::vector<e2e::Event> events = e2e::parse_Events(read_File(dir.file("events")));
  int notes = 0;
  // Only events with a velocity above 0 count as notes.
  for (const e2e::Event& e : events) notes += e.velocity > 0 ? 1 : 0;
  EXPECT_GE(notes, 16);
  EXPECT_NE(run.out.find("\"name\":\"Comments\""), std::string::npos);
  EXPECT_NE(run.out.find("Right-click or Space: play it"), std::string::npos);
}

}  // namespace
