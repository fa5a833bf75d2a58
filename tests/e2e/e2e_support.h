// Running the programs as separate processes, and reading what they wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace e2e {

struct Run {
  int exitCode = -1;  // -1 when it did not end normally
  std::string out;
  std::string err;
};

// Runs the program in `folder` with a settings folder of its own (no user
// settings reach it) and Qt offscreen; waits for it. A file size limit
// (bytes, 0 = none) makes every write past it fail.
Run run_Program(const std::vector<std::string>& argv, const std::string& folder,
                const std::vector<std::pair<std::string, std::string>>& env = {}, std::uint64_t fileSizeLimit = 0);

// tesbatch with the arguments, in `folder`.
Run tesbatch(const std::vector<std::string>& args, const std::string& folder, std::uint64_t fileSizeLimit = 0);

// A copy of the named test network (and any files it reads) in `folder`.
void copy_Network(const std::string& name, const std::string& folder);
std::string networks_Dir();

using testsupport::folder_Names;

struct Event {
  std::uint32_t time;
  int channel, note, velocity, value;
  bool operator==(const Event&) const = default;
};
// Events as --events writes them.
std::vector<Event> parse_Events(const std::string& text);

// A whole-number field of the dump ("tempo", ...): the first occurrence.
long dump_Number(const std::string& dump, const std::string& field);

// A Python 3 with the mido module, or empty.
std::string python_WithMido();

}  // namespace e2e
