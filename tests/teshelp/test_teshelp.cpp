/*
 * Runs the help viewer on command lines that name either a text file or a help topic, then checks
 * what its text control holds. A test first writes its files into the temporary directories, then
 * calls start, and only then reads shown and the viewer's globals such as numLines and yOff. On
 * success the control holds header plus the converted text; on failure it keeps the command line.
 * Because the globals outlive a start, a test that wants a fresh viewer for a second case calls
 * reset in between.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/memory.h"
#include "teshelp/teshelp.h"
#include "teshelp_fixture.h"

using namespace teshelp_test;
namespace th = tes::teshelp;

namespace {

// The order matters: "ToMidi>>" stands before "ToMidi", so a lookup that compared only the
// beginning of a key would return the wrong topic. The line after the last "<hr>" belongs to no
// key.
const char* const helpFixture =
    "<html><body>\n"
    "<pre>\n"
    "(Add) adds two streams\n"
    "sum of both\n"
    "</pre>\n"
    "<hr>\n"
    "(ToMidi>>) the full sink\n"
    "plays notes\n"
    "<hr>\n"
    "(ToMidi) the family\n"
    "a|b||c\n"
    "<b>hidden</b>\n"
    "tab\there\n"
    "last line\n"
    "<hr>\n"
    "after the end\n";

}  // namespace

TEST_F(Viewer, FileCommandLineShowsTheWholeFile) {
  put_File("mididump.txt", "MIDI DUMP...\n[0001] Chan[01] Note On\n");
  start("mididump.txt");
  // A line feed becomes a blank, a carriage return and a line feed, so each stored line grows by
  // two bytes.
  EXPECT_EQ(shown(), header + "MIDI DUMP... \r\n[0001] Chan[01] Note On \r\n");
  // numLines is the number of lines read plus a fixed 3, here 2 + 3.
  EXPECT_EQ(th::numLines, 2 + 3);
  EXPECT_EQ(plat::get_WindowText(th::hWndMain), "TesHelp: mididump.txt");
  EXPECT_TRUE(plat::shown_Dialogs().empty());
}

TEST_F(Viewer, FileControlBytesAndLastLineWithoutLineFeed) {
  put_File("dump.txt", "a\tb\r\nlast");
  start("dump.txt");
  // The tab and the carriage return each become a blank, and the line feed adds its own, hence two
  // blanks after "b". The last line has no line feed, so it gets the line end without a blank, yet
  // it still counts.
  EXPECT_EQ(shown(), header + "a b  \r\nlast\r\n");
  EXPECT_EQ(th::numLines, 2 + 3);
}

TEST_F(Viewer, LargeFileIsCutAtALineBoundary) {
  // 200 lines of 99 letters and a line feed: 20000 bytes. The buffer holds
  // the 8192-byte limit plus 1024.
  std::string line(99, 'x');
  std::string file;
  for (int i = 0; i < 200; ++i) file += line + "\n";
  ASSERT_EQ(file.size(), 20000u);
  put_File("big.txt", file);
  start("big.txt");

  std::string text = shown();
  EXPECT_LT(text.size(), 9216u);
  // A shown line takes 99 + 3 = 102 bytes, so ending within 110 bytes of the limit means that
  // hardly more than one further line could have fitted.
  EXPECT_GT(text.size(), 9216u - 110);
  ASSERT_EQ(text.compare(0, header.size(), header), 0);
  std::string body = text.substr(header.size());
  const std::string shownLine = line + " \r\n";
  ASSERT_EQ(body.size() % shownLine.size(), 0u) << "a line was cut";
  for (std::size_t at = 0; at < body.size(); at += shownLine.size())
    ASSERT_EQ(body.compare(at, shownLine.size(), shownLine), 0);
  // Only the lines that were kept count here, not all 200 in the file.
  EXPECT_EQ(th::numLines, static_cast<int>(body.size() / shownLine.size()) + 3);
}

TEST_F(Viewer, UnreadableFileOrNoMemoryLeavesTheCommandLine) {
  start("missing.txt");
  EXPECT_EQ(shown(), "missing.txt");
  EXPECT_TRUE(plat::shown_Dialogs().empty());
  reset();

  put_File("dump.txt", "data\n");
  // Set after the file is written and right before start, so that the failure falls into the
  // viewer's own loading.
  plat::mem_FailNext(1);
  start("dump.txt");
  EXPECT_EQ(shown(), "dump.txt");
  EXPECT_TRUE(plat::is_Window(th::hWndMain));
}

TEST_F(Viewer, OverlongCommandLineIsNeverUsedCut) {
  // A file whose path is exactly what the command line buffer keeps of a
  // longer command line.
  std::string dir;
  while (dir.size() < 800) dir += std::string(190, 'd') + "/";
  std::filesystem::create_directories(cwd_.path() + "/" + dir);
  // Fills the buffer to its last usable character, leaving one for the terminator. The directory
  // part is 5 x 191 = 955 characters, split into names of 190 because file systems limit the
  // length of a single name.
  const std::string kept = dir + std::string(sizeof th::modFname - 1 - dir.size() - 4, 'f') + ".txt";
  ASSERT_EQ(kept.size(), sizeof th::modFname - 1);
  put_File(kept, "not this file\n");
  // The cut command line names an existing file. If the viewer opened it, "not this file" would
  // appear instead of the name.
  start(kept + "-and-more");
  EXPECT_EQ(shown(), kept);
}

TEST_F(Viewer, TopicIsFoundByItsParenthesisedKey) {
  use_HelpFile(helpFixture);
  start("ToMidi");
  // "|" shows as a blank, the markup line is left out, the tab is a blank,
  // and the topic ends before "<hr>".
  EXPECT_EQ(shown(), header +
                         "(ToMidi) the family \r\n"
                         "a b  c \r\n"
                         "tab here \r\n"
                         "last line \r\n");
  // Every line read after the key line counts, shown or not.
  EXPECT_EQ(th::numLines, 4 + 3);
  EXPECT_EQ(plat::get_WindowText(th::hWndMain), "TesHelp: ToMidi");
}

TEST_F(Viewer, TopicWhoseKeyHoldsMarkupShowsItsText) {
  use_HelpFile(helpFixture);
  start("ToMidi>>");
  // The key line itself contains ">" and is left out like other markup, so only the line below it
  // is shown.
  EXPECT_EQ(shown(), header + "plays notes \r\n");
}

TEST_F(Viewer, EmptyCommandLineKeepsZeroUnlessAnEmptyKeyExists) {
  use_HelpFile(helpFixture);
  start("");
  // No topic in the fixture has the key "()", so the lookup fails and "0" stays in the control.
  EXPECT_EQ(shown(), "0");
  EXPECT_EQ(plat::get_WindowText(th::hWndMain), "TesHelp: ");
  reset();

  use_HelpFile("() nameless\n<hr>\n");
  start("");
  EXPECT_EQ(shown(), header + "() nameless \r\n");
}

TEST_F(Viewer, UnknownTopicLeavesTheCommandLine) {
  use_HelpFile(helpFixture);
  start("Nothing");
  EXPECT_EQ(shown(), "Nothing");
  // With no topic read, only the fixed 3 remains.
  EXPECT_EQ(th::numLines, 3);
  EXPECT_TRUE(plat::shown_Dialogs().empty());
}

TEST_F(Viewer, HelpFileIsLookedForInTheCurrentDirectoryToo) {
  use_Home(home_.path());  // a home without a help folder
  std::filesystem::create_directories(cwd_.path() + "/help");
  put_File("help/tqf4.htm", helpFixture);
  start("Add");
  EXPECT_EQ(shown(), header + "(Add) adds two streams \r\nsum of both \r\n");
  // The directory where the help file was found becomes the viewer's home directory.
  EXPECT_EQ(std::string(th::viewerHomeDir.data()), std::filesystem::current_path().string());
}

TEST_F(Viewer, MissingHelpFileIsReported) {
  use_Home(home_.path());
  start("Add");
  ASSERT_EQ(plat::shown_Dialogs().size(), 1u);
  EXPECT_EQ(plat::shown_Dialogs()[0].text, "Cannot find helpfile!");
  EXPECT_EQ(plat::shown_Dialogs()[0].caption, "Tessarand Error");
  EXPECT_EQ(shown(), "Add");
  EXPECT_TRUE(plat::is_Window(th::hWndMain));
}

TEST_F(Viewer, LongTopicIsCutAtALineBoundary) {
  std::string help = "(Long)\n";
  const std::string line(59, 'y');
  for (int i = 0; i < 100; ++i) help += line + "\n";
  help += "<hr>\n";
  use_HelpFile(help);
  start("Long");
  std::string text = shown();
  EXPECT_LT(text.size(), th::topicBufferSize);
  // A shown line takes 59 + 3 = 62 bytes, so less than 70 bytes of free space shows that the cut
  // came no earlier than needed.
  EXPECT_GT(text.size(), th::topicBufferSize - 70);
  EXPECT_EQ(text.substr(text.size() - line.size() - 3), line + " \r\n");
}

TEST_F(Viewer, SpaceScrollsDownThenBackUp) {
  put_File("two.txt", "one\ntwo\n");
  start("two.txt");
  ASSERT_EQ(th::numLines, 5);
  // Down in steps of 5 until the offset passes 5 x 14, then up until it is
  // below 0, then down again.
  struct Step {
    int presses;
    int offset;
  } steps[] = {{1, 5}, {14, 75}, {1, 70}, {14, 0}, {1, -5}, {1, 0}, {1, 5}};
  // The steps build on each other: offset and direction carry over from press to press. Each turn
  // comes one step past its limit, at 75 and at -5.
  for (const Step& s : steps) {
    for (int i = 0; i < s.presses; ++i) press(" ");
    EXPECT_EQ(th::yOff, s.offset);
    plat::Rect r = plat::window_RectInParent(th::Hed);
    EXPECT_EQ(r.top, -s.offset);
    EXPECT_EQ(r.left, 5);
  }
}

TEST_F(Viewer, TextControlFollowsTheWindowSize) {
  put_File("two.txt", "one\ntwo\n");
  start("two.txt");
  plat::Rect client = plat::get_ClientRect(th::hWndMain);
  plat::Rect hed = plat::window_RectInParent(th::Hed);
  // The control keeps a margin of 5 on both sides, which is also its left position while
  // scrolling.
  EXPECT_EQ(hed.width(), client.width() - 10);
  EXPECT_EQ(hed.height(), 5 * 17);
}

TEST_F(Viewer, QClosesTheWindow) {
  for (const char* key : {"q", "Q"}) {
    put_File("two.txt", "one\ntwo\n");
    start("two.txt");
    // Copied before the key press, because the check needs the handle of the window that has just
    // been closed.
    plat::Hwnd h = th::hWndMain;
    press(key);
    EXPECT_FALSE(plat::is_Window(h)) << key;
    EXPECT_TRUE(plat::quit_Posted()) << key;
    reset();
  }
}

TEST_F(Viewer, SecondViewerSharesTheClass) {
  put_File("two.txt", "one\ntwo\n");
  start("two.txt");
  // Started without a reset, so the first window and its class still exist when the second viewer
  // comes up.
  start("two.txt");
  EXPECT_EQ(plat::top_Windows().size(), 2u);
  EXPECT_EQ(std::string(th::className.data()), "teshelp");
}
