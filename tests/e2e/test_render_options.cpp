// tesbatch's render options reach the synthesizer: sample rate, gain and
// sound font as fluidsynth's users set them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "e2e/e2e_support.h"
#include "platform/system.h"
#include "support/test_support.h"

namespace {

using testsupport::read_File;
using testsupport::TempDir;

std::uint32_t little32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

struct Wav {
  std::uint32_t rate = 0;
  std::string data;  // the samples
};

// The sample rate and the samples of a RIFF WAVE file, found by chunk.
Wav read_Wav(const std::string& bytes) {
  Wav w;
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return w;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const std::uint32_t size = little32(bytes, at + 4);
    if (id == "fmt " && at + 16 <= bytes.size()) w.rate = little32(bytes, at + 12);
    if (id == "data") w.data = bytes.substr(at + 8, size);
    at += 8 + size + (size & 1);
  }
  return w;
}

// The loudest 16-bit sample.
int peak(const std::string& samples) {
  int most = 0;
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    const auto v = static_cast<std::int16_t>(static_cast<unsigned char>(samples[i]) |
                                             static_cast<unsigned char>(samples[i + 1]) << 8);
    most = std::max(most, std::abs(static_cast<int>(v)));
  }
  return most;
}

// Dither may leave a sample or two of noise.
constexpr int kQuiet = 4;

Wav render(const std::vector<std::string>& extra) {
  TempDir dir;
  e2e::copy_Network("ramp_tomidi.net", dir.path());
  std::vector<std::string> args{"ramp_tomidi.net", "--wav", "out.wav"};
  args.insert(args.end(), extra.begin(), extra.end());
  const e2e::Run run = e2e::tesbatch(args, dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return read_Wav(read_File(dir.file("out.wav")));
}

TEST(RenderOptions, RateGainAndSoundFontReachTheRender) {
  const Wav standard = render({});
  EXPECT_EQ(standard.rate, 44100u);
  ASSERT_FALSE(standard.data.empty());
  EXPECT_GT(peak(standard.data), 1000);

  const Wav low = render({"--rate", "22050"});
  EXPECT_EQ(low.rate, 22050u);
  // The same piece at half the rate: about half the samples.
  EXPECT_NEAR(static_cast<double>(low.data.size()) / standard.data.size(), 0.5, 0.01);

  const Wav mute = render({"-g", "0"});
  ASSERT_FALSE(mute.data.empty());
  EXPECT_LE(peak(mute.data), kQuiet);
  // Gain scales the output: a quarter of the gain, about a quarter of the peak.
  const double soft = peak(render({"--gain", "0.1"}).data), loud = peak(render({"--gain", "0.4"}).data);
  EXPECT_NEAR(soft / loud, 0.25, 0.05);

  for (const char* font : {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"}) {
    if (!plat::file_Exists(font)) continue;
    SCOPED_TRACE(font);
    const Wav w = render({"--soundfont", font, "--gain=0.5"});
    EXPECT_EQ(w.rate, 44100u);
    EXPECT_GT(peak(w.data), 1000);
  }
}

}  // namespace
