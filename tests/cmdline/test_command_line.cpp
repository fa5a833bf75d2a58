// The command-line reader every program uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_line.h"

namespace {

// Runs short argument lists through parse_CommandLine against one small option table and compares
// the options, operands or error text that come back. The helper parse() packs the verdict, the
// error and the parsed line into one Parsed, so a test can check success and failure in the same
// way. The last test feeds the same table to options_Help and compares the whole text. Tests also
// refer to a table entry by its position, so reordering the rows breaks them.
constexpr plat::OptionForm kTable[] = {
    {"--out", 'o', "FILE", "where"},
    {"--gain", 'g', "G", "how loud\nsecond line"},
    {"--quiet", 'q', "", "say less"},
    {"--long-only", 0, "", "no short form"},
};

struct Parsed {
  bool ok = false;
  std::string error;
  plat::CommandLine line;
};

Parsed parse(std::vector<const char*> args) {
  Parsed p;
  p.ok = plat::parse_CommandLine(args, kTable, p.line, p.error);
  return p;
}

TEST(CommandLine, ValuesInEveryForm) {
  struct Case {
    std::vector<const char*> args;
    std::string value;
  };
  // The value ends up the same however it is attached. Only the first equals sign separates, so
  // --out=x=y gives x=y, and --out= gives an empty value, not an error. A lone dash and -1 are
  // accepted as values although they begin with a dash.
  const Case cases[] = {
      {{"--out", "a.txt"}, "a.txt"}, {{"--out=a.txt"}, "a.txt"}, {{"-o", "a.txt"}, "a.txt"},
      {{"-oa.txt"}, "a.txt"},        {{"--out", "-"}, "-"},       {{"--gain", "-1"}, "-1"},
      {{"--out="}, ""},              {{"--out=x=y"}, "x=y"},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.args);
    ASSERT_TRUE(p.ok) << c.args[0] << ": " << p.error;
    ASSERT_EQ(p.line.options.size(), 1u) << c.args[0];
    EXPECT_EQ(p.line.options[0].value, c.value) << c.args[0];
    EXPECT_TRUE(p.line.operands.empty());
  }
}

TEST(CommandLine, OperandsKeepTheirOrderAndDoubleDashEndsOptions) {
  // The first -q is an option, but the one after the double dash is an operand, and the double
  // dash itself is dropped.
  const Parsed p = parse({"a.net", "-q", "-", "--", "--out", "-q"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.line.operands, (std::vector<std::string>{"a.net", "-", "--out", "-q"}));
  ASSERT_EQ(p.line.options.size(), 1u);
  // Position of --quiet in kTable, counted from 0.
  EXPECT_EQ(p.line.options[0].option, 2u);
}

TEST(CommandLine, FlagsMayRepeatValueOptionsMayNot) {
  const Parsed flags = parse({"-q", "--quiet", "--long-only", "--long-only"});
  EXPECT_TRUE(flags.ok) << flags.error;
  EXPECT_EQ(flags.line.options.size(), 4u);

  // The repeat is caught across spellings: -ob is the short form with the value b attached, and
  // the message still uses the long name.
  const Parsed twice = parse({"--out", "a", "-ob"});
  EXPECT_FALSE(twice.ok);
  EXPECT_EQ(twice.error, "--out given twice");
}

TEST(CommandLine, ErrorsAreOneLineNamingTheOption) {
  struct Case {
    std::vector<const char*> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--loud"}, "unknown option --loud"},
      {{"--loud=3"}, "unknown option --loud"},
      {{"-x"}, "unknown option -x"},
      {{"-qo", "a"}, "unknown option -qo"},  // flags are not bundled
      {{"--out"}, "--out needs a value"},
      {{"-o"}, "--out needs a value"},
      {{"--out", "--quiet"}, "--out needs a value"},
      {{"--quiet=1"}, "--quiet takes no value"},
      {{"--Out", "a"}, "unknown option --Out"},
      {{"--ou", "a"}, "unknown option --ou"},  // no abbreviations
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.args);
    EXPECT_FALSE(p.ok) << c.args[0];
    EXPECT_EQ(p.error, c.error) << c.args[0];
    EXPECT_EQ(p.error.find('\n'), std::string::npos);
  }
}

TEST(CommandLine, HelpListsEveryOptionAligned) {
  // The texts start at column 19: six characters for the short form, eleven for --long-only and a
  // gap of two. Continuation lines are indented to the same column.
  const std::string help = plat::options_Help(kTable);
  EXPECT_EQ(help,
            "  -o, --out FILE   where\n"
            "  -g, --gain G     how loud\n"
            "                   second line\n"
            "  -q, --quiet      say less\n"
            "      --long-only  no short form\n");
}

}  // namespace
