// Start-up, layout, painting and shutdown of the main window.
#include <filesystem>

#include "main_fixture.h"
#include "media/sound_cues.h"
#include "platform/gdi.h"

namespace shelltest {
namespace {

TEST_F(MainWindow, StartUpBuildsPaletteIconsAndGreets) {
  tes::set_CommandLine("");
  ASSERT_NE(tes::create_MainWindow(), 0);
  plat::pump_Messages();

  ASSERT_EQ(plat::list_Count(tes::hWndPalette), 93);
  EXPECT_EQ(plat::list_Text(tes::hWndPalette, 0), "AutoColor");
  EXPECT_EQ(plat::list_Text(tes::hWndPalette, 92), "ToVRMLScaleInterp");
  EXPECT_EQ(plat::get_ControlId(tes::hWndPalette), tes::kPaletteId);

  ASSERT_FALSE(cues.empty());
  EXPECT_EQ(cues.front(), "teshello.wav");
  EXPECT_EQ(tes::hWndPromo, 0);
  EXPECT_EQ(tes::shellBitmaps.promo, 0);
  EXPECT_NE(tes::shellBitmaps.logo, 0);
  EXPECT_NE(tes::shellBitmaps.midi, 0);

  // Seven icons, slot 5 empty, each with its face and command.
  for (int slot = 0; slot < tes::kIconSlots; ++slot) {
    if (slot == 5) {
      EXPECT_EQ(tes::iconWnd[slot], 0);
      continue;
    }
    ASSERT_NE(tes::iconWnd[slot], 0) << slot;
    EXPECT_NE(tes::shellBitmaps.faces[slot], 0) << slot;
    EXPECT_EQ(static_cast<plat::Handle>(plat::get_WindowWord(tes::iconWnd[slot], 0)), tes::shellBitmaps.faces[slot]);
    EXPECT_EQ(plat::get_WindowWord(tes::iconWnd[slot], 4), 101 + slot);
  }

  // The outer size 450 x 300 gives the client area of the old frame.
  EXPECT_EQ(tes::clientW, 442);
  EXPECT_EQ(tes::clientH, 273);
  // No tessar.net here: the reader says so and the title stays.
  EXPECT_EQ(boxes_With("bad network read\n tessar.net"), 1);
  EXPECT_EQ(plat::get_WindowText(tes::hWndMain), "Tessarand");
  EXPECT_EQ(tes::undo_Last(), -1);
}

TEST_F(MainWindow, CommandLineNamesTheStartNetwork) {
  write_Network("tessar.net");
  const std::string other = write_Network("other.net");
  struct Case {
    std::string line;
    std::string loaded;
  };
  for (const Case& c : {Case{"", "tessar.net"}, Case{"   ", "tessar.net"}, Case{other, other}}) {
    SCOPED_TRACE("command line '" + c.line + "'");
    start(c.line);
    EXPECT_EQ(std::string(tes::netName.data()), c.loaded);
    EXPECT_EQ(plat::get_WindowText(tes::hWndMain), "Tessarand2.0 - " + c.loaded);
    EXPECT_EQ(module_Count(), 2);
    EXPECT_FALSE(tes::netModified);
    // Loading the start-up network leaves nothing to undo.
    EXPECT_EQ(tes::undo_Last(), -1);
    plat::send_Message(tes::hWndMain, plat::msg::Close, 0, 0);
    reset();
  }
}

// Without a network named or in the current folder, the home folder's
// starter network opens, standing for the current folder's tessar.net (the
// shipped one stays as it is); a named network that is missing still says so.
TEST_F(MainWindow, StartsWithTheHomeFoldersNetworkWhenNoneIsHere) {
  write_Settings("", plat::data_Dir());
  const std::string starter = plat::data_Dir() + "/tessar.net";
  const std::uintmax_t starterSize = std::filesystem::file_size(starter);
  start();
  EXPECT_TRUE(plat::shown_Dialogs().empty());
  EXPECT_EQ(std::string(tes::netName.data()), "tessar.net");
  EXPECT_EQ(plat::get_WindowText(tes::hWndMain), "Tessarand2.0 - tessar.net");
  EXPECT_GT(module_Count(), 2);
  EXPECT_EQ(tes::module(0).t, 3);  // the notes on what to do come first
  EXPECT_EQ(tes::undo_Last(), -1);
  plat::send_Message(tes::hWndMain, plat::msg::Char, 'S', 0);
  plat::pump_Messages();
  EXPECT_TRUE(std::filesystem::is_regular_file("tessar.net"));
  EXPECT_EQ(std::filesystem::file_size(starter), starterSize);
  std::filesystem::remove("tessar.net");
  plat::send_Message(tes::hWndMain, plat::msg::Close, 0, 0);
  reset();

  // The current folder's own network comes first.
  write_Network("tessar.net");
  start();
  EXPECT_EQ(std::string(tes::netName.data()), "tessar.net");
  EXPECT_EQ(module_Count(), 2);
  plat::send_Message(tes::hWndMain, plat::msg::Close, 0, 0);
  reset();

  // A network the user named is never replaced by another.
  tes::set_CommandLine("missing.net");
  ASSERT_NE(tes::create_MainWindow(), 0);
  plat::pump_Messages();
  EXPECT_EQ(boxes_With("bad network read\n missing.net"), 1);
  EXPECT_EQ(module_Count(), 0);
}

TEST_F(MainWindow, BrowserEntryFollowsTheCommaRule) {
  struct Case {
    std::string markup;
    std::string browser;
  };
  const Case cases[] = {
      {"Netscape Markup,Web page,/usr/bin/firefox,-remote", "/usr/bin/firefox"},
      {"HTML,Web page,/opt/web/browse", "/opt/web/browse"},
      {"Web page,/usr/bin/firefox", ""},
      {"\xc3\xa9t\xc3\xa9,a,/usr/bin/firefox", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup);
    write_Settings("[embedding]\nNetscapeMarkup=" + c.markup + "\n");
    start();
    EXPECT_EQ(std::string(tes::browserPath.data()), c.browser);

    // Help without a selection opens the help page in that browser, or
    // without one says where the page is.
    plat::clear_ShownDialogs();
    command(tes::cmd::Help);
    const std::string page = std::filesystem::absolute(home_.file("help/teshelp.htm")).generic_string();
    if (c.browser.empty()) {
      EXPECT_TRUE(starts.empty());
      const auto& shown = plat::shown_Dialogs();
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_NE(shown[0].text.find("file://" + page + "\n"), std::string::npos) << shown[0].text;
    } else {
      ASSERT_EQ(starts.size(), 1u);
      EXPECT_EQ(starts[0].program, c.browser);
      EXPECT_EQ(starts[0].args, std::vector<std::string>{"file://" + page});
      EXPECT_TRUE(plat::shown_Dialogs().empty());
    }
    plat::send_Message(tes::hWndMain, plat::msg::Close, 0, 0);
    reset();
  }
}

TEST_F(MainWindow, HelpPageAddressIsEscaped) {
  const std::string home = cwd_.file("my help#1");
  ASSERT_TRUE(testsupport::write_File(config_.file("tessar.ini"),
                                      "[MIDI]\nOutput=offline\n[Directories]\nHome=" + home +
                                          "\n[embedding]\nNetscapeMarkup=a,b,/usr/bin/browser\n"));
  start();
  command(tes::cmd::Help);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].args, std::vector<std::string>{"file://" + cwd_.file("my%20help%231/help/teshelp.htm")});
}

TEST_F(MainWindow, LayoutFollowsTheClientSize) {
  start();
  // Below 294 pixels of height the upper icons go above the top edge.
  plat::move_Window(tes::hWndMain, 0, 0, 408, 227, true);
  ASSERT_EQ(tes::clientW, 400);
  ASSERT_EQ(tes::clientH, 200);
  const int expectedTop[] = {-94, -52, -10, 32, 74, 0, 116, 158};
  for (int slot = 0; slot < tes::kIconSlots; ++slot) {
    if (slot == 5) continue;
    const plat::Rect r = plat::window_RectInParent(tes::iconWnd[slot]);
    EXPECT_EQ(r, (plat::Rect{356, expectedTop[slot], 397, expectedTop[slot] + 41})) << slot;
  }
  EXPECT_EQ(plat::window_RectInParent(tes::hWndPalette), (plat::Rect{0, 20, 120, 203}));
  EXPECT_EQ(plat::window_RectInParent(tes::hWndDog), (plat::Rect{120, 0, 355, 200}));
  EXPECT_EQ(tes::logoRect, (plat::Rect{360, 0, 400, 40}));
}

TEST_F(MainWindow, ShutdownRunsOnce) {
  start();
  // Command 17 shuts down at once and leaves the window.
  plat::send_Message(tes::hWndMain, plat::msg::Command, tes::kQuitNowId, 0);
  EXPECT_TRUE(tes::shutDone);
  EXPECT_EQ(tes::moduleStore, nullptr);
  EXPECT_EQ(tes::shellBitmaps.logo, 0);
  EXPECT_TRUE(plat::quit_Posted());
  EXPECT_EQ(tes::fireState.stopFlag, 1);

  // Closing afterwards (close, then the destroy it leads to) runs nothing
  // again.
  tes::fireState.stopFlag = 0;
  plat::send_Message(tes::hWndMain, plat::msg::Close, 0, 0);
  EXPECT_FALSE(plat::is_Window(tes::hWndMain));
  EXPECT_EQ(tes::fireState.stopFlag, 0);
}

TEST_F(MainWindow, CloseShutsDownAndQuits) {
  write_Network("tessar.net");
  start();
  plat::post_Message(tes::hWndMain, plat::msg::Close, 0, 0);
  plat::Message m;
  while (plat::peek_Message(m, 0, 0, 0, true) && m.msg != plat::msg::Quit) plat::dispatch_Message(m);
  EXPECT_EQ(m.msg, plat::msg::Quit);
  EXPECT_EQ(m.wParam, 0);
  EXPECT_TRUE(tes::shutDone);
  EXPECT_FALSE(plat::is_Window(tes::hWndMain));
  EXPECT_FALSE(tes::midiState.midiOpen);
}

std::uint64_t logo_Sum() {
  std::uint64_t sum = 0;
  for (int y = 0; y < tes::kLogoSide; ++y)
    for (int x = tes::clientW - tes::kLogoSide; x < tes::clientW; ++x)
      sum = sum * 31 + plat::window_Pixel(tes::hWndMain, x, y);
  return sum;
}

TEST_F(MainWindow, LogoShowsOneFrameOfTheStrip) {
  start();
  plat::invalidate_Rect(tes::hWndMain, nullptr, true);
  plat::update_Window(tes::hWndMain);
  const std::uint64_t frame0 = logo_Sum();
  // Only the logo square is drawn on the black background.
  EXPECT_NE(plat::window_Pixel(tes::hWndMain, tes::clientW - 20, 20), plat::rgb(0, 0, 0));
  EXPECT_EQ(plat::window_Pixel(tes::hWndMain, tes::clientW - 20, 41), plat::rgb(0, 0, 0));
  EXPECT_EQ(plat::window_Pixel(tes::hWndMain, tes::clientW - 41, 20), plat::rgb(0, 0, 0));

  tick();
  ASSERT_EQ(tes::logoFrame, 7);
  plat::update_Window(tes::hWndMain);
  const std::uint64_t frame7 = logo_Sum();
  EXPECT_NE(frame7, frame0);

  // While a playback runs the MIDI strip shows.
  tes::playing = 1;
  tes::repaint_Logo();
  EXPECT_NE(logo_Sum(), frame7);
  tes::playing = 0;
  tes::repaint_Logo();
  EXPECT_EQ(logo_Sum(), frame7);
}

TEST_F(MainWindow, EveryCueShips) {
  for (std::string_view cue : {tes::cueHello, tes::cueCreate, tes::cueHelp, tes::cueDuplicate, tes::cueDelete,
                               tes::cueRefused}) {
    const std::string path = plat::data_Dir() + "/sounds/" + std::string(cue);
    const std::string bytes = testsupport::read_File(path);
    ASSERT_GT(bytes.size(), 44u) << path;
    EXPECT_EQ(bytes.substr(0, 4), "RIFF") << path;
    EXPECT_EQ(bytes.substr(8, 4), "WAVE") << path;
  }
  // Cues come from the home folder's sound folder once the shell is up.
  start();
  EXPECT_EQ(tes::cue_Path("tesuhuh.wav"), std::string(tes::homeDir.data()) + "/sounds/tesuhuh.wav");
}

TEST_F(MainWindow, RendersASmallNetwork) {
  write_Network("tessar.net");
  start();
  key(plat::vk::Space, " ");
  plat::invalidate_Rect(tes::hWndMain, nullptr, true);
  plat::pump_Messages();
  const std::string png = testsupport::output_Path("shell_main_window.png");
  ASSERT_TRUE(plat::render_ToPng(tes::hWndMain, png));
  EXPECT_GT(testsupport::read_File(png).size(), 1000u);
}

}  // namespace
}  // namespace shelltest
