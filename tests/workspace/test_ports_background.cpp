// Port buttons reaching the connection logic, the workspace's own clicks,
// the background gradient, and a module made from a dropped MIDI file.
#include "engine/random.h"
#include "widgets/value_exchange.h"
#include "workspace_fixture.h"

namespace {

using namespace wstest;

class WorkspaceWindow : public WorkspaceTest {
 protected:
  // Presses and releases inside the port button, then pumps so that the message the button posts
  // or sends has reached the workspace before the caller checks anything.
  static void click_Port(int slot, int entry) {
    const plat::Hwnd icon = rec(slot).wids[entry];
    plat::sim_MouseDown(icon, 7, 7);
    plat::sim_MouseUp(icon, 7, 7);
    pump();
  }
  // opW and ipW are the wids indexes of the first output and first input button; further ports
  // follow one entry apart.
  static void click_Output(int slot, int port) { click_Port(slot, rec(slot).opW + port); }
  static void click_Input(int slot, int port) { click_Port(slot, rec(slot).ipW + port); }
  // Invalidating with a null rectangle covers the whole client area, and update_Window paints at
  // once, so pixel() can be read right after.
  static void repaint() {
    plat::invalidate_Rect(tes::hWndDog, nullptr, true);
    plat::update_Window(tes::hWndDog);
  }
  static plat::Color pixel(int x, int y) { return plat::window_Pixel(tes::hWndDog, x, y); }
};

TEST_F(WorkspaceWindow, PortClicksConnectAndDisconnect) {
  const int a = make(100, 300, TypeConstant);
  const int b = make(350, 300, TypeConstant);
  // Cleared so that the pending status checked below can only come from the new connection.
  rec(b).status = tes::StatusIdle;
  click_Output(a, 0);
  // State 2 means an output was clicked and waits for an input; state 1 is the reverse, and 0
  // means nothing is waiting.
  EXPECT_EQ(tes::pendingConnection.state, 2);
  click_Input(b, 0);
  EXPECT_EQ(tes::pendingConnection.state, 0);
  EXPECT_EQ(rec(b).ipP[0], tes::make_Link(a, 0));
  // Element 0 of an output's row is the number of links and the links follow from element 1,
  // whereas an input holds a single link.
  EXPECT_EQ(rec(a).opP[0][0], 1);
  EXPECT_EQ(rec(a).opP[0][1], tes::make_Link(b, 0));
  EXPECT_EQ(rec(b).status, tes::StatusPending);
  EXPECT_EQ(plat::get_Focus(), tes::hWndMain);

  // A connected input clicked with nothing pending comes loose; clicked
  // again it starts a connection, and another input is then not passed on.
  click_Input(b, 0);
  EXPECT_EQ(rec(b).ipP[0], tes::kNoLink);
  click_Input(b, 0);
  ASSERT_EQ(tes::pendingConnection.state, 1);
  click_Input(a, 0);
  EXPECT_EQ(tes::pendingConnection.state, 1);
  EXPECT_EQ(tes::pendingConnection.inSlot, b);
  click_Output(a, 0);
  EXPECT_EQ(rec(b).ipP[0], tes::make_Link(a, 0));

  // A press on the background drops a pending connection.
  click_Output(b, 0);
  ASSERT_EQ(tes::pendingConnection.state, 2);
  plat::sim_MouseDown(tes::hWndDog, 650, 40);
  plat::sim_MouseUp(tes::hWndDog, 650, 40);
  pump();
  EXPECT_EQ(tes::pendingConnection.state, 0);

  // Port codes that name no port or no module change nothing.
  plat::send_Message(tes::hWndDog, plat::msg::Command, tes::kPortCommandId, plat::make_LParam(a, 0));
  // The low word carries the slot and the high word the port code. No module was made in slot 300
  // or 200, so both must be turned away before a record is used.
  plat::send_Message(tes::hWndDog, plat::msg::Command, tes::kPortCommandId, plat::make_LParam(300, -1));
  plat::send_Message(tes::hWndDog, plat::msg::Command, tes::kPortCommandId, plat::make_LParam(200, 1));
  EXPECT_EQ(tes::pendingConnection.state, 0);
}

TEST_F(WorkspaceWindow, RightClickAsksTheMainWindowToFire) {
  plat::sim_MouseDown(tes::hWndDog, 300, 300, plat::Button::Right);
  plat::sim_MouseUp(tes::hWndDog, 300, 300, plat::Button::Right);
  pump();
  // Press and release together must produce exactly one command.
  ASSERT_EQ(mainCommands.size(), 1u);
  EXPECT_EQ(mainCommands[0], (Command{1111, 107, 107}));
}

TEST_F(WorkspaceWindow, BackgroundIsAGradientOf32BandsToTheEndColours) {
  tes::autoColor = 0;
  repaint();
  EXPECT_EQ(pixel(5, 600), plat::rgb(0, 0, 0));  // no colours drawn yet: black
  tes::bgColor = {256, 128, 64};
  repaint();
  // Area height 1020: bands of 32.875 pixels, band i = i / 32 of the ends.
  for (int i : {0, 1, 10, 20}) {
    // Samples near the middle of a band, away from rounding at its edges: band 10 starts at
    // 328.75, so y is 344 and the colour is (80, 40, 20).
    const int y = static_cast<int>(i * 32.875) + 16;
    EXPECT_EQ(pixel(5, y), plat::rgb(i * 256 / 32 % 256, i * 128 / 32, i * 64 / 32)) << "band " << i;
  }
  // Here the edges are tested: row 32 already shows band 1, whose colour is 256/32, 128/32, 64/32.
  EXPECT_EQ(pixel(5, 32), plat::rgb(8, 4, 2));  // band 0 ends at 32
  EXPECT_EQ(pixel(5, 33), plat::rgb(8, 4, 2));
  EXPECT_EQ(pixel(5, 66), plat::rgb(16, 8, 4));  // band 2 starts at 65.75
  tes::autoColor = 2;
  repaint();
  EXPECT_EQ(tes::bgColor, (std::array<std::int16_t, 3>{256, 128, 64}));
}

TEST_F(WorkspaceWindow, AutoColourRerollsOnlyWhenPaintingFromTheLeftEdge) {
  // Paints still waiting from set-up are used up first. Left over, they would join the next update
  // region, reach the left edge and cause a reroll.
  pump();
  tes::autoColor = 1;
  tes::bgColor = {256, 128, 64};
  // The update region starts at x = 300, so this paint must leave the colours alone.
  const plat::Rect right{300, 0, 400, 200};
  plat::invalidate_Rect(tes::hWndDog, &right, true);
  plat::update_Window(tes::hWndDog);
  EXPECT_EQ(tes::bgColor, (std::array<std::int16_t, 3>{256, 128, 64}));

  // The seed comes from the clock in seconds, and a second may tick over during the paint. Both
  // ends are recorded and each second between them is tried.
  const std::int64_t t0 = plat::time_Seconds();
  repaint();
  const std::int64_t t1 = plat::time_Seconds();
  const auto drawn = tes::bgColor;
  bool matched = false;
  for (std::int64_t t = t0; t <= t1; ++t) {
    tes::seed_Random(tes::time_Seed(t));
    std::array<std::int16_t, 3> want{};
    // Repeats the reroll: three draws in the order of bgColor, each scaled by 256/32767 and cut to
    // an integer. A draw of 16384 gives 128, and 32767 would give 256.
    for (auto& c : want) c = static_cast<std::int16_t>(tes::next_Random() / 32767.0 * 256.0);
    matched = matched || want == drawn;
  }
  EXPECT_TRUE(matched);
  EXPECT_EQ(pixel(5, 16 + 329), plat::rgb(10 * drawn[0] / 32, 10 * drawn[1] / 32, 10 * drawn[2] / 32));
}

TEST_F(WorkspaceWindow, ConnectedModulesArePaintedAndRendered) {
  tes::autoColor = 0;
  tes::bgColor = {40, 90, 200};
  const int a = make(80, 250, TypeConstant);
  const int b = make(330, 350, TypeConstant);
  click_Output(a, 0);
  click_Input(b, 0);
  ASSERT_EQ(rec(b).ipP[0], tes::make_Link(a, 0));
  // Lets the repaint caused by the new connection happen before the pixel is read.
  pump();
  const plat::Point from = tes::port_Anchor(a, 0, 'o');
  const plat::Point to = tes::port_Anchor(b, 0, 'i');
  // Halfway between the two anchors only the connection line is drawn, so blue there shows that it
  // was painted.
  EXPECT_EQ(pixel((from.x + to.x) / 2, (from.y + to.y) / 2), plat::rgb(0, 0, 255));
  EXPECT_TRUE(plat::render_ToPng(tes::hWndDog, testsupport::output_Path("workspace_two_connected.png")));
}

TEST_F(WorkspaceWindow, DroppedMidiFileModuleAppearsAtTheNextMouseMove) {
  tes::set_PendingCreate(tes::kFromMidFileType, "/music/SONG.MID");
  const auto before = journal().size();
  plat::sim_MouseMove(tes::hWndDog, 300, 400);
  pump();
  EXPECT_EQ(tes::pendingCreateType, 0);
  ASSERT_EQ(rec(0).t, TypeFromMIDFile);
  // The module is placed 20 pixels left of the pointer: 300 - 20 = 280.
  EXPECT_EQ(rec(0).x0, 280);
  EXPECT_EQ(tes::get_WidgetText(rec(0).wids[3]), "/music/SONG.MID");
  EXPECT_EQ(journal().size(), before);
  plat::sim_MouseMove(tes::hWndDog, 320, 420);
  pump();
  // The first move used up the request, so a second one must leave the next slot empty; type -1
  // marks a free slot.
  EXPECT_EQ(rec(1).t, -1);
}

}  // namespace
