// The shipped help pages: a topic for every module type, shown whole.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalogue.h"
#include "platform/gdi.h"
#include "teshelp/teshelp.h"
#include "teshelp_fixture.h"

using namespace teshelp_test;
namespace th = tes::teshelp;

namespace {

// The module types' names, from the catalogue the main program uses.
std::vector<std::string_view> type_Names() {
  std::vector<std::string_view> names;
  // The index in the result equals the type number.
  for (int t = 0; t < tes::kTypeCount; ++t) names.push_back(tes::type_Name(t));
  return names;
}

std::vector<std::string> lines_Of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string help_Path() { return plat::data_Dir() + "/help/tqf4.htm"; }

// A single '>' anywhere makes the whole line markup, even if the rest of it is text.
bool is_Markup(const std::string& line) { return line.find('>') != std::string::npos; }

}  // namespace

// Each key's first line must open a topic (only markup since the last
// "<hr>"), the topic must end at an "<hr>", say something, and fit the
// viewer's topic buffer whole.
TEST(HelpFile, EveryModuleTypeHasATopic) {
  std::string help = testsupport::read_File(help_Path());
  ASSERT_FALSE(help.empty()) << help_Path();
  std::vector<std::string> lines = lines_Of(help);
  // "()" is the key an empty type name would give, so no line may contain it.
  for (const std::string& line : lines) ASSERT_EQ(line.find("()"), std::string::npos) << line;

  ASSERT_EQ(type_Names().size(), 93u);
  for (std::string_view name : type_Names()) {
    // The brackets make the match exact: "(ToMidi)" is not found in "(ToMidiX4)".
    std::string key = "(" + std::string(name) + ")";
    std::size_t at = 0;
    while (at < lines.size() && lines[at].find(key) == std::string::npos) ++at;
    ASSERT_LT(at, lines.size()) << "no topic for " << name;
    for (std::size_t back = at; back-- > 0 && lines[back].find("<hr>") == std::string::npos;)
      EXPECT_TRUE(is_Markup(lines[back])) << name << ": key found inside another topic";

    std::size_t shownBytes = th::headerLength + 1;
    int textLines = 0;
    std::size_t end = at;
    for (; end < lines.size() && lines[end].find("<hr>") == std::string::npos; ++end) {
      if (is_Markup(lines[end])) continue;
      // A shown line ends in a space, a carriage return and a line feed, so 40 characters take 43
      // bytes. Empty lines cost their 3 bytes too, though they don't count as text lines below.
      shownBytes += lines[end].size() + 3;
      if (!lines[end].empty()) ++textLines;
    }
    // end reaches lines.size() only when no "<hr>" follows the key.
    EXPECT_LT(end, lines.size()) << name << ": no <hr> after the topic";
    EXPECT_GE(textLines, 6) << name;
    EXPECT_LT(shownBytes, th::topicBufferSize) << name;
  }
}

TEST(HelpFile, OverviewPageShips) {
  std::string page = testsupport::read_File(plat::data_Dir() + "/help/teshelp.htm");
  ASSERT_FALSE(page.empty());
  EXPECT_NE(page.find("</html>"), std::string::npos);
  // The page links to a topic by type name after the '#'; three names stand as samples for the
  // rest.
  for (std::string_view name : {"Sine", "ToKey", "ToMidiX4"})
    EXPECT_NE(page.find("tqf4.htm#" + std::string(name)), std::string::npos) << name;
}

TEST_F(Viewer, ShippedTopicsShowWhole) {
  std::vector<std::string> lines = lines_Of(testsupport::read_File(help_Path()));
  for (std::string_view name : type_Names()) {
    start(std::string(name));
    std::string text = shown();
    ASSERT_EQ(text.compare(0, header.size(), header), 0) << name;
    // The topic's last text line is there: nothing was cut.
    std::string key = "(" + std::string(name) + ")";
    std::size_t at = 0;
    while (lines[at].find(key) == std::string::npos) ++at;
    std::string last;
    // Each text line overwrites the one before, so last ends as the final non-markup line before
    // the "<hr>", which may be an empty one.
    for (; lines[at].find("<hr>") == std::string::npos; ++at)
      if (!is_Markup(lines[at])) last = lines[at];
    // The 3 is the length of " \r\n": with a last line of 20 characters, the final 23 bytes of the
    // shown text are compared.
    EXPECT_EQ(text.substr(text.size() - last.size() - 3), last + " \r\n") << name;
    // The next name needs a newly started viewer, so the windows and viewer state of this one go
    // first.
    reset();
  }
}

TEST_F(Viewer, ShippedFamilyTopicForToMidi) {
  start("ToMidi");
  std::string text = shown();
  ASSERT_GT(text.size(), header.size());
  // substr takes a length, hence the header size is subtracted from the position of the first line
  // end after the header.
  std::string first = text.substr(header.size(), text.find("\r\n", header.size()) - header.size());
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(first.rfind("(ToMidi) ", 0), 0u) << first;
}

TEST_F(Viewer, RendersATopic) {
  start("Melody");
  // Paints what is still pending, so that the picture and the pixel read below show the finished
  // window.
  plat::update_Window(th::hWndMain);
  std::string path = testsupport::output_Path("teshelp_melody.png");
  ASSERT_TRUE(plat::render_ToPng(th::hWndMain, path));
  EXPECT_FALSE(testsupport::read_File(path).empty());
  // Right of the text control the window shows its own dark blue.
  plat::Rect client = plat::get_ClientRect(th::hWndMain);
  // right and bottom lie one past the last pixel, so subtracting 2 gives a point just inside the
  // corner.
  EXPECT_EQ(plat::window_Pixel(th::hWndMain, client.right - 2, client.bottom - 2), plat::rgb(0, 0, 0x78));
}
