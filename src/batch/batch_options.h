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
  bool help = false;
  bool version = false;
  bool listOutputs = false;
};

constexpr int kMaxFires = 1000000;

// Reads the arguments after the program name. False, with the reason in
// `error`, for an unknown option, a missing or bad value, a missing network,
// or two outputs to standard output.
bool parse_Options(std::span<const char* const> args, BatchOptions& options, std::string& error);
std::string usage_Text();

}  // namespace tes::batch
