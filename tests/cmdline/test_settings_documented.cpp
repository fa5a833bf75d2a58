// Every setting and environment variable the programs read is documented
// where users look (README, help page, settings example), and no program
// writes the settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_File;

// Scans the program sources as text and checks the findings against the user documents.
// scan_Sources() walks the src folder and collects setting keys, environment variables and the
// files that call write_ProfileString. One test looks up each key and variable in three documents,
// while the other fails for each file found writing settings. The scan sees only names written as
// string literals in the calls.
struct Read {
  std::set<std::string> keys;  // "Section Key"
  std::set<std::string> variables;
  std::set<std::string> settingsWriters;  // files calling write_ProfileString
};

Read scan_Sources() {
  Read r;
  // Captures the first two neighbouring literals of a profile_ call, so "MIDI", "Output" becomes
  // the key "MIDI Output". Other arguments and line breaks may come before them, but a semicolon
  // ends the search.
  const std::regex key(R"re(profile_\w+\([^;]*?"(\w+)",\s*"(\w+)")re");
  const std::regex variable(R"re((?:getenv|qgetenv|qEnvironmentVariable\w*)\("(\w+)"\))re");
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(fs::path(SOURCE_ROOT) / "src")) {
    const std::string ext = e.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    const std::string text = read_File(e.path().string());
    for (std::sregex_iterator m(text.begin(), text.end(), key), end; m != end; ++m)
      r.keys.insert((*m)[1].str() + " " + (*m)[2].str());
    for (std::sregex_iterator m(text.begin(), text.end(), variable), end; m != end; ++m)
      r.variables.insert((*m)[1].str());
    // These two files are left out because the function's own declaration or definition would
    // match the search too.
    const bool defines = e.path().filename() == "system.cpp" || e.path().filename() == "system.h";
    if (!defines && text.find("write_ProfileString(") != std::string::npos)
      r.settingsWriters.insert(e.path().filename().string());
  }
  return r;
}

struct Document {
  const char* path;
  std::string text;
};

TEST(SettingsDocumented, EveryKeyAndVariableIsInTheReadmeTheHelpPageAndTheExample) {
  const Read read = scan_Sources();
  // Guards against an empty scan: if the patterns stopped matching, the loops below would have
  // nothing to check and would pass.
  for (const char* known : {"Directories Home", "MIDI Output", "MIDI SoundFont", "embedding NetscapeMarkup"})
    ASSERT_TRUE(read.keys.count(known)) << "the scan missed " << known;
  ASSERT_TRUE(read.variables.count("XDG_CONFIG_HOME") && read.variables.count("TES_DATA_DIR"));
  const Document documents[] = {
      {"README.md", read_File(std::string(SOURCE_ROOT) + "/README.md")},
      {"data/help/teshelp.htm", read_File(std::string(SOURCE_ROOT) + "/data/help/teshelp.htm")},
      {"dist/tessar.ini.example", read_File(std::string(SOURCE_ROOT) + "/dist/tessar.ini.example")},
  };
  // Looked up as everywhere, not settings of ours.
  const std::set<std::string> common{"HOME", "XDG_RUNTIME_DIR"};
  for (const Document& d : documents) {
    ASSERT_FALSE(d.text.empty()) << d.path;
    for (const std::string& k : read.keys) {
      // Cuts off the section, so "MIDI SoundFont" is looked up as "SoundFont" anywhere in the
      // text.
      const std::string key = k.substr(k.find(' ') + 1);
      EXPECT_NE(d.text.find(key), std::string::npos) << d.path << " lacks the key " << k;
    }
    for (const std::string& v : read.variables) {
      if (common.count(v)) continue;
      EXPECT_NE(d.text.find(v), std::string::npos) << d.path << " lacks " << v;
    }
  }
}

TEST(SettingsDocumented, NoProgramWritesTheSettingsFile) {
  // Binding the loop to the member keeps the temporary Read alive until the loop ends.
  for (const std::string& file : scan_Sources().settingsWriters) ADD_FAILURE() << file << " writes the settings";
}

}  // namespace
