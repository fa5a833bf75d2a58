// Rendering the event list into a WAV file through the synthesizer.
#include <cmath>
#include <cstring>
#include <filesystem>

#include "midi_fixture.h"
#include "support/test_support.h"

namespace {

using miditest::event;

// Loads short event lists, renders them with render_EventListWav and takes the written bytes apart
// with a small RIFF reader. Header fields, sample count and loudness then show whether the piece
// came out right. The tempo and the beat limit have to be set before the render, because they
// decide its length. List times count 65536 to the beat.
constexpr std::uint32_t kBeat = 65536;

// Each char goes through uint8_t first, since a signed char of 0x80 or more would spread its sign
// bit over the result. The bytes 44 AC 00 00 give 0xAC44, which is 44100.
std::uint32_t le32(const std::string& b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8) |
         (static_cast<std::uint8_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24);
}
std::uint16_t le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8));
}

struct Wav {
  int format = 0, channels = 0, rate = 0, bits = 0;
  std::vector<std::int16_t> samples;  // interleaved
};

// Walks the RIFF chunks of a PCM WAV file.
bool read_Wav(const std::string& bytes, Wav& wav) {
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
  bool haveData = false;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const std::uint32_t size = le32(bytes, at + 4);
    const std::size_t body = at + 8;
    // Checked before any field is read, so a length running past the end is refused.
    if (body + size > bytes.size()) return false;
    if (id == "fmt ") {
      wav.format = le16(bytes, body);
      wav.channels = le16(bytes, body + 2);
      wav.rate = static_cast<int>(le32(bytes, body + 4));
      // The byte rate and block size, at offsets 8 to 13, are passed over.
      wav.bits = le16(bytes, body + 14);
    } else if (id == "data") {
      wav.samples.resize(size / 2);
      std::memcpy(wav.samples.data(), bytes.data() + body, wav.samples.size() * 2);
      haveData = true;
    }
    // RIFF pads chunks to an even length: a size of 5 moves on by 6.
    at = body + size + (size & 1);
  }
  return haveData;
}

// Positions count interleaved values, not frames: 44100 values of stereo at 44100 Hz last half a
// second. The divisor is at least 1, so an empty range gives 0.
double rms(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t k = from; k < to && k < s.size(); ++k) sum += double(s[k]) * s[k];
  return std::sqrt(sum / double(std::max<std::size_t>(1, to - from)));
}

class MidiRender : public miditest::MidiTest {
 protected:
  void SetUp() override {
    MidiTest::SetUp();
    // A skip raised in SetUp keeps the test body from running.
    if (plat::midi_SoundFont().empty()) GTEST_SKIP() << "no General MIDI sound font installed";
  }
};

TEST_F(MidiRender, AFewNotesBecomeASoundingFileOfTheirLength) {
  testsupport::TempDir dir;
  tes::setTempo(120);  // a beat is 500 ms
  set_List({event(0, 0, 0, 7, 254), event(0, 0, 60, 110), event(0, 0, 64, 110), event(kBeat, 0, 60, 0),
            event(kBeat, 0, 64, 0), event(2 * kBeat, 0, 67, 110), event(4 * kBeat, 0, 67, 0)});
  const std::string path = dir.file("notes.wav");
  double seconds = 0;
  ASSERT_TRUE(tes::render_EventListWav(path, &seconds)) << plat::midi_LastError();
  // The last event is at beat 4, and 4 * 500 ms is 2 seconds.
  EXPECT_DOUBLE_EQ(seconds, 2.0 + plat::kRenderTailSeconds);

  Wav wav;
  ASSERT_TRUE(read_Wav(testsupport::read_File(path), wav));
  EXPECT_EQ(wav.format, 1);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.rate, 44100);
  EXPECT_EQ(wav.bits, 16);
  // 3 seconds of 44100 frames with two values each make 264600, so the tail has to be 1 second.
  EXPECT_EQ(wav.samples.size(), static_cast<std::size_t>(3.0 * 44100) * 2);
  // Sound while the notes are held, next to nothing at the very end.
  EXPECT_GT(rms(wav.samples, 0, 44100), 300.0);
  // Values 88200 to 176400 are seconds 1 to 2, when note 67 is held from beat 2 to beat 4.
  EXPECT_GT(rms(wav.samples, 2 * 44100, 4 * 44100), 300.0);  // the third note, 0.5 s to 1 s
  // Compared with the opening and not with a fixed level, since loudness depends on the installed
  // sound font.
  EXPECT_LT(rms(wav.samples, wav.samples.size() - 2000, wav.samples.size()), rms(wav.samples, 0, 44100) / 10);
  // Only the finished file is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator{}), 1);
  // The temporary folder goes away with the test, so a copy is kept for listening.
  std::filesystem::copy_file(path, testsupport::output_Path("midi_render_notes.wav"),
                             std::filesystem::copy_options::overwrite_existing);
}

TEST_F(MidiRender, TheBeatLimitEndsTheRenderedPiece) {
  testsupport::TempDir dir;
  tes::setTempo(60);
  tes::setMaxBeats(1);
  // The event at beat 2 crosses the limit of 1 and is still taken; the one at beat 8 is dropped.
  // Note offs for all 16 channels follow the two notes.
  set_List({event(0, 0, 60, 100), event(2 * kBeat, 0, 62, 100), event(8 * kBeat, 0, 64, 100)});
  const auto messages = tes::eventList_Messages(tes::eventList, tes::eventListBytes);
  ASSERT_EQ(messages.size(), 2u + 16 * 73);
  EXPECT_EQ(messages[1].timeMs, 2000.0);
  EXPECT_EQ(messages.back().message, miditest::msg3(0x8F, 96, 0));
  double seconds = 0;
  ASSERT_TRUE(tes::render_EventListWav(dir.file("limit.wav"), &seconds));
  // The length follows the last event taken, 2 beats of 1000 ms, and not the limit of 1 beat.
  EXPECT_DOUBLE_EQ(seconds, 2.0 + plat::kRenderTailSeconds);
}

TEST_F(MidiRender, AFileThatCannotBeWrittenLeavesNothing) {
  testsupport::TempDir dir;
  set_List({event(0, 0, 60, 100)});
  const std::string missing = dir.path() + "/no/such/folder/x.wav";
  EXPECT_FALSE(tes::render_EventListWav(missing));
  EXPECT_FALSE(plat::midi_LastError().empty());

  // A folder in the way of the file name: the rename fails, the partial file goes.
  std::filesystem::create_directory(dir.file("taken.wav"));
  // Keeps the folder from being empty, so a plain remove cannot clear the way either.
  std::filesystem::create_directory(dir.file("taken.wav/inside"));
  EXPECT_FALSE(tes::render_EventListWav(dir.file("taken.wav")));
  // The iterator does not descend, so the folder taken.wav counts as 1 and a leftover partial file
  // would make it 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator{}), 1);
}

}  // namespace
