// The example networks and the demo that `make run` renders from them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_File;
using testsupport::TempDir;

// These tests hold the committed example networks to what the generator writes and to a sensible
// playing time, then check the files that scripts/run-demo renders. example_Networks gives the
// first two tests their list of files. playing_Seconds turns an event list and the tempo from a
// dump into seconds, and read_Wav unpacks the rendered sound so that its length and loudness can
// be measured. Each test works in a temporary folder of its own, so the tests can run in any
// order.
const std::string kExamples = std::string(SOURCE_ROOT) + "/examples";

std::vector<std::string> example_Networks() {
  std::vector<std::string> names;
  for (const std::string& name : e2e::folder_Names(kExamples)) {
    // The length check drops a file named just ".net", which has no name before the ending.
    if (name.size() > 4 && name.ends_with(".net")) names.push_back(name);
  }
  return names;
}

// A network file without its second line, the time it was written.
std::string without_TimeLine(const std::string& text) {
  // With "A\n$Time: x\nB" the line ends are at 1 and 10, so the result is "A\nB". If there is no
  // first line end, npos is carried into second and the text comes back whole.
  const std::size_t first = text.find('\n');
  const std::size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
  if (second == std::string::npos) return text;
  // A second line that is not the time stamp fails here, so a real line of the network can't be
  // dropped from both sides unseen.
  EXPECT_EQ(text.compare(first + 1, 6, "$Time:"), 0);
  return text.substr(0, first + 1) + text.substr(second + 1);
}

TEST(Examples, CommittedFilesAreWhatTheGeneratorWrites) {
  TempDir dir;
  const e2e::Run run = e2e::run_Program({MAKE_EXAMPLES_PROGRAM, dir.path()}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> names = example_Networks();
  // Without this minimum, an empty examples folder would let the loop below pass without comparing
  // anything.
  ASSERT_GE(names.size(), 4u);
  // Compares the whole list of names, so a file the generator no longer writes fails as well as
  // one that was never committed.
  EXPECT_EQ(e2e::folder_Names(dir.path()), names);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(without_TimeLine(read_File(dir.file(name))), without_TimeLine(read_File(kExamples + "/" + name)))
        << "run: cmake --build <build> --target update-examples";
  }
}

// How long the event list plays: up to its last event, at the dump's tempo.
double playing_Seconds(const std::string& dump, const std::string& eventsText) {
  // Event times count 65536 to a beat, and the tempo is in beats a minute. A last event at 1310720
  // is beat 20, which at tempo 120 is 10 seconds. The count starts at time zero, not at the first
  // event.
  const std::vector<e2e::Event> events = e2e::parse_Events(eventsText);
  // back() on an empty list is undefined; 0 seconds instead falls below the lower limit of the
  // length test.
  if (events.empty()) return 0.0;
  return events.back().time / 65536.0 * 60.0 / static_cast<double>(e2e::dump_Number(dump, "tempo"));
}

TEST(Examples, EachPlaysTenToSixtySeconds) {
  for (const std::string& name : example_Networks()) {
    SCOPED_TRACE(name);
    TempDir dir;
    // The dump goes to standard output and is read from run.out, while the events need a file
    // because only one output can be "-".
    const e2e::Run run = e2e::tesbatch({kExamples + "/" + name, "--dump", "-", "--events", "events"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    const double seconds = playing_Seconds(run.out, read_File(dir.file("events")));
    EXPECT_GE(seconds, 10.0);
    EXPECT_LE(seconds, 60.0);
  }
}

// The parts of a 16-bit PCM WAV file that matter here.
struct Wav {
  int channels = 0;
  int rate = 0;
  int bits = 0;
  std::vector<std::int16_t> samples;
};

// Each byte goes through uint8_t because a plain char may be signed, and a negative one would set
// all the higher bits. The top byte is widened to 32 unsigned bits before its shift to keep it out
// of the sign bit of an int. The bytes 44 AC 00 00 give 0xAC44, which is 44100. The caller makes
// sure that four bytes are there.
std::uint32_t le32(const std::string& b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
         static_cast<std::uint8_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}
std::uint16_t le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8);
}

// Walks the chunks and succeeds at the first data chunk that follows a format chunk. On false, wav
// may already hold some of the format fields.
bool read_Wav(const std::string& bytes, Wav& wav) {
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
  bool haveFormat = false;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const std::uint32_t size = le32(bytes, at + 4);
    const std::size_t body = at + 8;
    // A chunk that claims more bytes than the file has means a truncated file, and the copy below
    // would read past the end.
    if (body + size > bytes.size()) return false;
    if (id == "fmt " && size >= 16) {
      if (le16(bytes, body) != 1) return false;  // PCM
      wav.channels = le16(bytes, body + 2);
      wav.rate = static_cast<int>(le32(bytes, body + 4));
      wav.bits = le16(bytes, body + 14);
      haveFormat = true;
    } else if (id == "data" && haveFormat) {
      // The division drops an odd last byte: a size of 5 gives 2 samples, and 4 bytes are copied.
      // The copy keeps the byte order of the file, so the machine must be little-endian too.
      wav.samples.resize(size / 2);
      std::memcpy(wav.samples.data(), bytes.data() + body, wav.samples.size() * 2);
      return true;
    }
    // RIFF pads chunks to an even length without counting the pad byte in the size: after a body
    // of 5 bytes the next chunk starts 6 bytes on.
    at = body + size + (size & 1);
  }
  return false;
}

TEST(Demo, MakeRunRendersTheFirstExample) {
  TempDir dir;
  const e2e::Run run =
      e2e::run_Program({std::string(SOURCE_ROOT) + "/scripts/run-demo", BUILD_ROOT, dir.path()}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find(dir.file("demo.wav")), std::string::npos);
  EXPECT_NE(run.out.find(dir.file("demo.mid")), std::string::npos);
  EXPECT_NE(run.out.find("plays"), std::string::npos);

  const std::string dump = read_File(dir.file("demo.json"));
  const std::vector<e2e::Event> events = e2e::parse_Events(read_File(dir.file("demo.events")));
  ASSERT_FALSE(events.empty());
  // The WAV starts at the first event and rings out for a second after the
  // last one.
  const double msPerTick = 60000.0 / (static_cast<double>(e2e::dump_Number(dump, "tempo")) * 65536.0);
  // At tempo 120, events 1310720 ticks apart give 10000 ms, so 11 seconds are expected with the
  // tail.
  const double expected = (events.back().time - events.front().time) * msPerTick / 1000.0 + 1.0;

  Wav wav;
  ASSERT_TRUE(read_Wav(read_File(dir.file("demo.wav")), wav));
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.rate, 44100);
  EXPECT_EQ(wav.bits, 16);
  // Left and right samples alternate, so half their number is the number of frames.
  const double seconds = static_cast<double>(wav.samples.size()) / 2.0 / 44100.0;
  EXPECT_NEAR(seconds, expected, 0.01);
  // Not silent: a clear peak and sound spread over the piece, not a click.
  double sum = 0.0;
  int peak = 0;
  for (std::int16_t s : wav.samples) {
    // Widened to int first, because the positive counterpart of -32768 does not fit in 16 bits.
    peak = std::max(peak, std::abs(static_cast<int>(s)));
    sum += static_cast<double>(s) * s;
  }
  EXPECT_GT(peak, 1000);
  EXPECT_GT(std::sqrt(sum / static_cast<double>(wav.samples.size())), 100.0);
  std::size_t loudSecond = 0;
  // 88200 samples are one second of two channels at 44100 Hz. A last part shorter than that is not
  // looked at.
  for (std::size_t start = 0; start + 88200 <= wav.samples.size(); start += 88200) {
    int p = 0;
    for (std::size_t i = start; i < start + 88200; ++i) p = std::max(p, std::abs(static_cast<int>(wav.samples[i])));
    if (p > 300) ++loudSecond;
  }
  // The second of ringing out is taken off first: of a 21 second file, 16 of the 20 remaining
  // seconds must be loud.
  EXPECT_GE(static_cast<double>(loudSecond), 0.8 * std::floor(seconds - 1.0));
}

TEST(Demo, MidiFileReadsInAnIndependentProgram) {
  const std::string python = e2e::python_WithMido();
  if (python.empty()) GTEST_SKIP() << "python3 with mido is not installed (scripts/setup installs python3-mido)";
  TempDir dir;
  const e2e::Run render =
      e2e::run_Program({std::string(SOURCE_ROOT) + "/scripts/run-demo", BUILD_ROOT, dir.path()}, dir.path());
  ASSERT_EQ(render.exitCode, 0) << render.err;
  const double seconds = playing_Seconds(read_File(dir.file("demo.json")), read_File(dir.file("demo.events")));
  // The script prints one line with the file type, the tracks, the notes and the length in
  // seconds. A note_on with velocity 0 ends a note in MIDI, so it is not counted.
  const e2e::Run check = e2e::run_Program(
      {python, "-c",
       "import sys, mido\n"
       "m = mido.MidiFile(sys.argv[1])\n"
       "notes = sum(1 for t in m.tracks for e in t if e.type == 'note_on' and e.velocity > 0)\n"
       "print(m.type, len(m.tracks), notes, round(m.length, 3))\n",
       dir.file("demo.mid")},
      dir.path());
  ASSERT_EQ(check.exitCode, 0) << check.err;
  int type = 0, tracks = 0, notes = 0;
  double length = 0.0;
  // sscanf returns how many fields it filled; fewer than 4 means that the script printed something
  // else.
  ASSERT_EQ(std::sscanf(check.out.c_str(), "%d %d %d %lf", &type, &tracks, &notes, &length), 4) << check.out;
  EXPECT_EQ(type, 1);
  EXPECT_GE(tracks, 1);
  EXPECT_GT(notes, 10);
  // The file's events lie a few ticks after the list's.
  EXPECT_NEAR(length, seconds, 0.1);
}

}  // namespace
