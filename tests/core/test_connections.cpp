// Connections, the click protocol of the port icons, anchors and drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "core_fixture.h"
#include "persist/undo_journal.h"

namespace {

using coretest::CoreTest;
using Link = std::tuple<int, int, int, int>;  // source slot, port, destination slot, port

// A port icon keeps the handle of the bitmap it shows in window word 0, so a test can compare
// faces with the port bitmaps without reading pixels.
plat::Handle face_Of(plat::Hwnd icon) { return static_cast<plat::Handle>(plat::get_WindowWord(icon, 0)); }

// The helpers read the module records directly, so the tests judge connections by what is stored
// on both sides and not by what the click functions return.
class Connections : public CoreTest {
 protected:
  // Every connection of the store, read from the output lists; fails the
  // test when the input side does not mirror it.
  static std::vector<Link> all_Links() {
    // Links are collected in order of source slot, output port and position in the output list.
    // Expected vectors must be written in that order, because they are compared as sequences.
    std::vector<Link> links;
    for (int s = 0; s < tes::kSlots; ++s) {
      const auto& m = tes::module(s);
      if (m.t < 0) continue;
      for (int i = 0; i < m.opNum; ++i) {
        // Entry 0 of an output list is the number of destinations and the link words follow from
        // entry 1, hence the loop from 1 up to and including the count.
        for (int k = 1; k <= m.opP[i][0]; ++k) {
          const int d = tes::link_Slot(m.opP[i][k]);
          const int j = tes::link_Port(m.opP[i][k]);
          // The input must hold the word that points back at this output. EXPECT is used because
          // the fatal ASSERT macros need a function returning void.
          EXPECT_EQ(tes::module(d).ipP[j], tes::make_Link(s, i));
          links.emplace_back(s, i, d, j);
        }
      }
      // The second pass goes the other way: it catches an input that names a source whose output
      // list does not contain it, which the first pass can't see.
      for (int j = 0; j < m.ipNum; ++j) {
        if (m.ipP[j] == tes::kNoLink) continue;
        const auto& src = tes::module(tes::link_Slot(m.ipP[j]));
        const auto& list = src.opP[tes::link_Port(m.ipP[j])];
        // The search covers just the entries in use, skipping the count at index 0. A stale word
        // behind the last destination therefore does not pass as a connection.
        EXPECT_NE(std::find(list.begin() + 1, list.begin() + 1 + list[0], tes::make_Link(s, j)),
                  list.begin() + 1 + list[0])
            << "input " << s << ":" << j << " not mirrored";
      }
    }
    return links;
  }
  // ipW and opW are the indices in wids of the first input and first output icon, so the port
  // number is simply added. A module without inputs has ipW 0, and then port 0 would give the
  // module window.
  plat::Hwnd in_Icon(int slot, int port) { return rec(slot).wids[rec(slot).ipW + port]; }
  plat::Hwnd out_Icon(int slot, int port) { return rec(slot).wids[rec(slot).opW + port]; }
};

// A link word holds the slot in the high byte and the port in the low byte. Slot 200 port 3 is
// 0xC803, which is -14333 as a signed 16-bit number. Decoding has to treat the high byte as
// unsigned, or slot 200 would come back as -56.
TEST(ConnectionWord, HighSlotsDecodeUnsigned) {
  constexpr std::int16_t word = tes::make_Link(200, 3);
  static_assert(word == static_cast<std::int16_t>(0xC803));
  EXPECT_LT(word, 0);
  EXPECT_NE(word, tes::kNoLink);
  EXPECT_EQ(tes::link_Slot(word), 200);
  EXPECT_EQ(tes::link_Port(word), 3);
  EXPECT_EQ(tes::link_Slot(tes::make_Link(255, 0)), 255);
  EXPECT_EQ(tes::link_Slot(tes::make_Link(0, 2)), 0);
}

// Each case builds three modules, sets the links in before, plays the clicks and compares the
// links left. A click returns 5 when it starts a pending connection, 2 when it pairs up with the
// pending port or cuts a fed input, and 0 when the pending start is dropped without a connection.
TEST_F(Connections, ClickProtocol) {
  enum Side { In, Out };
  struct Click {
    Side side;
    int slot, port, result;
  };
  struct Case {
    const char* what;
    std::vector<Link> before;
    std::vector<Click> clicks;
    std::vector<Link> after;
  };
  // Slot 0 Constant (1 in, 1 out), slot 1 Add (2 in, 1 out), slot 2 Constant.
  const Case cases[] = {
      {"output then input", {}, {{Out, 0, 0, 5}, {In, 1, 1, 2}}, {{0, 0, 1, 1}}},
      {"input then output", {}, {{In, 1, 0, 5}, {Out, 0, 0, 2}}, {{0, 0, 1, 0}}},
      {"output then input of the same module", {}, {{Out, 0, 0, 5}, {In, 0, 0, 0}}, {}},
      {"input then output of the same module", {}, {{In, 1, 0, 5}, {Out, 1, 0, 0}}, {}},
      {"output then output", {}, {{Out, 0, 0, 5}, {Out, 2, 0, 0}}, {}},
      {"input then input: refused, still 2", {}, {{In, 1, 0, 5}, {In, 2, 0, 2}}, {}},
      {"connected input: cut, then start again",
       {{0, 0, 1, 1}},
       {{In, 1, 1, 2}, {In, 1, 1, 5}, {Out, 2, 0, 2}},
       {{2, 0, 1, 1}}},
      {"output then a connected input", {{0, 0, 1, 1}}, {{Out, 2, 0, 5}, {In, 1, 1, 0}}, {{0, 0, 1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Slots left by the previous case are freed first, so that the three creations get slots 0, 1
    // and 2 again, the numbers used in the table. On the first round the slots are free already
    // and destroying them changes nothing.
    for (int s = 0; s < 3; ++s) tes::destroy_Module(s);
    ASSERT_EQ(tes::create_Module(100, 400, 5, 1), 0);
    ASSERT_EQ(tes::create_Module(300, 400, 36, 1), 1);
    ASSERT_EQ(tes::create_Module(500, 400, 5, 1), 2);
    // The starting links are made directly, not by clicks, so no connection is pending when the
    // first click comes.
    for (const auto& [s, i, d, j] : c.before) ASSERT_EQ(tes::connect_Port(s, i, d, j), 0);
    for (const auto& click : c.clicks) {
      const int result = click.side == In ? tes::click_InputPort(click.slot, click.port)
                                          : tes::click_OutputPort(click.slot, click.port);
      EXPECT_EQ(result, click.result);
      // A start is the one outcome that leaves something pending. After a 2 or a 0 both the state
      // and the x of the anchor must be back at zero.
      EXPECT_EQ(tes::pendingConnection.state != 0, result == 5);
      EXPECT_EQ(tes::pendingConnection.anchor.x != 0, result == 5);
    }
    // The return value alone is not enough: input then input also gives 2 although nothing gets
    // connected, so the stored links decide.
    EXPECT_EQ(all_Links(), c.after);
    // No case in the table ends with a pending port, but if one fails, its leftover start must not
    // turn the first click of the next case into a second one.
    tes::cancel_Pending();
  }
}

// A start at an input can go stale when the input is fed by other means before the second click.
// The second click must then notice this and leave the existing link in place.
TEST_F(Connections, PendingInputThatGetsFedIsNotConnectedAgain) {
  tes::create_Module(100, 400, 5, 1);
  tes::create_Module(300, 400, 36, 1);
  tes::create_Module(500, 400, 5, 1);
  ASSERT_EQ(tes::click_InputPort(1, 0), 5);
  // Side 0 marks a start at an input; further down, side 1 marks one at an output.
  EXPECT_EQ(tes::pendingConnection.side, 0);
  EXPECT_EQ(tes::pendingConnection.anchor, tes::port_Anchor(1, 0, 'i'));
  ASSERT_EQ(tes::connect_Port(2, 0, 1, 0), 0);
  // The click finds input 1:0 fed by slot 2, returns 0 and drops the pending start, which is why
  // cancel_Pending then has nothing to cancel and returns false.
  EXPECT_EQ(tes::click_OutputPort(0, 0), 0);
  EXPECT_EQ(all_Links(), (std::vector<Link>{{2, 0, 1, 0}}));
  EXPECT_FALSE(tes::cancel_Pending());
  ASSERT_EQ(tes::click_OutputPort(0, 0), 5);
  EXPECT_EQ(tes::pendingConnection.side, 1);
  EXPECT_TRUE(tes::cancel_Pending());
  EXPECT_EQ(tes::pendingConnection.anchor.x, 0);
}

TEST_F(Connections, FacesAndLastLink) {
  const int a = tes::create_Module(100, 400, 5, 1);
  const int b = tes::create_Module(300, 400, 36, 1);
  ASSERT_EQ(tes::click_OutputPort(a, 0), 5);
  ASSERT_EQ(tes::click_InputPort(b, 1), 2);
  EXPECT_EQ(rec(a).opP[0][0], 1);
  EXPECT_EQ(rec(a).opP[0][1], tes::make_Link(b, 1));
  EXPECT_EQ(rec(b).ipP[1], tes::make_Link(a, 0));
  EXPECT_EQ(face_Of(out_Icon(a, 0)), tes::lcPortBmp);
  EXPECT_EQ(face_Of(in_Icon(b, 1)), tes::rcPortBmp);
  EXPECT_EQ(face_Of(in_Icon(b, 0)), tes::luPortBmp);
  // The order in lastLink is destination slot, destination port, source slot, source port: here b
  // is 1 with port 1, and a is 0 with port 0.
  EXPECT_EQ(tes::lastLink, (std::array<std::int16_t, 4>{1, 1, 0, 0}));

  tes::disconnect_Port(b, 1);
  EXPECT_EQ(face_Of(out_Icon(a, 0)), tes::ruPortBmp);
  EXPECT_EQ(face_Of(in_Icon(b, 1)), tes::luPortBmp);
  EXPECT_EQ(tes::lastLink, (std::array<std::int16_t, 4>{1, 1, 0, 0}));
  // Disconnecting left the same four numbers as connecting did. They are cleared so that a write
  // by the next call would show.
  tes::lastLink = {};
  tes::disconnect_Port(b, 1);  // unconnected: nothing, not even lastLink
  EXPECT_EQ(tes::lastLink, (std::array<std::int16_t, 4>{}));
}

// An output list takes six destinations. The seventh attempt must leave both the source's count
// and the refused input as they were.
TEST_F(Connections, SixDestinationsAtMost) {
  const int a = tes::create_Module(100, 100, 5, 1);
  std::vector<int> sinks;
  for (int i = 0; i < 7; ++i) sinks.push_back(tes::create_Module(300, 100 + 60 * i, 5, 1));
  for (int i = 0; i < 6; ++i) ASSERT_EQ(tes::connect_Port(a, 0, sinks[i], 0), 0);
  EXPECT_EQ(tes::connect_Port(a, 0, sinks[6], 0), -1);
  EXPECT_EQ(rec(a).opP[0][0], 6);
  EXPECT_EQ(rec(sinks[6]).ipP[0], tes::kNoLink);
  // Through the icons: a full output can start, the connection is refused.
  EXPECT_EQ(tes::click_OutputPort(a, 0), 5);
  // The click reports 2 even though connect_Port refuses the seventh link, so callers can't take 2
  // as proof of a connection.
  EXPECT_EQ(tes::click_InputPort(sinks[6], 0), 2);
  EXPECT_EQ(rec(a).opP[0][0], 6);
  EXPECT_EQ(rec(sinks[6]).ipP[0], tes::kNoLink);
  EXPECT_EQ(face_Of(in_Icon(sinks[6], 0)), tes::luPortBmp);
}

TEST_F(Connections, RefusedConnections) {
  const int a = tes::create_Module(100, 100, 5, 1);
  const int b = tes::create_Module(300, 100, 36, 1);
  const int c = tes::create_Module(500, 100, 5, 1);
  struct Case {
    int s, i, d, j;
  };
  // Slot 77 is in range but free, while 300 lies beyond the 256 slots of the store. Both must be
  // refused before a record is changed.
  const Case cases[] = {
      {-1, 0, b, 0}, {a, 0, -1, 0},  // negative slots
      {a, 1, b, 0},                  // Constant has one output
      {a, 0, b, 2},                  // Add has two inputs
      {a, 0, 77, 0},                 // free slot
      {a, 0, 300, 0}, {a, -1, b, 0},
  };
  for (const auto& k : cases) EXPECT_EQ(tes::connect_Port(k.s, k.i, k.d, k.j), -1);
  ASSERT_EQ(tes::connect_Port(a, 0, b, 0), 0);
  EXPECT_EQ(tes::connect_Port(c, 0, b, 0), -1);  // the input is fed already
  EXPECT_EQ(all_Links(), (std::vector<Link>{{a, 0, b, 0}}));
}

// Taking out the middle one of b, c, d closes the gap and keeps the order, giving b, d. The output
// icon keeps its connected face until the last destination is gone.
TEST_F(Connections, RemovingAMiddleDestination) {
  const int a = tes::create_Module(100, 100, 5, 1);
  const int b = tes::create_Module(300, 100, 5, 1);
  const int c = tes::create_Module(300, 200, 5, 1);
  const int d = tes::create_Module(300, 300, 5, 1);
  for (int s : {b, c, d}) ASSERT_EQ(tes::connect_Port(a, 0, s, 0), 0);
  tes::disconnect_Port(c, 0);
  EXPECT_EQ(rec(a).opP[0][0], 2);
  EXPECT_EQ(rec(a).opP[0][1], tes::make_Link(b, 0));
  EXPECT_EQ(rec(a).opP[0][2], tes::make_Link(d, 0));
  EXPECT_EQ(face_Of(out_Icon(a, 0)), tes::lcPortBmp);
  EXPECT_EQ(tes::lastLink, (std::array<std::int16_t, 4>{static_cast<std::int16_t>(c), 0, static_cast<std::int16_t>(a), 0}));
  tes::disconnect_Port(b, 0);
  tes::disconnect_Port(d, 0);
  EXPECT_EQ(rec(a).opP[0][0], 0);
  EXPECT_EQ(face_Of(out_Icon(a, 0)), tes::ruPortBmp);
}

// From slot 128 on, link words are negative. The test connects such slots as source and as
// destination, then cuts the links by disconnecting and by destroying either end.
TEST_F(Connections, HighSlots) {
  for (int i = 0; i < 200; ++i) ASSERT_EQ(tes::create_Module(10, 400, 5, 1), i);
  ASSERT_EQ(tes::create_Module(10, 400, 50, 1), 200);  // Invert, four outputs
  ASSERT_EQ(tes::connect_Port(200, 3, 5, 0), 0);
  EXPECT_EQ(rec(5).ipP[0], static_cast<std::int16_t>(0xC803));
  ASSERT_EQ(tes::connect_Port(130, 0, 200, 2), 0);
  ASSERT_EQ(tes::connect_Port(131, 0, 6, 0), 0);
  EXPECT_EQ(all_Links(), (std::vector<Link>{{130, 0, 200, 2}, {131, 0, 6, 0}, {200, 3, 5, 0}}));
  tes::disconnect_Port(5, 0);
  EXPECT_EQ(rec(200).opP[3][0], 0);
  tes::destroy_Module(130);
  EXPECT_EQ(rec(200).ipP[2], tes::kNoLink);
  tes::destroy_Module(6);
  EXPECT_EQ(rec(131).opP[0][0], 0);
  EXPECT_TRUE(all_Links().empty());
}

// Connecting and disconnecting are separate journal steps, undone newest first: the first undo
// brings the link back, the second takes it away again.
TEST_F(Connections, JournalGetsBothDirections) {
  const int a = tes::create_Module(100, 100, 5, 1);
  const int b = tes::create_Module(300, 100, 36, 1);
  ASSERT_EQ(tes::connect_Port(a, 0, b, 1), 0);
  tes::disconnect_Port(b, 1);
  EXPECT_EQ(tes::undo_Last(), 1);  // reconnects
  EXPECT_EQ(all_Links(), (std::vector<Link>{{a, 0, b, 1}}));
  EXPECT_EQ(tes::undo_Last(), 1);  // disconnects
  EXPECT_TRUE(all_Links().empty());
}

TEST_F(Connections, Anchors) {
  const int a = tes::create_Module(100, 200, 5, 1);   // 100,250 - 177,284
  const int inv = tes::create_Module(300, 200, 50, 1);
  // The input anchor lies 7 left of the window, 100 - 7 = 93, and the output anchor 7 right of it,
  // 177 + 7 = 184. The height is the middle, (250 + 284) / 2 = 267. The letter x gives the input
  // side, and a capital O counts as an output.
  EXPECT_EQ(tes::port_Anchor(a, 0, 'i'), (plat::Point{93, 267}));
  EXPECT_EQ(tes::port_Anchor(a, 0, 'x'), (plat::Point{93, 267}));
  EXPECT_EQ(tes::port_Anchor(a, 0, 'o'), (plat::Point{184, 267}));
  EXPECT_EQ(tes::port_Anchor(a, 0, 'O'), (plat::Point{184, 267}));
  // Four ports: the anchors are the centres of the icons, 18 apart.
  const auto& m = rec(inv);
  for (int p = 0; p < 4; ++p) {
    const plat::Rect icon = plat::window_RectInParent(m.wids[m.opW + p]);
    const plat::Point anchor = tes::port_Anchor(inv, p, 'o');
    EXPECT_EQ(anchor.x, icon.left + 7);
    // One pixel of difference is allowed in y because halving can round the anchor and the icon
    // position differently.
    EXPECT_NEAR(anchor.y, icon.top + 7, 1);
  }
  // The halving is an arithmetic shift: -33 halves to -17.
  rec(a).y0 = -31;
  rec(a).y1 = -2;
  // The sum is -31 + -2 = -33. A plain integer division would cut towards zero and give -16.
  EXPECT_EQ(tes::port_Anchor(a, 0, 'i').y, -17);
}

// Both anchors are at y 167, so the link is a level line and the point (300, 167) lies on it.
TEST_F(Connections, Drawing) {
  const int a = tes::create_Module(100, 100, 5, 1);  // output anchor (184, 167)
  const int b = tes::create_Module(400, 100, 5, 1);  // input anchor (393, 167)
  ASSERT_EQ(tes::connect_Port(a, 0, b, 0), 0);
  auto draw = [] {
    const plat::Dc dc = plat::get_Dc(tes::hWndDog);
    tes::draw_Connections(dc);
    plat::release_Dc(tes::hWndDog, dc);
  };
  auto pixel = [](int x, int y) { return plat::window_Pixel(tes::hWndDog, x, y); };
  draw();
  EXPECT_EQ(pixel(300, 167), plat::rgb(0, 0, 255));

  // Selecting the destination is enough to recolour the link that feeds it and to mark the output
  // at its other end.
  tes::selList[0] = static_cast<std::int16_t>(b);
  tes::selCount = 1;
  draw();
  EXPECT_EQ(pixel(300, 167), plat::rgb(0, 255, 255));
  EXPECT_EQ(pixel(175, 160), plat::rgb(0, 255, 255));  // the square around the output anchor
  tes::selCount = 0;

  ASSERT_EQ(tes::click_OutputPort(b, 0), 5);  // pending at an output: magenta
  draw();
  const plat::Point mark = tes::pendingConnection.anchor;
  EXPECT_EQ(pixel(mark.x, mark.y), plat::rgb(255, 0, 255));
  EXPECT_EQ(pixel(mark.x - 15, mark.y - 13), plat::rgb(255, 0, 255));
  // Without the cancel, the click on the input of a would complete a link from b to a instead of
  // starting a new one.
  tes::cancel_Pending();
  ASSERT_EQ(tes::click_InputPort(a, 0), 5);  // pending at an input: white
  draw();
  const plat::Point mark2 = tes::pendingConnection.anchor;
  EXPECT_EQ(pixel(mark2.x, mark2.y), plat::rgb(255, 255, 255));

  tes::mark_Port(a, 0, 'o');
  // This mark is drawn in the main window, where the expected x is the anchor's plus 120 and y is
  // unchanged. The square reaches 8 from the centre: left edge at 184 + 120 - 8 = 296, top edge at
  // 167 - 8 = 159.
  EXPECT_EQ(plat::window_Pixel(tes::hWndMain, 184 + 120 - 8, 167), plat::rgb(255, 255, 0));
  EXPECT_EQ(plat::window_Pixel(tes::hWndMain, 184 + 120, 159), plat::rgb(255, 255, 0));
  EXPECT_NE(plat::window_Pixel(tes::hWndMain, 184 + 120, 167), plat::rgb(255, 255, 0));  // outline only
}

}  // namespace
