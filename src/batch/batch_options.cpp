/*
 * Turns the command line into a BatchOptions and builds the usage text, both from one constant
 * table of options. parse_Options lets the platform parser match the arguments, then runs each
 * matched entry's apply function, which checks the value and stores it. Checks that span several
 * options come last, because they need the final values, and they are skipped when a query such as
 * --help was given. The first failure ends the parsing with its reason in `error`.
 */
#include "batch/batch_options.h"

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "batch/batch_files.h"
#include "platform/command_line.h"
#include "platform/system.h"

namespace tes::batch {

namespace {

namespace fs = std::filesystem;

// What an option is to the checks after parsing: a setting of the run, a
// file the run writes, or a question answered without a network.
enum class Role { Setting, Output, Query };

using ApplyFn = bool (*)(BatchOptions&, std::string_view value, std::string& error);

struct BatchOption {
  plat::OptionForm form;
  Role role;
  ApplyFn apply;
  // Null for settings and queries. The output checks follow this pointer once they see
  // Role::Output, so every Output entry has to set it.
  std::string BatchOptions::*file = nullptr;  // an output's file name
};

// The whole text must be the number: from_chars stops at the first character it can't use, so
// "12x" leaves ptr short of end and is refused, as are a leading space or "+". A number too large
// for long long fails through ec.
bool parse_Whole(std::string_view text, long long lo, long long hi, long long& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return !text.empty() && ec == std::errc{} && ptr == end && value >= lo && value <= hi;
}

// Exponents are accepted, so "1e1" is 10. from_chars also reads "inf" and "nan", which isfinite
// turns away.
bool parse_Real(std::string_view text, double lo, double hi, double& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return !text.empty() && ec == std::errc{} && ptr == end && std::isfinite(value) && value >= lo && value <= hi;
}

std::string in_Quotes(std::string_view value) { return "\"" + std::string(value) + "\""; }

bool set_Fires(BatchOptions& o, std::string_view value, std::string& error) {
  long long n = 0;
  if (!parse_Whole(value, 0, kMaxFires, n)) {
    error = "--fires needs a whole number from 0 to " + std::to_string(kMaxFires) + ", not " + in_Quotes(value);
    return false;
  }
  o.fires = static_cast<int>(n);
  return true;
}

bool set_Seed(BatchOptions& o, std::string_view value, std::string& error) {
  long long n = 0;
  if (!parse_Whole(value, 0, 65535, n)) {
    error = "--seed needs a whole number from 0 to 65535, not " + in_Quotes(value);
    return false;
  }
  // The upper limit of 65535 is the largest value of the 16-bit type, so the cast loses nothing. A
  // given seed of 0 still differs from no seed, since the field is optional.
  o.seed = static_cast<std::uint16_t>(n);
  return true;
}

bool set_Gain(BatchOptions& o, std::string_view value, std::string& error) {
  // The lower limit of 0 keeps negative values free to mean "not given", which check_Settings
  // relies on.
  if (!parse_Real(value, 0.0, kMaxGain, o.gain)) {
    error = "--gain needs a number from 0 to 10, not " + in_Quotes(value);
    return false;
  }
  return true;
}

bool set_Rate(BatchOptions& o, std::string_view value, std::string& error) {
  long long n = 0;
  if (!parse_Whole(value, kMinSampleRate, kMaxSampleRate, n)) {
    error = "--rate needs a sample rate in Hz from " + std::to_string(kMinSampleRate) + " to " +
            std::to_string(kMaxSampleRate) + ", not " + in_Quotes(value);
    return false;
  }
  // Zero can't be stored here, as it lies below kMinSampleRate; it stays the mark of a rate that
  // was not given.
  o.sampleRate = static_cast<int>(n);
  return true;
}

// The field is a template argument, so that each instance is a plain function that fits ApplyFn.
// It doesn't know its option's name; parse_Options puts that in front of the message, giving
// "--dump needs a file name".
template <std::string BatchOptions::*Field>
bool set_Name(BatchOptions& o, std::string_view value, std::string& error) {
  if (value.empty()) {
    error = "needs a file name";
    return false;
  }
  o.*Field = std::string(value);
  return true;
}

// The assignment yields the true it stores, so these three also report success.
bool set_Help(BatchOptions& o, std::string_view, std::string&) { return o.help = true; }
bool set_Version(BatchOptions& o, std::string_view, std::string&) { return o.version = true; }
bool set_ListOutputs(BatchOptions& o, std::string_view, std::string&) { return o.listOutputs = true; }

// One entry per option: the parser, the help text and the checks all read
// this table. An Output entry takes part in the checks that no two outputs
// share a file and only one goes to standard output; a Query entry needs no
// network.
constexpr BatchOption kOptions[] = {
    {{"--fires", 0, "N", "fire N times (default 1; 0 only loads)"}, Role::Setting, set_Fires},
    {{"--seed", 0, "N",
      "start the random generator from N (0..65535) and seed it with N\nagain after loading, so that runs repeat"},
     Role::Setting,
     set_Seed},
    {{"--home", 0, "DIR",
      "the home folder with the choice files (default: [Directories] Home\nof the settings file, else the "
      "shipped data folder)"},
     Role::Setting,
     set_Name<&BatchOptions::home>},
    {{"--dump", 0, "FILE", "the state after the run as one JSON object"},
     Role::Output,
     set_Name<&BatchOptions::dump>,
     &BatchOptions::dump},
    {{"--events", 0, "FILE", "the event list, one event a line: time channel note velocity value"},
     Role::Output,
     set_Name<&BatchOptions::events>,
     &BatchOptions::events},
    {{"--midi", 0, "FILE", "the event list as a Standard MIDI File"},
     Role::Output,
     set_Name<&BatchOptions::midi>,
     &BatchOptions::midi},
    {{"--wav", 0, "FILE",
      "the event list rendered by the embedded synthesizer\n(16-bit stereo, 44.1 kHz unless --rate says otherwise)"},
     Role::Output,
     set_Name<&BatchOptions::wav>,
     &BatchOptions::wav},
    {{"--save", 0, "FILE", "the network file"}, Role::Output, set_Name<&BatchOptions::save>, &BatchOptions::save},
    {{"--png", 0, "FILE", "the event list drawn as a piano roll (PNG)"},
     Role::Output,
     set_Name<&BatchOptions::png>,
     &BatchOptions::png},
    {{"--soundfont", 0, "FILE", "the sound font --wav renders with (default: [MIDI] SoundFont)"},
     Role::Setting,
     set_Name<&BatchOptions::soundFont>},
    {{"--gain", 'g', "G", "the synthesizer's gain for --wav, 0 to 10 (fluidsynth's -g)"}, Role::Setting, set_Gain},
    {{"--rate", 'r', "HZ", "the sample rate of --wav, 8000 to 192000 (default 44100)"}, Role::Setting, set_Rate},
    {{"--list-outputs", 0, "",
      "print every MIDI output that can be opened now, one a line,\nas [MIDI] Output accepts it"},
     Role::Query,
     set_ListOutputs},
    {{"--version", 'V', "", "print the version"}, Role::Query, set_Version},
    {{"--help", 'h', "", "print this text"}, Role::Query, set_Help},
};

constexpr std::size_t kOptionCount = std::size(kOptions);

// The parser and the help text take bare forms, so they are copied out of the table at compile
// time. The order must stay that of kOptions, because parse_Options uses the parser's index into
// this array to find the full entry.
constexpr std::array<plat::OptionForm, kOptionCount> kForms = [] {
  std::array<plat::OptionForm, kOptionCount> forms{};
  for (std::size_t i = 0; i < kOptionCount; ++i) forms[i] = kOptions[i].form;
  return forms;
}();

bool ends_WithGroup(std::string_view path) {
  constexpr std::string_view ext = ".grp";
  // Also covers the empty name of a --save that was not given; without this test the subtraction
  // below would wrap around.
  if (path.size() < ext.size()) return false;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    const char c = path[path.size() - ext.size() + i];
    // Only ASCII capitals are folded, whatever the locale: 'G' is 71, and 71 + 32 is 'g'. So
    // "x.GRP" matches too.
    if ((c >= 'A' && c <= 'Z' ? c + 32 : c) != ext[i]) return false;
  }
  return true;
}

// Two names of one file: the same path once links and "." and ".." are
// resolved, or two links to one existing file.
bool same_File(const std::string& a, const std::string& b) {
  std::error_code ea, eb;
  // An output need not exist yet; weakly_canonical resolves the part of the path that does and
  // tidies the rest.
  const fs::path pa = fs::weakly_canonical(fs::absolute(a, ea), ea);
  const fs::path pb = fs::weakly_canonical(fs::absolute(b, eb), eb);
  if (!ea && !eb && pa == pb) return true;
  std::error_code ec;
  // Catches hard links, whose paths differ. If the files can't be compared, for instance because
  // neither exists, they count as different.
  return fs::equivalent(a, b, ec) && !ec;
}

// Compares each pair of named outputs once, in table order, so a message names the options in that
// order and not as typed: "--events - --dump -" reports --dump and --events.
bool check_Outputs(const BatchOptions& o, std::string& error) {
  const BatchOption* toStandardOutput = nullptr;
  for (std::size_t i = 0; i < kOptionCount; ++i) {
    const BatchOption& a = kOptions[i];
    if (a.role != Role::Output || (o.*a.file).empty()) continue;
    const std::string& name = o.*a.file;
    if (name == kStandardOutput) {
      if (toStandardOutput != nullptr) {
        error = "only one output can go to standard output (-): " + std::string(toStandardOutput->form.longName) +
                " and " + std::string(a.form.longName);
        return false;
      }
      toStandardOutput = &a;
      continue;
    }
    for (std::size_t j = i + 1; j < kOptionCount; ++j) {
      const BatchOption& b = kOptions[j];
      // A "-" is left to the count above; here it would be compared as a file of that name.
      if (b.role != Role::Output || (o.*b.file).empty() || o.*b.file == kStandardOutput) continue;
      if (same_File(name, o.*b.file)) {
        error = std::string(a.form.longName) + " and " + std::string(b.form.longName) + " name one file, " + name;
        return false;
      }
    }
  }
  // The network writer writes the selection to ".grp" names.
  if (ends_WithGroup(o.save)) {
    error = "--save writes a network; a .grp name would write a group";
    return false;
  }
  return true;
}

bool check_Settings(const BatchOptions& o, std::string& error) {
  if (o.home == kStandardOutput) {
    error = "--home needs a folder, not -";
    return false;
  }
  if (o.wav.empty()) {
    // Tells given options by their values differing from the defaults in BatchOptions. When
    // several were given, only the first in this order is named.
    const char* renderOption = !o.soundFont.empty() ? "--soundfont"
                               : o.gain >= 0        ? "--gain"
                               : o.sampleRate > 0   ? "--rate"
                                                    : nullptr;
    if (renderOption != nullptr) {
      error = std::string(renderOption) + " applies to --wav only";
      return false;
    }
  }
  // A sound font without --wav was refused above, so the file is looked for only when a render
  // would use it.
  if (!o.soundFont.empty() && !plat::file_Exists(o.soundFont)) {
    error = "--soundfont " + o.soundFont + ": no such file";
    return false;
  }
  return true;
}

}  // namespace

bool parse_Options(std::span<const char* const> args, BatchOptions& o, std::string& error) {
  plat::CommandLine line;
  if (!plat::parse_CommandLine(args, kForms, line, error)) return false;
  bool query = false;
  for (const plat::GivenOption& g : line.options) {
    const BatchOption& option = kOptions[g.option];
    if (!option.apply(o, g.value, error)) {
      // The number setters already begin with the option's name, set_Name doesn't; the test keeps
      // the name from appearing twice.
      if (!error.starts_with(option.form.longName)) error = std::string(option.form.longName) + " " + error;
      return false;
    }
    query = query || option.role == Role::Query;
  }
  if (line.operands.size() > 1) {
    error = "one network at a time: " + in_Quotes(line.operands[0]) + " and " + in_Quotes(line.operands[1]);
    return false;
  }
  if (!line.operands.empty()) o.network = line.operands[0];
  // A query needs no network and skips the checks below, but bad values and a second operand have
  // already failed by now, even beside --help.
  if (query) return true;
  if (o.network.empty()) {
    error = "no network named";
    return false;
  }
  return check_Outputs(o, error) && check_Settings(o, error);
}

std::string usage_Text() {
  std::string synopsis = "usage: tesbatch NETWORK";
  std::string queries;
  std::size_t column = synopsis.size();
  for (const BatchOption& option : kOptions) {
    const plat::OptionForm& s = option.form;
    // Queries are gathered for a usage line of their own, joined by " | ", because they work
    // without NETWORK.
    if (option.role == Role::Query) {
      queries += (queries.empty() ? "" : " | ") + std::string(s.longName);
      continue;
    }
    const std::string item = " [" + std::string(s.longName) + (s.valueName.empty() ? "" : " ") +
                             std::string(s.valueName) + "]";
    // Wraps before an item that would pass column 100. The opening text takes 23 columns and the
    // items up to --events bring it to 89; " [--midi FILE]" adds 14, making 103, so it starts a
    // new line and leaves column at 22 + 14 = 36.
    if (column + item.size() > 100) {
      synopsis += "\n                      ";
      column = 22;
    }
    synopsis += item;
    column += item.size();
  }
  return synopsis + "\n       tesbatch " + queries +
         "\n"
         "\n"
         "Loads a network, fires it N times as the fire command does (with the MIDI output on\n"
         "an offline device and no real-time playback), then writes what was asked.\n"
         "\n" +
         plat::options_Help(kForms) +
         "\n"
         "FILE - is standard output (for one output only); two outputs never share a file.\n"
         "Files appear complete or not at all.\n"
         "Message boxes, status lines and program starts (not performed) go to standard error.\n"
         "Exit status: 0; 1 when the network cannot be read or a file cannot be written;\n"
         "2 for a bad command line.\n";
}

}  // namespace tes::batch
