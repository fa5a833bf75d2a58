// Rendering on several synthesizers at once: channel groups on threads of
// their own, mixed, must sound as one synthesizer playing every channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "gen_file/replacing_file.h"
#include "platform/midi_device.h"
#include "support/test_support.h"

namespace {

// Renders into a file put in place only when complete, as the program does.
bool render_File(const std::vector<plat::TimedMidi>& piece, const std::string& path,
                 const plat::RenderSettings& settings = {}) {
  tes::ReplacingFile file(path);
  return file && plat::midi_RenderWav(piece, file.descriptor(), settings) && file.commit();
}

using plat::TimedMidi;

std::uint32_t msg(int status, int d1 = 0, int d2 = 0) {
  return static_cast<std::uint32_t>(status) | (static_cast<std::uint32_t>(d1) << 8) |
         (static_cast<std::uint32_t>(d2) << 16);
}

std::uint32_t le32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<std::uint8_t>(b[at + k]);
  return v;
}

// The interleaved samples of a 16-bit PCM WAV file; empty when it is none.
std::vector<std::int16_t> wav_Samples(const std::string& path) {
  const std::string bytes = testsupport::read_File(path);
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return {};
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint32_t size = le32(bytes, at + 4);
    if (at + 8 + size > bytes.size()) return {};
    if (bytes.compare(at, 4, "data") == 0) {
      std::vector<std::int16_t> samples(size / 2);
      std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
      return samples;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

struct Difference {
  double rmsDb = 0;   // of full scale
  double peakDb = 0;
};

double db_OfFullScale(double value) { return 20.0 * std::log10(std::max(value, 1e-12) / 32768.0); }

Difference difference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
  double sum = 0, peak = 0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    const double d = double(a[k]) - double(b[k]);
    sum += d * d;
    peak = std::max(peak, std::fabs(d));
  }
  return {db_OfFullScale(std::sqrt(sum / double(std::max<std::size_t>(a.size(), 1)))), db_OfFullScale(peak)};
}

double rms(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
  double sum = 0;
  to = std::min(to, s.size());
  for (std::size_t k = from; k < to; ++k) sum += double(s[k]) * s[k];
  return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

std::size_t sample_At(double seconds) { return 2 * static_cast<std::size_t>(seconds * 44100); }

// Sets up a channel: program, volume, pan, reverb and chorus sends.
void set_Up(std::vector<TimedMidi>& out, double ms, int channel, int program, int pan, int reverb, int chorus) {
  if (channel != 9) out.push_back({ms, msg(0xC0 | channel, program)});
  out.push_back({ms, msg(0xB0 | channel, 7, 100)});
  out.push_back({ms, msg(0xB0 | channel, 10, pan)});
  out.push_back({ms, msg(0xB0 | channel, 91, reverb)});
  out.push_back({ms, msg(0xB0 | channel, 93, chorus)});
}

void note(std::vector<TimedMidi>& out, double onMs, double offMs, int channel, int key, int velocity) {
  out.push_back({onMs, msg(0x90 | channel, key, velocity)});
  out.push_back({offMs, msg(0x80 | channel, key, 0)});
}

constexpr int kChannels[] = {0, 1, 2, 3, 4, 5, 9};
constexpr int kPrograms[] = {0, 48, 19, 73, 33, 88, 0};

void set_Up_All(std::vector<TimedMidi>& piece, double ms) {
  for (int k = 0; k < 7; ++k)
    set_Up(piece, ms, kChannels[k], kPrograms[k], 10 + 18 * k, 30 + 14 * k, 127 - 16 * k);
}

void sort_ByTime(std::vector<TimedMidi>& piece) {
  std::stable_sort(piece.begin(), piece.end(), [](const TimedMidi& a, const TimedMidi& b) { return a.timeMs < b.timeMs; });
}

// Seven channels with different sounds, pans and effect sends; every note is
// held to the end, while sends, pans and a pitch bend change, and a system
// reset at 4 s silences them all (every group must hear it).
std::vector<TimedMidi> held_Piece() {
  std::vector<TimedMidi> piece;
  set_Up_All(piece, 0.0);
  for (int k = 0; k < 7; ++k) {
    const int ch = kChannels[k];
    for (int n = 0; n < 3; ++n) {
      const int key = ch == 9 ? 49 + 2 * n : 48 + 7 * k % 12 + 4 * n;  // cymbals ring
      piece.push_back({300.0 * k + 150.0 * n, msg(0x90 | ch, key, 80 + 12 * n)});
    }
    piece.push_back({2500.0 + 40.0 * k, msg(0xB0 | ch, 91, 127 - 10 * k)});
    piece.push_back({2600.0 + 40.0 * k, msg(0xB0 | ch, 93, 20 + 12 * k)});
    piece.push_back({2700.0 + 40.0 * k, msg(0xB0 | ch, 10, 120 - 15 * k)});
  }
  piece.push_back({1500.0, msg(0xE1, 0, 80)});  // channel 1 bends up
  piece.push_back({4000.0, msg(0xFF)});
  sort_ByTime(piece);
  return piece;
}

// The same channels playing short overlapping notes, as a network's parts
// do, with a reset at 3 s after which the channels are set up again.
std::vector<TimedMidi> busy_Piece() {
  std::vector<TimedMidi> piece;
  set_Up_All(piece, 0.0);
  for (int step = 0; step < 24; ++step) {
    const double t = step * 250.0;
    for (int k = 0; k < 7; ++k) {
      const int ch = kChannels[k];
      if ((step + k) % 3 == 2) continue;
      const int key = ch == 9 ? 35 + (step * 7 + k) % 12 : 48 + (step * 5 + k * 7) % 24;
      note(piece, t, t + 200.0 + 100.0 * ((step + k) % 7), ch, key, 70 + (step * 13 + k * 11) % 57);
    }
  }
  piece.push_back({3000.0, msg(0xFF)});
  set_Up_All(piece, 3010.0);
  sort_ByTime(piece);
  return piece;
}

// One channel carries the music, as in most networks: overlapping notes on
// many keys, keys struck again while they still sound, the sustain pedal,
// pitch bends and pressure that every note of the channel hears.
std::vector<TimedMidi> one_ChannelPiece() {
  std::vector<TimedMidi> piece;
  set_Up(piece, 0.0, 0, 0, 40, 90, 60);
  for (int step = 0; step < 40; ++step) {
    const double t = step * 90.0;
    const int key = 40 + (step * 11) % 36;
    note(piece, t, t + 300.0 + 40.0 * (step % 5), 0, key, 60 + (step * 7) % 60);
    if (step % 6 == 0) note(piece, t + 45.0, t + 400.0, 0, key, 100);  // the same key again, still held
  }
  piece.push_back({800.0, msg(0xB0, 64, 127)});  // pedal down
  piece.push_back({1700.0, msg(0xB0, 64, 0)});
  piece.push_back({1200.0, msg(0xE0, 0, 90)});
  piece.push_back({2000.0, msg(0xE0, 0, 64)});
  piece.push_back({2500.0, msg(0xD0, 100)});
  piece.push_back({2600.0, msg(0xA0, 62, 90)});
  piece.push_back({2800.0, msg(0xB0, 10, 100)});
  sort_ByTime(piece);
  return piece;
}

// Notes that depend on the note before them: a gliding line (portamento)
// and hi-hats that cut each other off. Each must stay on one synthesizer.
std::vector<TimedMidi> tied_Piece() {
  std::vector<TimedMidi> piece;
  set_Up(piece, 0.0, 0, 73, 64, 40, 0);
  piece.push_back({0.0, msg(0xB0, 5, 90)});    // portamento time
  piece.push_back({0.0, msg(0xB0, 65, 127)});  // portamento on
  for (int step = 0; step < 12; ++step) {
    const double t = step * 250.0;
    note(piece, t, t + 300.0, 0, 55 + (step * 5) % 24, 100);  // legato: the glide starts at the last key
  }
  set_Up(piece, 0.0, 9, 0, 64, 40, 0);
  for (int step = 0; step < 12; ++step) {
    const double t = step * 250.0;
    const bool open = step % 4 == 0;
    note(piece, t, t + (open ? 1000.0 : 100.0), 9, open ? 46 : 42, 127);  // a closed one cuts the open one off
  }
  sort_ByTime(piece);
  return piece;
}

class ParallelRender : public ::testing::Test {
 protected:
  void SetUp() override {
    if (plat::midi_SoundFont().empty()) GTEST_SKIP() << "no General MIDI sound font installed";
  }

  std::vector<std::int16_t> render(const std::vector<TimedMidi>& piece, int threads, const std::string& name) {
    plat::RenderSettings settings;
    settings.threads = threads;
    const std::string path = dir.file(name);
    EXPECT_TRUE(render_File(piece, path, settings)) << plat::midi_LastError();
    return wav_Samples(path);
  }

  // Rendered on each of `threadCounts` synthesizers, the piece sounds as
  // `one` does: below -60 dB of full scale, and `peakDb` at the peaks.
  void expect_SoundsAsOne(const std::vector<TimedMidi>& piece, const std::vector<std::int16_t>& one,
                          std::initializer_list<int> threadCounts, double peakDb) {
    for (int threads : threadCounts) {
      SCOPED_TRACE(threads);
      const std::vector<std::int16_t> parallel = render(piece, threads, "parallel.wav");
      ASSERT_EQ(parallel.size(), one.size());
      const Difference d = difference(parallel, one);
      EXPECT_LT(d.rmsDb, -60.0);
      EXPECT_LT(d.peakDb, peakDb);
    }
  }

  testsupport::TempDir dir;
};

// Reverb and chorus are linear: the groups' mix is the one synthesizer's
// render, but for rounding.
TEST_F(ParallelRender, ChannelGroupsMixToTheOneSynthesizerRender) {
  const std::vector<TimedMidi> piece = held_Piece();
  const std::vector<std::int16_t> one = render(piece, 1, "one.wav");
  ASSERT_EQ(one.size(), sample_At(4.0 + plat::kRenderTailSeconds));
  const double held = rms(one, sample_At(2.0), sample_At(4.0));
  EXPECT_GT(held, 1000.0);
  EXPECT_LT(rms(one, sample_At(4.8), one.size()), held / 20) << "the reset releases every channel";

  expect_SoundsAsOne(piece, one, {2, 7, 16}, -60.0);
}

// FluidSynth starts a voice's output gains (pan, sends) where the voice
// object's previous note left them and ramps them over 64 frames; which
// object a note gets depends on every channel of its synthesizer. So short
// notes that reuse voices differ in their first 1.5 ms, by little.
TEST_F(ParallelRender, ReusedVoicesDifferOnlyInTheirAttacks) {
  const std::vector<TimedMidi> piece = busy_Piece();
  const std::vector<std::int16_t> one = render(piece, 1, "one.wav");
  ASSERT_EQ(one.size(), sample_At(piece.back().timeMs / 1000.0 + plat::kRenderTailSeconds));
  EXPECT_GT(rms(one, 0, sample_At(3.0)), 1000.0);
  EXPECT_GT(rms(one, sample_At(3.1), sample_At(5.5)), 1000.0);
  const std::vector<std::int16_t> parallel = render(piece, 7, "parallel.wav");
  ASSERT_EQ(parallel.size(), one.size());
  EXPECT_LT(difference(parallel, one).rmsDb, -50.0);
}

// The notes of one busy channel are shared out among the synthesizers, each
// of which hears all of the channel's other messages.
TEST_F(ParallelRender, OneChannelsNotesSpreadOverSynthesizersSoundAsOne) {
  const std::vector<TimedMidi> piece = one_ChannelPiece();
  const std::vector<std::int16_t> one = render(piece, 1, "one.wav");
  ASSERT_EQ(one.size(), sample_At(piece.back().timeMs / 1000.0 + plat::kRenderTailSeconds));
  EXPECT_GT(rms(one, 0, sample_At(3.5)), 1000.0);
  expect_SoundsAsOne(piece, one, {2, 4, 16}, -50.0);
}

// Parted, the glide would start elsewhere (-27 dB) and the open hi-hat ring
// on (-60 dB); together only the attacks of reused voices differ (-75 dB).
TEST_F(ParallelRender, NotesThatDependOnEachOtherStayTogether) {
  const std::vector<TimedMidi> piece = tied_Piece();
  const std::vector<std::int16_t> one = render(piece, 1, "one.wav");
  EXPECT_GT(rms(one, 0, sample_At(3.0)), 1000.0);
  const std::vector<std::int16_t> parallel = render(piece, 16, "parallel.wav");
  ASSERT_EQ(parallel.size(), one.size());
  const Difference d = difference(parallel, one);
  EXPECT_LT(d.rmsDb, -68.0);
  EXPECT_LT(d.peakDb, -20.0);
}

TEST_F(ParallelRender, TheSameMessagesGiveTheSameFile) {
  const std::vector<TimedMidi> piece = held_Piece();
  plat::RenderSettings settings;
  settings.threads = 7;
  ASSERT_TRUE(render_File(piece, dir.file("a.wav"), settings)) << plat::midi_LastError();
  ASSERT_TRUE(render_File(piece, dir.file("b.wav"), settings)) << plat::midi_LastError();
  ASSERT_TRUE(render_File(piece, dir.file("c.wav"))) << plat::midi_LastError();  // one per core
  const std::string a = testsupport::read_File(dir.file("a.wav"));
  EXPECT_GT(a.size(), 44u);
  EXPECT_EQ(a, testsupport::read_File(dir.file("b.wav")));
  EXPECT_LT(difference(wav_Samples(dir.file("a.wav")), wav_Samples(dir.file("c.wav"))).peakDb, -60.0);
}

// A synthesizer made ahead (while tesbatch starts) is used only when it was
// made with the render's settings, and sounds as one made by the render.
TEST_F(ParallelRender, APreparedSynthesizerSoundsAsAFreshOne) {
  const std::vector<TimedMidi> piece = held_Piece();
  plat::RenderSettings settings;
  settings.threads = 3;
  ASSERT_TRUE(render_File(piece, dir.file("fresh.wav"), settings)) << plat::midi_LastError();
  plat::midi_PrepareRender(settings);
  ASSERT_TRUE(render_File(piece, dir.file("prepared.wav"), settings)) << plat::midi_LastError();
  plat::RenderSettings louder = settings;
  louder.gain = 0.9;
  plat::midi_PrepareRender(louder);
  ASSERT_TRUE(render_File(piece, dir.file("other.wav"), settings)) << plat::midi_LastError();
  const std::string fresh = testsupport::read_File(dir.file("fresh.wav"));
  EXPECT_EQ(testsupport::read_File(dir.file("prepared.wav")), fresh);
  EXPECT_EQ(testsupport::read_File(dir.file("other.wav")), fresh);
}

// Between the two phrases nothing sounds for seconds: the file is silent
// there, and the second phrase (with chorus and reverb again) sounds as on
// one synthesizer.
TEST_F(ParallelRender, ALongSilenceIsSilentAndTheMusicAfterItUnchanged) {
  std::vector<TimedMidi> piece;
  set_Up(piece, 0.0, 0, 0, 30, 120, 120);
  set_Up(piece, 0.0, 3, 48, 100, 90, 127);
  for (double start : {0.0, 8000.0}) {
    note(piece, start, start + 600.0, 0, 60, 110);
    note(piece, start + 200.0, start + 900.0, 3, 67, 100);
  }
  sort_ByTime(piece);

  const std::vector<std::int16_t> one = render(piece, 1, "one.wav");
  const std::vector<std::int16_t> two = render(piece, 2, "two.wav");
  ASSERT_EQ(one.size(), sample_At(8.9 + plat::kRenderTailSeconds));
  ASSERT_EQ(two.size(), one.size());
  for (const auto* samples : {&one, &two}) {
    const auto gap = samples->begin() + static_cast<std::ptrdiff_t>(sample_At(4.5));
    EXPECT_TRUE(std::all_of(gap, samples->begin() + static_cast<std::ptrdiff_t>(sample_At(8.0)),
                            [](std::int16_t s) { return s == 0; }));
    EXPECT_GT(rms(*samples, sample_At(8.0), sample_At(8.9)), 300.0);
    const auto sounds = std::find_if(gap, samples->end(), [](std::int16_t s) { return std::abs(s) > 100; });
    const double startsAt = double(sounds - samples->begin()) / 2 / 44100;
    EXPECT_GE(startsAt, 8.0);
    EXPECT_LT(startsAt, 8.02) << "the second phrase starts on time";
  }
  const Difference d = difference(two, one);
  EXPECT_LT(d.rmsDb, -60.0);
  EXPECT_LT(d.peakDb, -60.0);
}

// Prepared, the render may stop while a synthesizer made ahead still loads
// its font, in a group or left over: it is deleted only once the load is over.
TEST_F(ParallelRender, AFileThatStopsGrowingFailsAndLeavesNothing) {
  const std::vector<TimedMidi> piece = busy_Piece();
  plat::RenderSettings settings;
  for (const auto& [threads, prepare] : {std::pair{4, false}, {4, true}, {1, true}}) {
    settings.threads = threads;
    if (prepare) plat::midi_PrepareRender(settings);
    {
      testsupport::FileSizeLimit limit(200000);
      ASSERT_TRUE(limit.ok());
      EXPECT_FALSE(render_File(piece, dir.file("big.wav"), settings));
    }
    EXPECT_NE(plat::midi_LastError().find("could not be written"), std::string::npos) << plat::midi_LastError();
    EXPECT_TRUE(testsupport::folder_Names(dir.path()).empty());
  }
}

TEST_F(ParallelRender, AMissingSoundFontIsTold) {
  plat::RenderSettings settings;
  settings.soundFont = dir.file("none.sf2");
  settings.threads = 4;
  for (const bool prepare : {false, true}) {
    if (prepare) plat::midi_PrepareRender(settings);
    EXPECT_FALSE(render_File(busy_Piece(), dir.file("x.wav"), settings));
    EXPECT_NE(plat::midi_LastError().find("none.sf2"), std::string::npos) << plat::midi_LastError();
    EXPECT_TRUE(testsupport::folder_Names(dir.path()).empty());
  }
}

}  // namespace
