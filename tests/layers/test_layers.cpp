// The floors of the source tree: a folder includes only folders on lower
// floors, except for the few arrows up that the system's own wiring needs,
// each named in a comment at the top of the file that has it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Room {
  std::string_view name;
  int floor;
};

// As docs/architecture.md draws the house.
constexpr std::array<Room, 12> kRooms{{
    {"platform", 0}, {"gen_file", 1}, {"base", 2}, {"core", 3}, {"engine", 4}, {"midi", 5},
    {"media", 6}, {"persist", 7}, {"widgets", 8}, {"shell", 9}, {"batch", 10}, {"teshelp", 10},
}};

struct Arrow {
  std::string_view from, to;
};

// The arrows up: blocks and creation (core), the journal of edits (core),
// the one dispatch table and the end of a fire (engine).
constexpr std::array<Arrow, 6> kArrowsUp{{
    {"core", "engine"}, {"core", "midi"}, {"core", "persist"},
    {"engine", "midi"}, {"engine", "media"}, {"engine", "persist"},
}};

int floor_Of(std::string_view room) {
  for (const Room& r : kRooms)
    if (r.name == room) return r.floor;
  return -1;
}

bool arrow_Allowed(std::string_view from, std::string_view to) {
  return std::any_of(kArrowsUp.begin(), kArrowsUp.end(), [&](const Arrow& a) { return a.from == from && a.to == to; });
}

std::string read_All(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The comment lines at the top of a file, before its first include.
std::string head_Comment(const std::string& text) {
  const std::size_t end = text.find("#include");
  return text.substr(0, end == std::string::npos ? text.size() : end);
}

struct Include {
  std::string file, header, room;
};

std::vector<Include> includes_Of(const fs::path& file) {
  static const std::regex line(R"(^\s*#\s*include\s+"([a-z_]+)/([^"]+)\")");
  std::vector<Include> found;
  std::ifstream in(file);
  std::string text;
  while (std::getline(in, text)) {
    std::smatch m;
    if (std::regex_search(text, m, line)) found.push_back({file.string(), m[1].str() + "/" + m[2].str(), m[1].str()});
  }
  return found;
}

TEST(Layers, EveryIncludeLooksDownOrIsANamedArrowUp) {
  const fs::path src = fs::path(SOURCE_ROOT) / "src";
  ASSERT_TRUE(fs::is_directory(src));
  std::vector<std::string> faults;
  std::set<std::pair<std::string, std::string>> arrowsSeen;
  for (const auto& dir : fs::directory_iterator(src)) {
    if (!dir.is_directory()) continue;
    const std::string room = dir.path().filename().string();
    const int floor = floor_Of(room);
    if (floor < 0) {
      faults.push_back("src/" + room + " has no floor");
      continue;
    }
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".h" && ext != ".cpp") continue;
      const std::string head = head_Comment(read_All(entry.path()));
      for (const Include& inc : includes_Of(entry.path())) {
        const int to = floor_Of(inc.room);
        if (to < 0 || inc.room == room || to < floor) continue;
        const std::string what = room + "/" + entry.path().filename().string() + " includes " + inc.header;
        if (!arrow_Allowed(room, inc.room)) {
          faults.push_back(what + " (up, not one of the allowed arrows)");
        } else if (head.find("Reaches up") == std::string::npos || head.find(inc.header) == std::string::npos) {
          faults.push_back(what + " (an allowed arrow up, not named at the top of the file)");
        } else {
          arrowsSeen.insert({room, inc.room});
        }
      }
    }
  }
  EXPECT_TRUE(faults.empty()) << [&] {
    std::string all;
    for (const auto& f : faults) all += f + "\n";
    return all;
  }();
  // An allowed arrow nothing uses any more is taken off the list.
  for (const Arrow& a : kArrowsUp)
    EXPECT_TRUE(arrowsSeen.count({std::string(a.from), std::string(a.to)}))
        << a.from << " -> " << a.to << " is allowed but unused";
}

}  // namespace
