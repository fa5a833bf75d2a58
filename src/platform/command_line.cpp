/*
 * Turns an argument list into options and operands by a table of option forms, and prints the
 * help, version and error lines that go with it. parse_CommandLine walks the arguments and hands
 * each option to the long or short parser; both look it up in the table, fetch a value if the form
 * has one and end in add_Option, which refuses a repeated value option. The parsers share the
 * loop's index, so a value taken from the next argument is not read again as an operand. Errors
 * travel back as text, and the caller decides how to print them. The program's name is kept in one
 * static string, so set_ProgramName must run before messages that should carry another name than
 * the default.
 */
#include "platform/command_line.h"

#include <algorithm>
#include <cstdio>

namespace plat {

namespace {

// A static inside the function is built at its first use, so the name is ready even for a call
// made during static initialisation.
std::string& name_Store() {
  static std::string name = "tessarand";
  return name;
}

// Table names carry their dashes and must match in full; abbreviations are not accepted. `index`
// is written only when a form is found.
const OptionForm* find_Long(std::span<const OptionForm> table, std::string_view name, std::size_t& index) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].longName == name) {
      index = i;
      return &table[i];
    }
  }
  return nullptr;
}

const OptionForm* find_Short(std::span<const OptionForm> table, char name, std::size_t& index) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].shortName != 0 && table[i].shortName == name) {
      index = i;
      return &table[i];
    }
  }
  return nullptr;
}

// A following argument that is itself a long option is not taken as a
// value: "--wav --midi x" lacks the WAV's file name. "-" and "-1" are values.
bool usable_AsValue(std::string_view next) { return !next.starts_with("--"); }

std::string spelled(const OptionForm& o) {
  return o.longName.empty() ? std::string("-") + o.shortName : std::string(o.longName);
}

bool add_Option(CommandLine& out, std::size_t index, const OptionForm& form, std::string value, std::string& error) {
  if (!form.valueName.empty()) {
    // The comparison is by table row, not by spelling, so a short and a long form of the same
    // option also count as given twice.
    const bool given = std::any_of(out.options.begin(), out.options.end(),
                                   [&](const GivenOption& g) { return g.option == index; });
    if (given) {
      error = spelled(form) + " given twice";
      return false;
    }
  }
  out.options.push_back({index, std::move(value)});
  return true;
}

// Takes the value of a value option from the next argument.
bool next_Value(std::span<const char* const> args, std::size_t& i, const OptionForm& form, std::string& value,
                std::string& error) {
  if (i + 1 >= args.size() || !usable_AsValue(args[i + 1])) {
    error = spelled(form) + " needs a value";
    return false;
  }
  // Advances the index of the loop in parse_CommandLine, which thereby passes over the value.
  value = args[++i];
  return true;
}

bool parse_Long(std::span<const char* const> args, std::size_t& i, std::span<const OptionForm> table,
                CommandLine& out, std::string& error) {
  std::string_view arg = args[i];
  std::string value;
  bool inline_Value = false;
  // Only the first '=' splits: "--out=a=b" gives "--out" and "a=b". "--out=" gives an empty value
  // that still counts as given, and an inline value may itself start with "--".
  if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
    value = std::string(arg.substr(eq + 1));
    arg = arg.substr(0, eq);
    inline_Value = true;
  }
  std::size_t index = 0;
  const OptionForm* form = find_Long(table, arg, index);
  if (form == nullptr) {
    error = "unknown option " + std::string(arg);
    return false;
  }
  if (form->valueName.empty()) {
    if (inline_Value) {
      error = std::string(arg) + " takes no value";
      return false;
    }
  } else if (!inline_Value && !next_Value(args, i, *form, value, error)) {
    return false;
  }
  return add_Option(out, index, *form, std::move(value), error);
}

bool parse_Short(std::span<const char* const> args, std::size_t& i, std::span<const OptionForm> table,
                 CommandLine& out, std::string& error) {
  const std::string_view arg = args[i];
  std::size_t index = 0;
  // arg[1] exists because parse_CommandLine treats arguments shorter than two characters as
  // operands.
  const OptionForm* form = find_Short(table, arg[1], index);
  // Flags are not bundled: "-hV" is no option of ours.
  if (form == nullptr || (form->valueName.empty() && arg.size() > 2)) {
    error = "unknown option " + std::string(arg);
    return false;
  }
  std::string value;
  if (!form->valueName.empty()) {
    // What follows the letter is the value as it stands: "-n5" gives "5", and "-n=5" gives "=5".
    if (arg.size() > 2)
      value = std::string(arg.substr(2));
    else if (!next_Value(args, i, *form, value, error))
      return false;
  }
  return add_Option(out, index, *form, std::move(value), error);
}

}  // namespace

bool parse_CommandLine(std::span<const char* const> args, std::span<const OptionForm> table, CommandLine& out,
                       std::string& error) {
  // Starts from an empty result. After a failure `out` holds what was read before the bad
  // argument.
  out = {};
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i] != nullptr ? args[i] : "";
    // An empty argument and a lone "-" are operands. Options and operands may be mixed; an operand
    // such as "-5" has to come after "--", or it is looked up as an option.
    if (optionsEnded || arg.size() < 2 || arg.front() != '-') {
      out.operands.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const bool ok = arg.starts_with("--") ? parse_Long(args, i, table, out, error)
                                          : parse_Short(args, i, table, out, error);
    if (!ok) return false;
  }
  return true;
}

std::string options_Help(std::span<const OptionForm> table) {
  // Two passes: the first builds the left column and finds its greatest width, the second pads to
  // it. With the heads "  -V, --version" (15 characters) and "  -h, --help" (12), both help texts
  // start after 17 characters. A form without a short name gets six blanks, the width of "  -V, ",
  // so long names line up.
  std::vector<std::string> heads;
  std::size_t width = 0;
  for (const OptionForm& o : table) {
    std::string head = o.shortName != 0 ? std::string("  -") + o.shortName + (o.longName.empty() ? "" : ", ")
                                        : std::string("      ");
    head += o.longName;
    if (!o.valueName.empty()) head += " " + std::string(o.valueName);
    width = std::max(width, head.size());
    heads.push_back(std::move(head));
  }
  std::string text;
  for (std::size_t i = 0; i < table.size(); ++i) {
    std::string line = heads[i];
    line.resize(width + 2, ' ');
    for (const char c : table[i].help) {
      line += c;
      // A continuation line is indented to the same column as the help text above it.
      if (c == '\n') line += std::string(width + 2, ' ');
    }
    text += line + "\n";
  }
  return text;
}

std::span<const char* const> arguments_Of(int argc, char** argv) {
  // An argc of 0 is possible, and argc - 1 would then wrap to a huge size.
  if (argc < 1 || argv == nullptr) return {};
  return {const_cast<const char* const*>(argv) + 1, static_cast<std::size_t>(argc - 1)};
}

int parse_PlainCommandLine(std::span<const char* const> args, std::string_view synopsis, std::string_view about,
                           std::vector<std::string>& operands) {
  static constexpr OptionForm kPlain[] = {
      {"--version", 'V', "", "print the version"},
      {"--help", 'h', "", "print this text"},
  };
  CommandLine line;
  std::string error;
  if (!parse_CommandLine(args, kPlain, line, error)) {
    say_Usage(error);
    return kExitUsage;
  }
  bool help = false, version = false;
  // Row 0 of kPlain is --version, so the order of that table matters here. Help wins when both are
  // given.
  for (const GivenOption& g : line.options) (g.option == 0 ? version : help) = true;
  if (help) {
    const std::string text = "usage: " + std::string(synopsis) + "\n       " + program_Name() +
                             " --help | --version\n\n" + std::string(about) + "\n" + options_Help(kPlain);
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  if (version) {
    std::printf("%s %s\n", program_Name().c_str(), TES_VERSION);
    return 0;
  }
  // `operands` is written only on this path; after an error, help or version it keeps its old
  // content.
  operands = std::move(line.operands);
  return -1;
}

void set_ProgramName(std::string_view name) { name_Store() = std::string(name); }

const std::string& program_Name() { return name_Store(); }

void say_Error(std::string_view text) {
  const std::string line = program_Name() + ": " + std::string(text) + "\n";
  std::fputs(line.c_str(), stderr);
}

void say_Usage(std::string_view text) { say_Error(std::string(text) + "; try --help"); }

}  // namespace plat
