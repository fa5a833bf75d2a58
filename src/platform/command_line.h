// One command-line style for every program: long options "--name VALUE" or
// "--name=VALUE", short ones "-x VALUE" or "-xVALUE", "--" ending the
// options, and one-line errors with the program's name in front.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// One option. An empty valueName makes it a flag; a flag may be repeated,
// an option with a value may be given once.
struct OptionForm {
  std::string_view longName;   // "--fires"
  char shortName = 0;          // 'h' for -h; 0: none
  std::string_view valueName;  // "N" in "--fires N"
  std::string_view help;       // one line; "\n" starts a continuation line
};

struct GivenOption {
  std::size_t option;  // index into the table
  std::string value;   // empty for a flag
};

struct CommandLine {
  std::vector<GivenOption> options;  // in the order given
  std::vector<std::string> operands;
};

// Reads the arguments after the program name. False, with the reason in
// `error` (one line without the program's name), for an unknown option, a
// missing value or a value option given twice.
bool parse_CommandLine(std::span<const char* const> args, std::span<const OptionForm> table, CommandLine& out,
                       std::string& error);

// The table as the option part of a help text: one option a line, help
// texts aligned.
std::string options_Help(std::span<const OptionForm> table);

// The arguments after the program name.
std::span<const char* const> arguments_Of(int argc, char** argv);

// The name every message of this program starts with ("tesbatch").
void set_ProgramName(std::string_view name);
const std::string& program_Name();
// "NAME: TEXT" as one line on standard error.
void say_Error(std::string_view text);
// "NAME: TEXT; try --help" on standard error, for a bad command line.
void say_Usage(std::string_view text);

// The exit status for a bad command line.
constexpr int kExitUsage = 2;

// The command line of a program whose only options are -h/--help and
// -V/--version: prints the help (`synopsis` and `about` around the option
// list), the version or the one-line error. -1 when the program goes on with
// `operands`, else the exit status.
int parse_PlainCommandLine(std::span<const char* const> args, std::string_view synopsis, std::string_view about,
                           std::vector<std::string>& operands);

}  // namespace plat
