// The embedded templates against the expected table, and name lookup.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/catalogue.h"

namespace {

struct ExpectedTemplate {
  int type = -1;
  std::string name;
  std::string text;
};

// "\n" line feed, "\t" tab, "\\" one backslash; everything else as written.
std::string unescape(std::string_view quoted) {
  std::string out;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] != '\\' || i + 1 == quoted.size()) {
      out += quoted[i];
      continue;
    }
    const char next = quoted[++i];
    out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
  }
  return out;
}

std::vector<ExpectedTemplate> read_Expected() {
  const auto path = std::filesystem::path(__FILE__).parent_path() / "catalogue_expected.txt";
  std::ifstream in(path);
  std::vector<ExpectedTemplate> rows;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("| ")) continue;
    // | type | name | "text" |
    const std::size_t bar1 = line.find(" | ", 1);
    const std::size_t bar2 = line.find(" | ", bar1 + 3);
    const std::size_t open = line.find('"', bar2);
    const std::size_t close = line.rfind('"');
    ExpectedTemplate row;
    row.type = std::stoi(line.substr(2, bar1 - 2));
    row.name = line.substr(bar1 + 3, bar2 - bar1 - 3);
    row.text = unescape(std::string_view(line).substr(open + 1, close - open - 1));
    rows.push_back(row);
  }
  return rows;
}

TEST(Catalogue, EveryTemplateMatchesTheTableByteForByte) {
  const auto rows = read_Expected();
  ASSERT_EQ(rows.size(), 93u) << "fixture unreadable";
  for (const auto& row : rows) {
    SCOPED_TRACE("type " + std::to_string(row.type));
    ASSERT_GE(row.type, 0);
    ASSERT_LT(row.type, tes::kTypeCount);
    EXPECT_EQ(std::string(tes::template_Text(row.type)), row.text);
    EXPECT_EQ(std::string(tes::type_Name(row.type)), row.name);
    // The text is followed by its terminating zero.
    EXPECT_EQ(tes::template_Text(row.type).data()[row.text.size()], '\0');
  }
}

TEST(Catalogue, RunsAreInAlphabeticalOrder) {
  EXPECT_EQ(tes::type_Name(0), "AutoColor");
  EXPECT_EQ(tes::type_Name(35), "TriggerKey");
  EXPECT_EQ(tes::type_Name(36), "Add");
  EXPECT_EQ(tes::type_Name(73), "Transpose");
  EXPECT_EQ(tes::type_Name(74), "DrawIt");
  EXPECT_EQ(tes::type_Name(92), "ToVRMLScaleInterp");
  EXPECT_EQ(tes::type_Name(-1), "");
  EXPECT_EQ(tes::type_Name(93), "");
}

TEST(Catalogue, TypeOfName) {
  struct Case {
    const char* name;
    int type;
  };
  const Case cases[] = {
      {"Ramp", 24},           // not RampWorld, which also begins with it
      {"RampWorld", 25},
      {"RampWorldX", 25},     // second pass: both cut to RAMPWO
      {"", 0},                // every name begins with the empty name
      {"ramp", 24},           // letters compare upper-cased
      {"Constant   ", 5},     // trailing blanks ignored
      {"ToMidi>>", 84},
      {"ToMidi3>", 88},
      {"ToVRMLOrientInterp", 91},
      {"FractalsX", 8},       // FRACTA
      {"Nothing", -1},
      {"Zebra", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(tes::type_OfName(c.name), c.type) << '"' << c.name << '"';
}

}  // namespace
