// Drawit, Bmp, Editsky, Icon and Iconlet driven through their procedures.
#include <cstring>
#include <vector>

#include "platform/controls.h"
#include "platform/memory.h"
#include "widget_fixture.h"
#include "widgets/value_exchange.h"

namespace widgettest {
namespace {

using namespace plat;

constexpr Color kBlack = rgb(0, 0, 0);

// Copies a graph's data out through its window words: word 0 is the count and word 2 the memory
// block. A negative count gives an empty result, and a block that cannot be locked gives zeros.
// Each successful lock is paired with an unlock, so the widget can still resize or free its block
// afterwards.
std::vector<std::uint8_t> graph_Bytes(Hwnd g) {
  const Handle block = static_cast<Handle>(get_WindowWord(g, 2));
  const int n = get_WindowWord(g, 0);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(std::max(n, 0)));
  const auto* p = static_cast<const std::uint8_t*>(mem_Lock(block));
  if (p != nullptr) {
    std::memcpy(out.data(), p, out.size());
    mem_Unlock(block);
  }
  return out;
}

using GraphTest = WidgetTest;

TEST_F(GraphTest, CreationHoldsTwoHundredSixtyZeros) {
  const Hwnd g = tes::create_GraphWidget(parent, 1, 1, 94);
  ASSERT_NE(g, 0);
  EXPECT_EQ(get_ControlId(g), 0);
  EXPECT_EQ(get_WindowText(g), "Graph");
  EXPECT_EQ(get_ClientRect(g), (Rect{0, 0, 94, 40}));
  EXPECT_EQ(get_WindowWord(g, 0), 260);
  EXPECT_EQ(graph_Bytes(g), std::vector<std::uint8_t>(260, 0));
  // Counted just before the window goes, so the difference of one is the data block that the
  // widget owns and must free.
  const std::size_t before = mem_BlockCount();
  destroy_Window(g);
  EXPECT_EQ(mem_BlockCount(), before - 1);
}

TEST_F(GraphTest, ZerosDrawAlongTheBottom) {
  const Hwnd g = tes::create_GraphWidget(parent, 1, 1, 94);
  pump();
  int lit = 0;
  for (int x = 0; x < 93; ++x) lit += window_Pixel(g, x, 39) != kBlack;
  // A few columns may stay dark, as the check fixes the position of the line and not its exact
  // ends.
  EXPECT_GE(lit, 90);
  for (int y = 0; y < 39; ++y)
    for (int x = 0; x < 94; ++x) ASSERT_EQ(window_Pixel(g, x, y), kBlack) << x << "," << y;
}

TEST_F(GraphTest, DataSetterShowsTheDataAndSizesTheBlock) {
  const Hwnd g = tes::create_GraphWidget(parent, 1, 1, 100);
  std::vector<std::uint8_t> ramp(1000);
  // Scales the index so that 0 gives 0 and 999 gives 255, the full range of a byte.
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i * 255 / 999);
  tes::set_GraphData(g, 1000, ramp.data());
  EXPECT_EQ(graph_Bytes(g), ramp);
  // The block may be larger than the data, so only a lower bound holds here; word 0 alone tells
  // how many bytes count.
  EXPECT_GE(mem_Size(static_cast<Handle>(get_WindowWord(g, 2))), 1000u);
  pump();
  // A rising line: low on the left, high on the right.
  EXPECT_NE(window_Pixel(g, 2, 38), kBlack);
  EXPECT_EQ(window_Pixel(g, 2, 2), kBlack);
  save_Png(g, "widget_drawit.png");

  // Much less data gives the block back; a count of 0 or no data changes nothing.
  tes::set_GraphData(g, 16, ramp.data() + 500);
  // The block shrinks to the 16 data bytes plus 4.
  EXPECT_EQ(mem_Size(static_cast<Handle>(get_WindowWord(g, 2))), 20u);
  EXPECT_EQ(graph_Bytes(g), std::vector<std::uint8_t>(ramp.begin() + 500, ramp.begin() + 516));
  tes::set_GraphData(g, 0, ramp.data());
  tes::set_GraphData(g, 5, nullptr);
  EXPECT_EQ(get_WindowWord(g, 0), 16);
}

TEST_F(GraphTest, CountZeroDrawsNothing) {
  const Hwnd g = tes::create_GraphWidget(parent, 1, 1, 60);
  // Written directly into the window word, because set_GraphData ignores a count of 0 and could
  // not produce this state.
  set_WindowWord(g, 0, 0);
  invalidate_Rect(g, nullptr, true);
  pump();
  for (int x = 0; x < 60; ++x) EXPECT_EQ(window_Pixel(g, x, 39), kBlack);
}

using PictureTest = WidgetTest;

TEST_F(PictureTest, FirstSizeCentresThePointer) {
  const Hwnd b = tes::create_BmpWidget(parent, 0, 0);
  ASSERT_NE(b, 0);
  EXPECT_EQ(get_WindowText(b), "Bitz");
  EXPECT_EQ(get_WindowWord(b, 0), 128);
  EXPECT_EQ(get_WindowWord(b, 2), 128);
  EXPECT_EQ(get_WindowWord(b, 4), -1);
  // The last two values are the pointer position, set to half of 128 in each direction by the
  // first size.
  EXPECT_EQ(tes::bmp_Values(b), (std::array<int, 4>{0, 0, 64, 64}));
  // Later sizes keep the words.
  move_Window(b, 0, 0, 100, 100, false);
  // A window of 100 x 100 leaves the picture size at 128, so the two may differ from then on.
  EXPECT_EQ(get_WindowWord(b, 0), 128);
  pump();
  EXPECT_NE(tes::bmp_Bitmap(b), 0);
}

TEST_F(PictureTest, PointerLinesAreYellowAtTheCentre) {
  const Hwnd b = tes::create_BmpWidget(parent, 0, 0);
  pump();
  // Dotted lines: look for yellow along them, dark purple elsewhere.
  bool yellowRow = false, yellowColumn = false;
  // One yellow pixel anywhere in row 64 and in column 64 is enough, since the gaps between the
  // dots fall on unspecified positions.
  for (int i = 0; i < 128; ++i) {
    yellowRow = yellowRow || window_Pixel(b, i, 64) == rgb(255, 255, 0);
    yellowColumn = yellowColumn || window_Pixel(b, 64, i) == rgb(255, 255, 0);
  }
  EXPECT_TRUE(yellowRow);
  EXPECT_TRUE(yellowColumn);
  EXPECT_EQ(window_Pixel(b, 10, 10), kBlack);
  // Moves only the x position off the centre, so the upright line in column 30 loses its yellow.
  tes::set_BmpValues(b, 0, 0, 30, 64);
  pump();
  bool purple = false;
  for (int i = 0; i < 128; ++i) purple = purple || window_Pixel(b, 30, i) == rgb(20, 0, 20);
  EXPECT_TRUE(purple);
  save_Png(b, "widget_bmp.png");
}

TEST_F(PictureTest, PointerModeFromFirstToSecondClick) {
  const Hwnd b = tes::create_BmpWidget(parent, 0, 0);
  pump();
  sim_MouseMove(b, 10, 10);  // no mode yet: nothing
  pump();
  EXPECT_EQ(tes::bmp_Values(b), (std::array<int, 4>{0, 0, 64, 64}));
  sim_MouseDown(b, 20, 30);
  sim_MouseUp(b, 20, 30);
  pump();
  EXPECT_EQ(get_Capture(), b);
  // The first click starts the pointer mode and already moves the pointer. Releasing the button
  // does not end the mode, so the capture stays.
  EXPECT_EQ(tes::bmp_Values(b), (std::array<int, 4>{0, 0, 20, 30}));
  sim_MouseMove(b, 40, 50);
  sim_MouseMove(b, 300, 50);  // outside the picture while captured
  pump();
  // The position is not limited to the picture: x = 300 is stored as it is although the picture is
  // 128 wide. Users of these values must expect that.
  EXPECT_EQ(tes::bmp_Values(b), (std::array<int, 4>{0, 0, 300, 50}));
  sim_MouseDown(b, 90, 100);
  sim_MouseUp(b, 90, 100);
  pump();
  EXPECT_EQ(tes::bmp_Values(b), (std::array<int, 4>{0, 0, 90, 100}));
  // The second click sets the final position, gives the capture back and clears the dragging
  // state.
  EXPECT_EQ(get_Capture(), 0);
  EXPECT_EQ(tes::dragging, 0);
  // One report per click or move of the mode, none for the ending click.
  EXPECT_EQ(flags_From(b), (std::vector<int>{3, 3, 3}));
  sim_MouseMove(b, 5, 5);
  pump();
  EXPECT_EQ(tes::bmp_Values(b)[2], 90);
}

TEST_F(PictureTest, DestroyDeletesThePicture) {
  const Hwnd b = tes::create_BmpWidget(parent, 0, 0);
  pump();
  // Fetched while the window lives, because afterwards the widget can no longer be asked. A size
  // of 0 x 0 then shows that the handle is no longer valid.
  const Handle bitmap = tes::bmp_Bitmap(b);
  ASSERT_NE(bitmap, 0);
  EXPECT_EQ(bitmap_Size(bitmap), (Size{128, 128}));
  destroy_Window(b);
  EXPECT_EQ(bitmap_Size(bitmap), (Size{0, 0}));
}

using TextFieldTest = WidgetTest;

TEST_F(TextFieldTest, EnterReportsAChange) {
  const Hwnd t = tes::create_TextWidget(parent, Rect{0, 0, 120, 13}, 32);
  ASSERT_NE(t, 0);
  const Hwnd edit = tes::text_Edit(t);
  ASSERT_TRUE(is_Window(edit));
  EXPECT_EQ(get_ClassName(edit), "edit");
  EXPECT_EQ(get_ControlId(edit), 2345);
  EXPECT_EQ(edit_GetLimit(edit), 32);
  EXPECT_EQ(get_ClientRect(edit), (Rect{0, 0, 120, 13}));
  EXPECT_EQ(tes::get_WidgetText(t), " ");
  set_Focus(edit);
  // A new field holds one blank, which would otherwise stand beside the typed letters.
  set_WindowText(edit, "");
  sim_Key(vk::KeyA + 3, "d");
  sim_Key(vk::KeyA + 14, "o");
  pump();
  EXPECT_TRUE(notices.empty());  // typing alone reports nothing
  sim_Key(vk::Return, "\r");
  pump();
  EXPECT_EQ(flags_From(t), (std::vector<int>{3}));
  // Compares only the two typed letters and leaves open what may follow them in the field.
  EXPECT_EQ(tes::get_WidgetText(t).substr(0, 2), "do");
  save_Png(t, "widget_editsky.png");
}

TEST_F(TextFieldTest, AFullFieldReports) {
  const Hwnd t = tes::create_TextWidget(parent, Rect{0, 0, 120, 13}, 32);
  const Hwnd edit = tes::text_Edit(t);
  set_Focus(edit);
  set_WindowText(edit, "");
  // One letter short of the limit of 32, the last point at which typing reports nothing.
  for (int i = 0; i < 31; ++i) sim_Key(vk::KeyA, "a");
  pump();
  EXPECT_TRUE(notices.empty());
  // Filling the field, or typing into a full one, commits.
  sim_Key(vk::KeyA, "a");
  sim_Key(vk::KeyA, "a");
  pump();
  ASSERT_FALSE(flags_From(t).empty());
  EXPECT_EQ(flags_From(t).front(), 3);
  // The 33rd letter is refused, so the text stays at the limit. How many reports the two letters
  // cause is left open; there must be at least one.
  EXPECT_EQ(get_WindowText(edit).size(), 32u);
}

TEST_F(TextFieldTest, TextReadAndWrite) {
  const Hwnd t = tes::create_TextWidget(parent, Rect{0, 0, 120, 13}, 80);
  tes::set_WidgetText(t, "frakrw01.asc");
  pump();
  // Text set by code is reported with flag 0, text committed by the user with flag 3.
  EXPECT_EQ(flags_From(t), (std::vector<int>{0}));
  char buf[6];
  // The size comes from the array: six bytes hold five characters and the terminator, and the
  // result counts the characters copied.
  EXPECT_EQ(tes::get_WidgetText(t, buf), 5);
  EXPECT_STREQ(buf, "frakr");
  char full[64];
  EXPECT_EQ(tes::get_WidgetText(t, full), 12);
  EXPECT_STREQ(full, "frakrw01.asc");
  // Other widgets have no text.
  const Hwnd c = tes::create_CycleWidget(parent, Rect{0, 20, 80, 33}, 0, 5);
  tes::set_WidgetText(c, "x");
  // The buffer still holds the file name from the call before, so the empty string shows that the
  // reader clears it even when it has nothing to return.
  EXPECT_EQ(tes::get_WidgetText(c, full), 0);
  EXPECT_STREQ(full, "");
}

using IconTest = WidgetTest;

TEST_F(IconTest, PortButtonPostsOneCommandOnRelease) {
  const Hwnd p = tes::create_PortIcon(parent, 10, 10, 17, -3);
  ASSERT_NE(p, 0);
  EXPECT_EQ(get_ControlId(p), tes::kIconId);
  EXPECT_EQ(get_WindowText(p), "Ilet");
  EXPECT_EQ(get_ClientRect(p), (Rect{0, 0, 14, 14}));
  EXPECT_EQ(static_cast<Handle>(get_WindowWord(p, 0)), tes::luPortBmp);
  sim_MouseDown(p, 5, 5);
  pump();
  EXPECT_TRUE(notices.empty());
  sim_MouseUp(p, 5, 5);
  pump();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].id, tes::kIconId);
  // The last two creation arguments come back unchanged as the two halves of the notice; -3 shows
  // that the upper half keeps its sign.
  EXPECT_EQ(notices[0].lo, 17);
  EXPECT_EQ(notices[0].hi, -3);
}

TEST_F(IconTest, FaceIsDrawnShiftedWhilePressed) {
  const Hwnd p = tes::create_PortIcon(parent, 10, 10, 0, 1);
  tes::set_IconFace(p, tes::rcPortBmp);
  pump();
  // The face's dark frame starts at (1, 1); pressed it starts at (2, 2).
  const Color frame = window_Pixel(p, 1, 1);
  EXPECT_NE(frame, window_Pixel(p, 4, 4));
  save_Png(p, "widget_iconlet.png");
  sim_MouseDown(p, 5, 5);
  pump();
  EXPECT_EQ(window_Pixel(p, 2, 2), frame);
  // The frame is one pixel thick, so (3, 3) is already inside the shifted face.
  EXPECT_NE(window_Pixel(p, 3, 3), frame);
  sim_MouseUp(p, 5, 5);
  pump();
}

TEST_F(IconTest, CommandIconCarriesItsCommand) {
  const Hwnd i = tes::create_CommandIcon(parent, 100, 5, 3, 104);
  ASSERT_NE(i, 0);
  EXPECT_EQ(get_ClassName(i), "Icon");
  EXPECT_EQ(get_ClientRect(i), (Rect{0, 0, 20, 20}));
  tes::set_IconFace(i, tes::ruPortBmp);
  sim_MouseDown(i, 5, 5);
  sim_MouseUp(i, 5, 5);
  pump();
  ASSERT_EQ(notices.size(), 1u);
  // The same scheme as for a port button: 3 and 104 are the last two creation arguments, and press
  // and release together post one notice.
  EXPECT_EQ(notices[0].lo, 3);
  EXPECT_EQ(notices[0].hi, 104);
  save_Png(i, "widget_icon.png");
}

TEST_F(IconTest, PortFaces) {
  EXPECT_EQ(tes::port_Face(true, false), tes::luPortBmp);
  // The second argument also changes the side: with it set, the first argument true gives the rc
  // face and false the lc face, the reverse of the lu and ru pair.
  EXPECT_EQ(tes::port_Face(true, true), tes::rcPortBmp);
  EXPECT_EQ(tes::port_Face(false, false), tes::ruPortBmp);
  EXPECT_EQ(tes::port_Face(false, true), tes::lcPortBmp);
  EXPECT_EQ(bitmap_Size(tes::noteBmp), (Size{14, 12}));
  for (Handle face : {tes::luPortBmp, tes::lcPortBmp, tes::ruPortBmp, tes::rcPortBmp})
    EXPECT_EQ(bitmap_Size(face), (Size{14, 14}));
}

}  // namespace
}  // namespace widgettest
