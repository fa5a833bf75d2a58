#include "batch/batch_options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "batch/batch_files.h"

namespace tes::batch {

namespace {

bool parse_Number(std::string_view text, long long lo, long long hi, long long& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc{} && ptr == end && value >= lo && value <= hi;
}

struct FileOption {
  std::string_view name;
  std::string BatchOptions::*field;
};

constexpr std::array<FileOption, 6> kFileOptions{{
    {"--home", &BatchOptions::home},
    {"--dump", &BatchOptions::dump},
    {"--events", &BatchOptions::events},
    {"--midi", &BatchOptions::midi},
    {"--wav", &BatchOptions::wav},
    {"--save", &BatchOptions::save},
}};

bool ends_WithGroup(std::string_view path) {
  constexpr std::string_view ext = ".grp";
  if (path.size() < ext.size()) return false;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    const char c = path[path.size() - ext.size() + i];
    if ((c >= 'A' && c <= 'Z' ? c + 32 : c) != ext[i]) return false;
  }
  return true;
}

bool check_Outputs(const BatchOptions& o, std::string& error) {
  int toStandardOutput = 0;
  for (const FileOption& f : kFileOptions) {
    if (f.field != &BatchOptions::home && o.*f.field == kStandardOutput) ++toStandardOutput;
  }
  if (toStandardOutput > 1) {
    error = "only one output can go to standard output (-)";
    return false;
  }
  if (o.home == kStandardOutput) {
    error = "--home needs a folder, not -";
    return false;
  }
  // The network writer writes the selection to ".grp" names.
  if (ends_WithGroup(o.save)) {
    error = "--save writes a network; a .grp name would write a group";
    return false;
  }
  return true;
}

}  // namespace

bool parse_Options(std::span<const char* const> args, BatchOptions& o, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::string_view value;
    bool hasValue = false;
    if (arg.starts_with("--")) {
      if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        hasValue = true;
      }
    }
    if (arg == "--help" || arg == "-h") {
      o.help = true;
      continue;
    }
    if (arg == "--version") {
      o.version = true;
      continue;
    }
    if (arg == "--list-outputs") {
      o.listOutputs = true;
      continue;
    }
    const bool takesValue = arg == "--fires" || arg == "--seed" ||
                            std::any_of(kFileOptions.begin(), kFileOptions.end(),
                                        [&](const FileOption& f) { return f.name == arg; });
    if (takesValue && !hasValue) {
      if (i + 1 >= args.size()) {
        error = std::string(arg) + " needs a value";
        return false;
      }
      value = args[++i];
    }
    if (arg == "--fires") {
      long long n = 0;
      if (!parse_Number(value, 0, kMaxFires, n)) {
        error = "--fires needs a whole number from 0 to " + std::to_string(kMaxFires) + ", not \"" +
                std::string(value) + "\"";
        return false;
      }
      o.fires = static_cast<int>(n);
    } else if (arg == "--seed") {
      long long n = 0;
      if (!parse_Number(value, 0, 65535, n)) {
        error = "--seed needs a whole number from 0 to 65535, not \"" + std::string(value) + "\"";
        return false;
      }
      o.seed = static_cast<std::uint16_t>(n);
    } else if (takesValue) {
      if (value.empty()) {
        error = std::string(arg) + " needs a file name";
        return false;
      }
      for (const FileOption& f : kFileOptions) {
        if (f.name == arg) o.*f.field = std::string(value);
      }
    } else if (arg.size() > 1 && arg.front() == '-') {
      error = "unknown option " + std::string(args[i]);
      return false;
    } else if (!o.network.empty()) {
      error = "one network at a time: \"" + o.network + "\" and \"" + std::string(arg) + "\"";
      return false;
    } else {
      o.network = std::string(arg);
    }
  }
  if (o.help || o.version || o.listOutputs) return true;
  if (o.network.empty()) {
    error = "no network named";
    return false;
  }
  return check_Outputs(o, error);
}

std::string usage_Text() {
  return "usage: tesbatch NETWORK [--fires N] [--seed N] [--home DIR] [--dump FILE] [--events FILE]\n"
         "                        [--midi FILE] [--wav FILE] [--save FILE]\n"
         "       tesbatch --list-outputs\n"
         "\n"
         "Loads a network, fires it N times as the fire command does (with the MIDI output on\n"
         "an offline device and no real-time playback), then writes what was asked.\n"
         "\n"
         "  --fires N      fire N times (default 1; 0 only loads)\n"
         "  --seed N       start the random generator from N (0..65535) and seed it with N\n"
         "                 again after loading, so that runs repeat\n"
         "  --home DIR     the home folder with the choice files (default: [Directories] Home\n"
         "                 of the settings file, else the shipped data folder)\n"
         "  --dump FILE    the state after the run as one JSON object\n"
         "  --events FILE  the event list, one event a line: time channel note velocity value\n"
         "  --midi FILE    the event list as a Standard MIDI File\n"
         "  --wav FILE     the event list rendered by the embedded synthesizer\n"
         "                 (44.1 kHz, 16-bit stereo)\n"
         "  --save FILE    the network file\n"
         "  --list-outputs print every MIDI output that can be opened now, one a line,\n"
         "                 as [MIDI] Output accepts it\n"
         "  --version      print the version\n"
         "  --help         print this text\n"
         "\n"
         "FILE - is standard output (for one output only). Files appear complete or not at all.\n"
         "Message boxes, status lines and program starts (not performed) go to standard error.\n"
         "Exit status: 0; 1 when the network cannot be read or a file cannot be written;\n"
         "2 for a bad command line.\n";
}

}  // namespace tes::batch
