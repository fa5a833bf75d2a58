// tesbatch on small networks: what a fire computes, as the dump and the
// event list show it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

namespace {

using e2e::Event;
using testsupport::read_File;
using testsupport::TempDir;

// Ramp #Loops 32 (0, 32, ..., 224 over and over, 256 elements) into a
// ToMidi>> with loudness 100 on MIDI channel 3, a quarter beat per step and
// the notes held from 25 % to 75 % of the step, percussive.
std::vector<Event> expected_RampEvents() {
  constexpr std::uint32_t step = 16384, on = 4096, off = 12288;
  std::vector<Event> events;
  for (std::uint32_t k = 0; k < 256; ++k) {
    const int value = static_cast<int>(k % 8) * 32;
    if (value == 0) continue;  // a rest
    const int note = std::min(value, 96);
    events.push_back({k * step + on, 2, note, 100, 0});
    events.push_back({k * step + off - 1, 2, note, 0, 0});
  }
  return events;
}

TEST(TesbatchRun, RampIntoToMidiGivesKnownEvents) {
  TempDir dir;
  e2e::copy_Network("ramp_tomidi.net", dir.path());
  const e2e::Run run = e2e::tesbatch(
      {"ramp_tomidi.net", "--dump", "run.json", "--events", "run.events", "--midi", "run.mid"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;

  const std::vector<Event> events = e2e::parse_Events(read_File(dir.file("run.events")));
  ASSERT_EQ(events.size(), 448u);
  EXPECT_EQ(events[0], (Event{20480, 2, 32, 100, 0}));
  EXPECT_EQ(events[1], (Event{28671, 2, 32, 0, 0}));
  EXPECT_EQ(events, expected_RampEvents());

  const std::string dump = read_File(dir.file("run.json"));
  EXPECT_EQ(e2e::dump_Number(dump, "fires"), 1);
  EXPECT_EQ(e2e::dump_Number(dump, "tempo"), 60);
  EXPECT_EQ(e2e::dump_Number(dump, "maxBeats"), 0);
  EXPECT_NE(dump.find("\"messages\":[]"), std::string::npos);
  EXPECT_NE(dump.find("{\"slot\":1,\"type\":84,\"name\":\"ToMidi>>\""), std::string::npos);
  EXPECT_NE(dump.find("\"wvals\":[100,3,2,25,75,0,0,0,0,0]"), std::string::npos);
  EXPECT_NE(dump.find("\"inputs\":[0,-1,-1,-1]"), std::string::npos);
  EXPECT_NE(dump.find("\"outputs\":[[1,256],[0],[0],[0]]"), std::string::npos);
  // The ToMidi>> passes its note input on.
  std::string ramp;
  for (int k = 0; k < 256; ++k) ramp += (k ? "," : "") + std::to_string(k % 8 * 32);
  EXPECT_NE(dump.find("{\"port\":0,\"size\":256,\"data\":[" + ramp + "]}"), std::string::npos);
  EXPECT_NE(dump.find("[20480,2,32,100,0]"), std::string::npos);

  // One track, for channel 3.
  const std::string midi = read_File(dir.file("run.mid"));
  ASSERT_GE(midi.size(), 14u);
  EXPECT_EQ(midi.substr(0, 4), "MThd");
  EXPECT_EQ(static_cast<int>(midi[11]), 1);
}

TEST(TesbatchRun, FromFileThroughOperators) {
  TempDir dir;
  e2e::copy_Network("fromfile_ops.net", dir.path());
  e2e::copy_Network("frakrw03.asc", dir.path());
  const e2e::Run run = e2e::tesbatch({"fromfile_ops.net", "--dump", "-"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string& dump = run.out;
  // frakrw03.asc holds 10, 20, 300, 0, 250: stored modulo 256.
  EXPECT_NE(dump.find("\"name\":\"FromFile\""), std::string::npos);
  EXPECT_NE(dump.find("{\"port\":0,\"size\":5,\"data\":[10,20,44,0,250]}"), std::string::npos);
  // Transpose +12 clamps at 255; Reverse turns it round; Invert takes 255 - x.
  EXPECT_NE(dump.find("{\"port\":0,\"size\":5,\"data\":[22,32,56,12,255]}"), std::string::npos);
  EXPECT_NE(dump.find("{\"port\":0,\"size\":5,\"data\":[255,12,56,32,22]}"), std::string::npos);
  EXPECT_NE(dump.find("{\"port\":0,\"size\":5,\"data\":[245,235,211,255,5]}"), std::string::npos);
  // DumpIt wrote its file; the viewer is not started but recorded.
  EXPECT_EQ(read_File(dir.file("dump.txt")),
            "dump module 3\n       size 5\n [0000]: 255\n [0001]: 12\n [0002]: 56\n [0003]: 32\n [0004]: 22\n");
  EXPECT_NE(dump.find("\"messages\":[\n \"start: teshelp dump.txt\"]"), std::string::npos);
  EXPECT_NE(run.err.find("not started: teshelp dump.txt"), std::string::npos);
}

// The dump without the module heights: a reloaded module sits a few pixels
// higher (creation takes its value count off the window), everything else
// stays.
std::string without_Heights(const std::string& dump) {
  return std::regex_replace(dump, std::regex("\"y[01]\":-?[0-9]+,"), "");
}

std::vector<int> window_Heights(const std::string& dump) {
  std::vector<int> heights;
  const std::regex field("\"y0\":(-?[0-9]+),\"x1\":-?[0-9]+,\"y1\":(-?[0-9]+)");
  for (auto it = std::sregex_iterator(dump.begin(), dump.end(), field); it != std::sregex_iterator(); ++it)
    heights.push_back(std::stoi((*it)[2]) - std::stoi((*it)[1]));
  return heights;
}

TEST(TesbatchRun, SavedAndReloadedNetworkGivesTheSameDump) {
  TempDir dir;
  const std::string example = std::string(SOURCE_ROOT) + "/examples/03-layers.net";
  const e2e::Run first = e2e::tesbatch({example, "--save", "saved.net", "--dump", "first.json"}, dir.path());
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const e2e::Run second = e2e::tesbatch({"saved.net", "--dump", "second.json"}, dir.path());
  ASSERT_EQ(second.exitCode, 0) << second.err;

  const std::string a = read_File(dir.file("first.json"));
  const std::string b = read_File(dir.file("second.json"));
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a.find("\"texts\":[\"90 34 12\"]"), std::string::npos);
  EXPECT_NE(a.find("\"events\":[\n ["), std::string::npos);
  EXPECT_EQ(without_Heights(a), without_Heights(b));
  EXPECT_EQ(window_Heights(a), window_Heights(b));
}

TEST(TesbatchRun, FireThatLoadsANetworkLoadsItAfterTheFire) {
  TempDir dir;
  e2e::copy_Network("new_network.net", dir.path());
  e2e::copy_Network("ramp_tomidi.net", dir.path());
  // First fire: the NewNetwork module asks for ramp_tomidi.net; the second
  // fires that network.
  const e2e::Run run = e2e::tesbatch({"new_network.net", "--fires", "2", "--dump", "-"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find("NewNetwork"), std::string::npos);
  EXPECT_NE(run.out.find("\"name\":\"Ramp\""), std::string::npos);
  EXPECT_NE(run.out.find("[20480,2,32,100,0]"), std::string::npos);
}

TEST(TesbatchRun, SeedMakesRunsRepeat) {
  TempDir dir;
  e2e::copy_Network("entropy.net", dir.path());
  // A disabled Entropy draws its noise spacing from the generator as it is.
  auto dump_With = [&](const char* seed) {
    const e2e::Run run = e2e::tesbatch({"entropy.net", "--seed", seed, "--dump", "-"}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
  };
  const std::string a = dump_With("7");
  EXPECT_EQ(a, dump_With("7"));
  EXPECT_NE(a, dump_With("8"));
}

TEST(TesbatchRun, StandardOutputCarriesOnlyTheOutputAskedFor) {
  TempDir dir;
  e2e::copy_Network("capture_unwritable.net", dir.path());
  // The capture writer reports its failure on the diagnostic output, which
  // must not mix into the events written to standard output.
  const e2e::Run run = e2e::tesbatch({"capture_unwritable.net", "--events", "-"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(e2e::parse_Events(run.out), expected_RampEvents());
  EXPECT_EQ(run.out.find("error"), std::string::npos);
  EXPECT_NE(run.err.find("Can't open MID file"), std::string::npos);
}

TEST(TesbatchRun, OutputThroughALinkOrIntoAPipe) {
  TempDir dir;
  e2e::copy_Network("ramp_tomidi.net", dir.path());
  namespace fs = std::filesystem;
  // A link keeps pointing at the written file, also one whose file does not
  // exist yet.
  fs::create_directory(dir.file("real"));
  fs::create_symlink("real/events.txt", dir.file("link.events"));
  // A pipe is written into, not replaced by a file. Its buffer holds the
  // whole output, so the run does not wait for the reader.
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  const int reader = ::open(dir.file("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);

  const e2e::Run run =
      e2e::tesbatch({"ramp_tomidi.net", "--events", "link.events", "--midi", "pipe"}, dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(dir.file("link.events")));
  EXPECT_EQ(e2e::parse_Events(read_File(dir.file("real/events.txt"))), expected_RampEvents());
  EXPECT_TRUE(fs::is_fifo(dir.file("pipe")));
  std::string piped(4096, '\0');
  const ssize_t n = ::read(reader, piped.data(), piped.size());
  ::close(reader);
  ASSERT_GT(n, 14);
  EXPECT_EQ(piped.substr(0, 4), "MThd");
}

}  // namespace
