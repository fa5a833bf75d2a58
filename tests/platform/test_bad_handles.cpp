// Every operation takes a bad or empty handle quietly.
#include <array>

#include "recorder.h"

namespace {

using namespace plat;

// Passes window and object handles that are zero, already destroyed or simply made up to the
// platform calls, and expects neutral answers: false, 0, an empty value, or -1 from the list box
// calls that return an index. One test runs in three stages, first the window calls, then the
// drawing and memory calls, and last a context whose window has gone. The recorder window class
// gives it a real window to destroy, so that one of the handles was once valid.
class BadHandlesTest : public plattest::PlatformTest {};

// Many calls here have no expectation of their own; for them the check is that they return at all.
TEST_F(BadHandlesTest, OperationsOnDeadHandlesDoNothing) {
  // Four window bytes are reserved, so a window of this class that were still alive would not give
  // an empty window_Bytes.
  register_Recorder(4);
  const Hwnd dead = create_Window(plattest::kRecorder, "gone", 0, 0, 0, 10, 10, 0, 0);
  destroy_Window(dead);
  const Handle deadBrush = create_SolidBrush(0);
  delete_Object(deadBrush);
  for (const Hwnd h : {Hwnd{0}, dead, Hwnd{0xFFFF}}) {
    SCOPED_TRACE(h);
    EXPECT_FALSE(is_Window(h));
    // A child window needs a real parent. For h = 0 another unused number stands in, because a
    // parent of 0 is what top-level windows pass.
    EXPECT_EQ(create_Window(plattest::kRecorder, "x", ws::Child, 0, 0, 5, 5, h ? h : Hwnd{0xFFFE}, 0), 0);
    move_Window(h, 1, 2, 3, 4, true);
    show_Window(h, true);
    EXPECT_FALSE(is_Visible(h));
    enable_Window(h, false);
    raise_Window(h);
    set_WindowText(h, "t");
    EXPECT_EQ(get_WindowText(h), "");
    EXPECT_EQ(get_ClientRect(h), Rect{});
    EXPECT_EQ(get_WindowRect(h), Rect{});
    EXPECT_EQ(get_Parent(h), 0);
    EXPECT_EQ(get_ClassName(h), "");
    EXPECT_TRUE(child_Windows(h).empty());
    EXPECT_EQ(child_WithId(h, 0), 0);
    scroll_Window(h, 5, 5);
    EXPECT_EQ(set_WindowWord(h, 0, 1), 0);
    EXPECT_EQ(get_WindowLong(h, 0), 0);
    EXPECT_TRUE(window_Bytes(h).empty());
    // The recorder answers this message with 42, so 0 shows that its procedure was not reached.
    EXPECT_EQ(send_Message(h, msg::User, 0, 0), 0);
    EXPECT_EQ(def_WindowProc(h, msg::Close, 0, 0), 0);
    EXPECT_FALSE(set_Timer(h, 1, 10));
    EXPECT_FALSE(kill_Timer(h, 1));
    set_Capture(h);
    // The capture was released in SetUp, and a dead window must not take it.
    EXPECT_EQ(get_Capture(), 0);
    invalidate_Rect(h, nullptr, true);
    validate_Rect(h, nullptr);
    update_Window(h);
    EXPECT_EQ(begin_Paint(h), 0);
    end_Paint(h, 0);
    EXPECT_EQ(get_Dc(h), 0);
    release_Dc(h, 0);
    accept_Files(h, true);
    EXPECT_FALSE(render_ToPng(h, "/tmp/never.png"));
    EXPECT_EQ(window_Pixel(h, 0, 0), 0u);
    sim_MouseDown(h, 1, 1);
    sim_MouseMove(h, 1, 1);
    sim_MouseUp(h, 1, 1);
    sim_NcMouseDown(h, 1, 1);
    sim_DropFiles(h, {"/x"});
    edit_SetLimit(h, 3);
    EXPECT_EQ(edit_GetLimit(h), 0);
    edit_SetFont(h, stock_Object(Stock::SystemFont));
    EXPECT_EQ(list_AddString(h, "a"), -1);
    EXPECT_EQ(list_Count(h), 0);
    EXPECT_EQ(list_Text(h, 0), "");
    list_Reset(h);
    EXPECT_EQ(list_CurSel(h), -1);
    list_SetCurSel(h, 0);
    list_SetTopIndex(h, 1);
    EXPECT_EQ(list_TopIndex(h), 0);
    list_SetItemHeight(h, 3);
    scroll_SetRange(h, Bar::Control, 0, 10, true);
    EXPECT_EQ(scroll_SetPos(h, Bar::Vertical, 3, true), 0);
    EXPECT_EQ(scroll_GetPos(h, Bar::Horizontal), 0);
    // Starting at 7 makes the 0 below proof that the call wrote the value, even for a bad handle.
    int lo = 7, hi = 7;
    scroll_GetRange(h, Bar::Control, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(drop_FileCount(h), 0);
    drop_Finish(h);
  }
  sim_Key(vk::Space, " ");  // nobody has the focus
  // Delivers whatever the simulated input above may have queued, which must find no window either.
  pump_Messages();
  // Each number is tried in turn as a context, a bitmap and a memory block, so a call must check
  // the kind of object as well as its existence.
  for (const Handle o : {Handle{0}, deadBrush, Handle{0xFFFF}}) {
    SCOPED_TRACE(o);
    EXPECT_FALSE(delete_Object(o));
    EXPECT_EQ(select_Object(o, stock_Object(Stock::BlackPen)), 0);
    EXPECT_EQ(bitmap_Size(o), Size{});
    std::array<std::uint8_t, 4> bits{};
    EXPECT_EQ(get_BitmapBits(o, bits), 0u);
    EXPECT_FALSE(set_BitmapBits(o, bits));
    move_To(o, 1, 1);
    line_To(o, 5, 5);
    ellipse(o, 0, 0, 5, 5);
    fill_Rect(o, Rect{0, 0, 5, 5}, stock_Object(Stock::BlackBrush));
    frame_Rect(o, Rect{0, 0, 5, 5}, stock_Object(Stock::BlackBrush));
    set_Pixel(o, 1, 1, 0);
    EXPECT_EQ(text_Extent(o, "x"), Size{});
    EXPECT_EQ(line_Height(o), 0);
    EXPECT_FALSE(bit_Blt(o, 0, 0, 1, 1, o, 0, 0));
    EXPECT_EQ(mem_Lock(o), nullptr);
    EXPECT_FALSE(mem_Unlock(o));
    EXPECT_EQ(mem_ReAlloc(o, 10), 0);
    EXPECT_EQ(mem_Size(o), 0u);
  }
  EXPECT_EQ(mem_HandleOf(nullptr), 0);
  // Stock objects survive deletion; a context drawing on a window that went
  // away draws nowhere.
  EXPECT_TRUE(delete_Object(stock_Object(Stock::WhiteBrush)));
  // Deleting a stock object reports success but leaves it usable, so shared brushes outlast a
  // careless owner.
  EXPECT_NE(stock_Object(Stock::WhiteBrush), 0);
  const Hwnd w = create_Window(plattest::kRecorder, "w", ws::Popup | ws::Visible, 0, 0, 10, 10, 0, 0);
  const Dc dc = get_Dc(w);
  // The context is still held when its window goes, so the fill and the read below have no picture
  // to work on.
  destroy_Window(w);
  fill_Rect(dc, Rect{0, 0, 5, 5}, stock_Object(Stock::BlackBrush));
  EXPECT_EQ(get_Pixel(dc, 1, 1), 0u);
  // The context is an object of its own and still has to be deleted after its window.
  EXPECT_TRUE(delete_Dc(dc));
}

}  // namespace
