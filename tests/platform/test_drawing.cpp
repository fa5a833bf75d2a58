// Painting into window pictures with the classic edge rules, rendering to
// PNG, and 15-bit bitmaps.
#include <algorithm>
#include <array>
#include <vector>

#include "recorder.h"
#include "support/test_support.h"

namespace {

using namespace plat;

// Draws shapes, lines, text and bitmaps and then reads single pixels back, from a window's stored
// picture, a saved PNG or a bitmap's raw bytes. Painting goes two ways here: through begin_Paint
// inside a Paint message, where it is limited to the invalid area, and through get_Dc at any time,
// where it can also reach child windows. Handles made for drawing are taken out of their context
// or outlive it before they are deleted. The probe positions depend on the coordinates in the
// drawing code, so the two must be changed together.
constexpr Color kWhite = rgb(255, 255, 255);
constexpr Color kBlack = rgb(0, 0, 0);
constexpr Color kRed = rgb(255, 0, 0);
constexpr Color kBlue = rgb(0, 0, 255);

// Paints one fixed scene for the probes in the first test. Messages other than Paint take the
// default way.
Result painting_Proc(Hwnd h, MsgId m, WParam w, LParam l) {
  if (m != msg::Paint) return def_WindowProc(h, m, w, l);
  const Dc dc = begin_Paint(h);
  const Handle red = create_SolidBrush(kRed);
  const Handle blue = create_SolidBrush(kBlue);
  const Handle redPen = create_Pen(PenStyle::Solid, 1, kRed);
  // This pen draws the outlines of the rectangle and the ellipse; the brushes only fill them.
  select_Object(dc, stock_Object(Stock::BlackPen));
  select_Object(dc, red);
  rectangle(dc, 10, 10, 30, 25);
  select_Object(dc, blue);
  ellipse(dc, 40, 10, 70, 40);
  // The earlier pen is kept so that redPen can be taken out of the context before it is deleted.
  const Handle oldPen = select_Object(dc, redPen);
  move_To(dc, 5, 50);
  line_To(dc, 25, 50);
  move_To(dc, 5, 60);
  // The diagonal runs through (10, 65) and stops one pixel short of (15, 70).
  line_To(dc, 15, 70);
  select_Object(dc, oldPen);
  text_Out(dc, 80, 10, "Hi");
  // Replaces the blue brush in the context so that it is no longer in use when it is deleted
  // below.
  select_Object(dc, stock_Object(Stock::WhiteBrush));
  end_Paint(h, dc);
  delete_Object(red);
  delete_Object(blue);
  delete_Object(redPen);
  return 0;
}

class DrawingTest : public plattest::PlatformTest {
 protected:
  // The base class destroys the windows first; only then can the class they were made from be
  // removed.
  void TearDown() override {
    PlatformTest::TearDown();
    unregister_Class("PlatPainter");
  }
};

TEST_F(DrawingTest, ShapesLinesAndTextGiveExactPixelsAndAPng) {
  WindowClass cls;
  cls.name = "PlatPainter";
  cls.proc = painting_Proc;
  cls.background = stock_Object(Stock::WhiteBrush);
  ASSERT_TRUE(register_Class(cls));
  const Hwnd h = create_Window("PlatPainter", "paint", ws::Popup | ws::Visible, 0, 0, 120, 80, 0, 0);
  ASSERT_TRUE(h);
  EXPECT_EQ(get_ClientRect(h), (Rect{0, 0, 120, 80}));
  // Runs the Paint message; before this the scene is not yet in the window's picture.
  pump_Messages();

  struct Probe {
    int x, y;
    Color want;
    const char* what;
  };
  // Right and bottom edges are exclusive: the rectangle from (10, 10) to (30, 25) covers columns
  // 10 to 29 and rows 10 to 24. The same table is used for the window and for the PNG read back
  // from disk.
  const Probe probes[] = {
      {10, 10, kBlack, "rectangle top-left corner"},
      {29, 24, kBlack, "rectangle last column and row"},
      {30, 10, kWhite, "rectangle right edge is exclusive"},
      {10, 25, kWhite, "rectangle bottom edge is exclusive"},
      {20, 17, kRed, "rectangle interior"},
      {11, 11, kRed, "rectangle interior next to the outline"},
      {55, 25, kBlue, "ellipse centre"},
      {41, 11, kWhite, "ellipse bounding-box corner"},
      {5, 50, kRed, "line start"},
      {24, 50, kRed, "line last pixel"},
      {25, 50, kWhite, "line end point is not drawn"},
      {10, 65, kRed, "diagonal line middle"},
      {15, 70, kWhite, "diagonal line end point"},
  };
  for (const Probe& p : probes) EXPECT_EQ(window_Pixel(h, p.x, p.y), p.want) << p.what;

  // Measured through a context of the same window, so the box searched below follows the font's
  // real size.
  const Size text = [&] {
    const Dc dc = get_Dc(h);
    const Size s = text_Extent(dc, "Hi");
    release_Dc(h, dc);
    return s;
  }();
  ASSERT_GT(text.w, 0);
  int inked = 0;
  for (int y = 10; y < 10 + text.h; ++y)
    for (int x = 80; x < 80 + text.w; ++x) inked += window_Pixel(h, x, y) == kBlack;
  // Counts pure black pixels only, and asks for a few rather than an exact shape, so the test does
  // not depend on the font.
  EXPECT_GT(inked, 5) << "text drawn in black";

  const std::string png = testsupport::output_Path("platform_paint.png");
  ASSERT_TRUE(render_ToPng(h, png));
  EXPECT_EQ(testsupport::read_File(png).substr(0, 4), "\x89PNG");
  // The picture on file shows what the window holds.
  const Handle shot = load_BitmapFile(png);
  ASSERT_TRUE(shot);
  EXPECT_EQ(bitmap_Size(shot), (Size{120, 80}));
  const Dc mem = create_MemoryDc(0);
  select_Object(mem, shot);
  for (const Probe& p : probes) EXPECT_EQ(get_Pixel(mem, p.x, p.y), p.want) << "PNG: " << p.what;
  // The context goes before the bitmap that is still selected into it.
  delete_Dc(mem);
  delete_Object(shot);
}

TEST_F(DrawingTest, PaintIsClippedToTheInvalidAreaAndErasesWhenAsked) {
  register_Recorder(0, stock_Object(Stock::BlackBrush));
  const Hwnd h = create_Window(plattest::kRecorder, "w", ws::Popup | ws::Visible, 0, 0, 40, 30, 0, 0);
  pump_Messages();
  EXPECT_EQ(window_Pixel(h, 5, 5), kBlack);  // erased with the class brush
  const Rect part{0, 0, 10, 10};
  // The false asks for no erasing, so pixels outside the repainted part keep the black from the
  // first paint.
  invalidate_Rect(h, &part, false);
  const Dc dc = begin_Paint(h);
  // Asks for the whole window, but only the invalid square from 0 to 9 changes: (9, 9) turns white
  // and (10, 10) stays black.
  fill_Rect(dc, Rect{0, 0, 40, 30}, stock_Object(Stock::WhiteBrush));
  end_Paint(h, dc);
  EXPECT_EQ(window_Pixel(h, 9, 9), kWhite);
  EXPECT_EQ(window_Pixel(h, 10, 10), kBlack);
  // Bad handles do nothing.
  rectangle(0, 0, 0, 5, 5);
  text_Out(999, 0, 0, "x");
  EXPECT_EQ(get_Pixel(0, 0, 0), 0u);
  EXPECT_FALSE(delete_Dc(0));
}

TEST_F(DrawingTest, CompatibleBitmapHas15BitRowsAndBlitsExactly) {
  const Handle bmp = create_CompatibleBitmap(0, 3, 2);
  ASSERT_TRUE(bmp);
  std::array<std::uint8_t, 12> bits{};
  // A pattern other than zero, so that the zeros checked below must come from the bitmap.
  bits.fill(0xAA);
  // Each pixel takes two bytes, so a row of 3 takes 6 and the two rows 12.
  ASSERT_EQ(get_BitmapBits(bmp, bits), 12u);
  for (std::uint8_t b : bits) EXPECT_EQ(b, 0) << "cleared to black";
  const Dc mem = create_MemoryDc(0);
  // A new memory context already holds a bitmap; it is kept and put back before bmp is deleted.
  const Handle old = select_Object(mem, bmp);
  EXPECT_TRUE(old);
  set_Pixel(mem, 1, 0, rgb(255, 0, 0));  // red: bits 14..10
  set_Pixel(mem, 2, 1, rgb(0, 0, 255));  // blue: bits 4..0
  ASSERT_EQ(get_BitmapBits(bmp, bits), 12u);
  // Pixel (1, 0) starts at byte 0 * 6 + 1 * 2 = 2. Red 255 becomes 31 in five bits, and 31 shifted
  // left by 10 is 0x7C00.
  EXPECT_EQ(bits[2], 0x00);
  EXPECT_EQ(bits[3], 0x7C);  // 0x7C00, low byte first
  // Pixel (2, 1) starts at byte 1 * 6 + 2 * 2 = 10, and full blue is 31, or 0x1F.
  EXPECT_EQ(bits[10], 0x1F);
  EXPECT_EQ(bits[11], 0x00);
  // Full red survives the trip through five bits and reads back as 255.
  EXPECT_EQ(get_Pixel(mem, 1, 0), rgb(255, 0, 0));

  register_Recorder();
  const Hwnd h = create_Window(plattest::kRecorder, "w", ws::Popup | ws::Visible, 0, 0, 20, 20, 0, 0);
  pump_Messages();
  const Dc dc = get_Dc(h);
  ASSERT_TRUE(bit_Blt(dc, 5, 6, 3, 2, mem, 0, 0));
  release_Dc(h, dc);
  // The copy starts at (5, 6), so source pixel (1, 0) lands on (6, 6) and (2, 1) on (7, 7).
  EXPECT_EQ(window_Pixel(h, 6, 6), rgb(255, 0, 0));
  EXPECT_EQ(window_Pixel(h, 7, 7), rgb(0, 0, 255));
  EXPECT_EQ(window_Pixel(h, 5, 6), kBlack);
  select_Object(mem, old);
  delete_Dc(mem);
  EXPECT_TRUE(delete_Object(bmp));
  // A second deletion of the same handle is refused.
  EXPECT_FALSE(delete_Object(bmp));
  EXPECT_EQ(create_CompatibleBitmap(0, 0, 5), 0);
  EXPECT_EQ(load_Bitmap("no such picture"), 0);
}

TEST_F(DrawingTest, DrawingOutsidePaintLandsOnChildrenUnlessClipped) {
  register_Recorder(0, stock_Object(Stock::WhiteBrush));
  // The same drawing runs twice, and only the host's ClipChildren style differs.
  for (const bool clip : {false, true}) {
    const Hwnd host = create_Window(plattest::kRecorder, "main", ws::Popup | ws::Visible | (clip ? ws::ClipChildren : 0),
                                    0, 0, 200, 100, 0, 0);
    const Hwnd child = create_Window(plattest::kRecorder, "dog", ws::Child | ws::Border | ws::Visible, 100, 0, 80,
                                     60, host, 1);
    pump_Messages();
    const Dc dc = get_Dc(host);
    // Covers host columns 90 to 129, so it starts left of the child and runs on into it. Child
    // pixel (10, 10) is host (111, 11), inside the bar.
    fill_Rect(dc, Rect{90, 10, 130, 20}, stock_Object(Stock::BlackBrush));
    release_Dc(host, dc);
    EXPECT_EQ(window_Pixel(host, 95, 15), kBlack);
    // The child's client starts at (101, 1) of the host.
    EXPECT_EQ(window_Pixel(child, 10, 10), clip ? kWhite : kBlack) << "clip children: " << clip;
    // Host (130, 10), the first column past the exclusive right edge, so it stays white in both
    // rounds.
    EXPECT_EQ(window_Pixel(child, 29, 9), kWhite);
    destroy_Window(host);
  }
}

// Each shape drawn on the host outside painting lands on the windows it
// covers, a grandchild reaching out of its parent included, and on no other.
TEST_F(DrawingTest, EveryShapeOutsidePaintReachesTheChildrenItCovers) {
  register_Recorder(0, stock_Object(Stock::WhiteBrush));
  struct Shape {
    const char* name;
    // A plain function pointer; the lambdas in the table capture nothing and so convert to it.
    // Each shape must cover (x, y) itself, as that is the pixel probed.
    void (*draw)(Dc dc, int x, int y);  // a mark covering (x, y) of the host
  };
  static constexpr Shape shapes[] = {
      {"pixel", [](Dc dc, int x, int y) { set_Pixel(dc, x, y, kBlack); }},
      {"line", [](Dc dc, int x, int y) { move_To(dc, x - 3, y); line_To(dc, x + 3, y); }},
      {"thick line", [](Dc dc, int x, int y) {
         const Handle pen = create_Pen(PenStyle::Solid, 3, kBlack);
         const Handle old = select_Object(dc, pen);
         move_To(dc, x, y - 4);
         line_To(dc, x, y + 4);
         // The pen must leave the context before it is deleted.
         select_Object(dc, old);
         delete_Object(pen);
       }},
      {"rectangle", [](Dc dc, int x, int y) {
         select_Object(dc, stock_Object(Stock::BlackBrush));
         rectangle(dc, x - 2, y - 2, x + 3, y + 3);
       }},
      {"ellipse", [](Dc dc, int x, int y) {
         select_Object(dc, stock_Object(Stock::BlackBrush));
         ellipse(dc, x - 4, y - 4, x + 5, y + 5);
       }},
      {"fill", [](Dc dc, int x, int y) { fill_Rect(dc, Rect{x - 1, y - 1, x + 2, y + 2}, stock_Object(Stock::BlackBrush)); }},
      {"frame", [](Dc dc, int x, int y) { frame_Rect(dc, Rect{x, y, x + 4, y + 4}, stock_Object(Stock::BlackBrush)); }},
  };
  for (const Shape& shape : shapes) {
    const Hwnd host = create_Window(plattest::kRecorder, "main", ws::Popup | ws::Visible, 0, 0, 300, 120, 0, 0);
    // Clients: child (101, 1) to (179, 59) of the host; its grandchild from
    // (161, 41) on, partly outside the child; the sibling far away.
    const Hwnd child = create_Window(plattest::kRecorder, "a", ws::Child | ws::Border | ws::Visible, 100, 0, 80, 60, host, 1);
    // Its client begins at 101 + 60 = 161 across and 1 + 40 = 41 down on the host, and reaches to
    // (201, 71), past the child's end at (179, 59).
    const Hwnd grand = create_Window(plattest::kRecorder, "g", ws::Child | ws::Visible, 60, 40, 40, 30, child, 2);
    const Hwnd sibling = create_Window(plattest::kRecorder, "b", ws::Child | ws::Visible, 240, 60, 50, 50, host, 3);
    pump_Messages();
    const Dc dc = get_Dc(host);
    shape.draw(dc, 120, 20);  // on the child only
    shape.draw(dc, 190, 50);  // on the grandchild, outside the child
    release_Dc(host, dc);
    // The host's own picture takes the mark as well, even where a child covers it.
    EXPECT_EQ(window_Pixel(host, 120, 20), kBlack) << shape.name;
    EXPECT_EQ(window_Pixel(child, 19, 19), kBlack) << shape.name;
    // Host (190, 50) less the grandchild's origin (161, 41) gives (29, 9).
    EXPECT_EQ(window_Pixel(grand, 29, 9), kBlack) << shape.name;
    // Host (166, 66), which no mark touches, so the grandchild received the shape and not a full
    // repaint.
    EXPECT_EQ(window_Pixel(grand, 5, 25), kWhite) << shape.name;
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 50; ++x) ASSERT_EQ(window_Pixel(sibling, x, y), kWhite) << shape.name << " " << x << "," << y;
    destroy_Window(host);
  }
}

TEST_F(DrawingTest, CompiledInPicturesAreFoundWithoutRegardToCase) {
  // The name differs from the stored one only in its letter case.
  const Handle note = load_Bitmap("NOTEBMP");
  ASSERT_TRUE(note) << "resources/bitmaps/noteBmp.png is compiled in";
  EXPECT_EQ(bitmap_Size(note), (Size{14, 12}));
  delete_Object(note);
}

// A compiled-in picture is decoded when first used, whether its size is asked
// first or it is drawn on first.
TEST_F(DrawingTest, ACompiledInPictureReadsTheSameHoweverFirstUsed) {
  // Reads all 14 by 12 pixels row by row and takes the bitmap out of the context again, so the
  // caller can still delete it.
  auto pixels = [](Handle bitmap) {
    const Dc dc = create_MemoryDc(0);
    const Handle old = select_Object(dc, bitmap);
    std::vector<Color> seen;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 14; ++x) seen.push_back(get_Pixel(dc, x, y));
    select_Object(dc, old);
    delete_Dc(dc);
    return seen;
  };
  // Two separate loads of one picture: this one has its size asked before any drawing, the other
  // is drawn on straight away.
  const Handle sized = load_Bitmap("noteBmp");
  ASSERT_EQ(bitmap_Size(sized), (Size{14, 12}));
  const Handle drawn = load_Bitmap("noteBmp");
  const std::vector<Color> fromDrawn = pixels(drawn);
  EXPECT_EQ(fromDrawn, pixels(sized));
  // If the first colour filled the whole picture, two blank results would also compare equal; this
  // rules that out.
  EXPECT_NE(std::count(fromDrawn.begin(), fromDrawn.end(), fromDrawn.front()), std::ssize(fromDrawn))
      << "the picture has more than one colour";
  delete_Object(sized);
  delete_Object(drawn);
}

}  // namespace
