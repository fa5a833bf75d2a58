// The desktop program as a user meets it, on a real X server: start-up,
// keys and focus, the palette, port clicks, fires, save and reload, undo,
// groups and the quit confirmation.
#include <filesystem>

#include "xdisplay/desktop_fixture.h"

namespace xdisplay {
namespace {

namespace fs = std::filesystem;

const std::vector<NetModule> kConstantAndDrawIt = {
    {"Constant", 40, 200, "00100 00000 00000 00000 00000 00000 00000 00000 00000 00000 "},
    {"DrawIt", 300, 220},
};

std::vector<std::string> types_Of(const std::vector<SavedModule>& modules) {
  std::vector<std::string> types;
  for (const SavedModule& m : modules) types.push_back(m.type);
  return types;
}

// How many pixels of a rectangle are not near black.
int lit_Pixels(const Screen& s, int x, int y, int w, int h) {
  int lit = 0;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) lit += s.at(i, j).sum() > 150 ? 1 : 0;
  return lit;
}

TEST_F(Desktop, StartsOnTheStarterNetworkWithoutABox) {
  START("", "Tessarand2\\.0 - tessar\\.net");
  EXPECT_FALSE(app_->has_Window("^Tessarand Error$"));
  const std::vector<Placed> starter = placed_Modules(plat::data_Dir() + "/tessar.net");
  ASSERT_FALSE(starter.empty());
  // The first notes' window is drawn where the reader put it: a white body
  // under its caption, on the dark workspace.
  const Screen s = app_->shot();
  const Placed& first = starter.front();
  EXPECT_GT(s.at(ws_X(first.x0 + 20), ws_Y(first.y1 - 5)).sum(), 600);
  EXPECT_LT(s.at(ws_X(first.x1 + 30), ws_Y(first.y1 + 30)).sum(), 300);
}

TEST_F(Desktop, WithoutAnyNetworkTheReaderSaysSo) {
  testsupport::TempDir emptyHome;
  app_.emplace(*x_, dir_.path(), settings(emptyHome.path()));
  const std::uint64_t box = app_->wait_Window("^Tessarand Error$");
  ASSERT_NE(box, 0u);
  focus(box);
  app_->keys({"Return"});
  mainId_ = app_->wait_Window("^Tessarand$");
  EXPECT_NE(mainId_, 0u);
  EXPECT_TRUE(poll_Until([&] { return !app_->has_Window("^Tessarand Error$"); }));
}

// Letters do nothing, wherever the user clicked before; Space fires; "S"
// saves. Only the palette click makes a module.
TEST_F(Desktop, TypedLettersCreateNothingAndSpaceFires) {
  START(network_Text(kConstantAndDrawIt));
  main_Type("tadr");
  // The palette's scroll bar, then letters again.
  app_->click(main_X(kPaletteW - 6), main_Y(main_.h - 8));
  main_Type("sta");
  // The workspace's scroll bar arrow (bottom left) takes no keys either.
  app_->click(ws_X(6), main_Y(main_.h - 8));
  main_Keys({"space"});
  EXPECT_EQ(app_->wait_Name(mainId_, "firecount 0"), "firecount 0");
  EXPECT_EQ(types_Of(save_AndRead()), (std::vector<std::string>{"Constant", "DrawIt"}));
  EXPECT_EQ(app_->wait_Name(mainId_, "Tessarand - tessar.net"), "Tessarand - tessar.net");
}

// Typing a letter with the pointer over the palette scrolls it to the type
// of that initial; a click on the top line then creates it.
TEST_F(Desktop, TypeAheadThenAClickCreatesThatType) {
  START(network_Text(kConstantAndDrawIt));
  pointer_OverPalette();
  main_Type("j");  // Juggle, the only type of that initial
  click_PaletteTop();
  // The click put the pointer onto the new module: bring it back.
  pointer_OverPalette();
  main_Type("j");  // the same hit twice in a row: back to the first entry
  click_PaletteTop();
  EXPECT_EQ(types_Of(save_AndRead()), (std::vector<std::string>{"Constant", "DrawIt", "Juggle", "AutoColor"}));
}

TEST_F(Desktop, TwoPortClicksConnect) {
  START(network_Text(kConstantAndDrawIt));
  const std::vector<Placed> placed = placed_Modules(net_Path());
  ASSERT_EQ(placed.size(), 2u);
  click_Output(placed[0], 0);
  click_Input(placed[1], 0);
  const std::vector<SavedModule> saved = save_AndRead();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].outputs[0].substr(0, 12), "00001 00256 ");
  EXPECT_EQ(saved[1].inputs.substr(0, 6), "00000 ");
}

// A right click on the workspace fires, and so does Space; the fired data
// shows in the graph.
TEST_F(Desktop, RightClickAndSpaceFire) {
  START(network_Text({{"Noise", 60, 250, "00000 00005 00042 00000 00000 00000 00000 00000 00000 00000 "}}));
  const std::vector<Placed> placed = placed_Modules(net_Path());
  ASSERT_EQ(placed.size(), 1u);
  const Placed& noise = placed[0];
  auto graph_Lit = [&] { return lit_Pixels(app_->shot(), ws_X(noise.x0 + 2), ws_Y(noise.y0 + 3), 70, 36); };
  const int before = graph_Lit();
  app_->click(ws_X(noise.x1 + 150), ws_Y(noise.y1 + 100), 3);
  EXPECT_EQ(app_->wait_Name(mainId_, "firecount 0"), "firecount 0");
  EXPECT_TRUE(poll_Until([&] { return graph_Lit() > before + 20; })) << "the graph shows no data";

  save_AndRead();
  EXPECT_EQ(app_->wait_Name(mainId_, "Tessarand - tessar.net"), "Tessarand - tessar.net");
  main_Keys({"space"});
  EXPECT_EQ(app_->wait_Name(mainId_, "firecount 0"), "firecount 0");
}

// "S" writes the network where it came from; "R" reads it back, as it is
// on disk now.
TEST_F(Desktop, SaveAndReload) {
  START(network_Text(kConstantAndDrawIt));
  pointer_OverPalette();
  main_Type("j");
  click_PaletteTop();
  EXPECT_EQ(types_Of(save_AndRead()), (std::vector<std::string>{"Constant", "DrawIt", "Juggle"}));

  ASSERT_TRUE(testsupport::write_File(net_Path(), network_Text({{"Ramp", 80, 200}})));
  main_Keys({"R"});
  EXPECT_EQ(app_->wait_Name(mainId_, "Tessarand2.0 - tessar.net"), "Tessarand2.0 - tessar.net");
  EXPECT_EQ(types_Of(save_AndRead()), std::vector<std::string>{"Ramp"});
}

TEST_F(Desktop, AltUUndoesTheLastCreation) {
  START(network_Text(kConstantAndDrawIt));
  pointer_OverPalette();
  main_Type("j");
  click_PaletteTop();
  EXPECT_EQ(save_AndRead().size(), 3u);
  main_Keys({"alt+u"});
  EXPECT_EQ(types_Of(save_AndRead()), (std::vector<std::string>{"Constant", "DrawIt"}));
}

// Two modules selected (a caption click, then one with Control held) and
// "G": the group dialog writes them to group000.grp and an Invert takes
// their place.
TEST_F(Desktop, GroupReplacesTheSelection) {
  START(network_Text(kConstantAndDrawIt));
  const std::vector<Placed> placed = placed_Modules(net_Path());
  ASSERT_EQ(placed.size(), 2u);
  click_Caption(placed[0]);
  focus(mainId_);
  x_->run({"xdotool", "keydown", "ctrl"});
  click_Caption(placed[1]);
  x_->run({"xdotool", "keyup", "ctrl"});
  main_Keys({"G"});
  const std::uint64_t dialog = app_->wait_Window("^Create Group$");
  ASSERT_NE(dialog, 0u);
  focus(dialog);
  app_->keys({"Return"});
  const std::uint64_t told = app_->wait_Window("^Tessarand Message$");
  ASSERT_NE(told, 0u);
  focus(told);
  app_->keys({"Return"});
  EXPECT_TRUE(poll_Until([&] { return !app_->has_Window("^Tessarand Message$"); }));

  EXPECT_EQ(types_Of(read_Saved(dir_.file("group000.grp"))), (std::vector<std::string>{"Constant", "DrawIt"}));
  EXPECT_EQ(types_Of(save_AndRead()), std::vector<std::string>{"Invert"});
}

// The quit icon asks first: No keeps the program, Yes ends it.
TEST_F(Desktop, QuitAsksFirst) {
  START(network_Text(kConstantAndDrawIt));
  click_Icon(7);
  std::uint64_t box = app_->wait_Window("^Are you sure\\?\\?\\?$");
  ASSERT_NE(box, 0u);
  focus(box);
  app_->keys({"Escape"});
  EXPECT_TRUE(poll_Until([&] { return !app_->has_Window("^Are you sure\\?\\?\\?$"); }));
  EXPECT_TRUE(app_->running());

  click_Icon(7);
  box = app_->wait_Window("^Are you sure\\?\\?\\?$");
  ASSERT_NE(box, 0u);
  focus(box);
  app_->keys({"Return"});
  EXPECT_EQ(app_->wait_Exit(), 0) << app_->errors();
}

// Help without a selection and without a browser says where the page is.
TEST_F(Desktop, HelpWithoutABrowserSaysWhereThePageIs) {
  START(network_Text(kConstantAndDrawIt));
  click_Icon(0);
  const std::uint64_t box = app_->wait_Window("^Tessarand Message$");
  ASSERT_NE(box, 0u);
  focus(box);
  app_->keys({"Return"});
  EXPECT_TRUE(poll_Until([&] { return !app_->has_Window("^Tessarand Message$"); }));
  EXPECT_TRUE(app_->running());
}

}  // namespace
}  // namespace xdisplay
