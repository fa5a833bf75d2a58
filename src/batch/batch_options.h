// The runner's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tes::batch {

struct BatchOptions {
  std::string network;
  int fires = 1;
  std::optional<std::uint16_t> seed;
  std::string home;
  std::string dump;
  std::string events;
  std::string midi;
  std::string wav;
  std::string save;
  // How --wav renders: empty, negative or zero keep the defaults.
  std::string soundFont;
  double gain = -1.0;
  int sampleRate = 0;
  std::string png;
  bool help = false;
  bool version = false;
  bool listOutputs = false;
};

constexpr int kMaxFires = 1000000;
constexpr double kMaxGain = 10.0;
constexpr int kMinSampleRate = 8000;
constexpr int kMaxSampleRate = 192000;

// Reads the arguments after the program name. False, with the reason in
// `error` (one line), for an unknown option, a missing, repeated or bad
// value, a missing network, two outputs to one file or to standard output,
// a sound font that is not there, or render settings
// without --wav.
bool parse_Options(std::span<const char* const> args, BatchOptions& options, std::string& error);
std::string usage_Text();

}  // namespace tes::batch
