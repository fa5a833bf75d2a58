// Windows, window words, messages, timers, capture and caption drags.
#include "recorder.h"

namespace {

using namespace plat;
using plattest::received;
using plattest::received_Of;

// Drives the window layer through simulated input and checks what a recording window procedure
// received. Sent messages reach the recorder during the call, while posted messages, input, timers
// and paints wait until the queue is pumped. A typical test therefore creates its windows, pumps
// to drain the start-up traffic, clears the shared record, acts, pumps again and then reads the
// record. Leaving out the clear would mix creation messages into the counts. Expected coordinates
// follow from the frame sizes, which the creation test works out.
class WindowsTest : public plattest::PlatformTest {};

TEST_F(WindowsTest, WindowWordsArePerWindowAndBounded) {
  register_Recorder(12);
  const Hwnd a = create_Window(plattest::kRecorder, "a", 0, 0, 0, 50, 50, 0, 1);
  const Hwnd b = create_Window(plattest::kRecorder, "b", 0, 0, 0, 50, 50, 0, 2);
  ASSERT_TRUE(a && b && a != b);
  for (int off = 0; off < 12; off += 2) {
    // The setter returns the previous word, so 0 also shows that new window words start out
    // zeroed.
    EXPECT_EQ(set_WindowWord(a, off, static_cast<std::int16_t>(100 + off)), 0);
    // Window b gets negative values, -1 to -11, so storage shared with a would show in the
    // read-back below, as would a lost sign.
    set_WindowWord(b, off, static_cast<std::int16_t>(-1 - off));
  }
  for (int off = 0; off < 12; off += 2) {
    EXPECT_EQ(get_WindowWord(a, off), 100 + off);
    EXPECT_EQ(get_WindowWord(b, off), -1 - off);
  }
  EXPECT_EQ(set_WindowWord(a, 4, 7), 104);  // the old word comes back
  set_WindowLong(b, 8, 0x12345678);
  EXPECT_EQ(get_WindowLong(b, 8), 0x12345678);
  EXPECT_EQ(get_WindowWord(b, 8), 0x5678);  // low word first
  EXPECT_EQ(get_WindowWord(b, 10), 0x1234);
  // Outside the 12 bytes: nothing is written, 0 is read.
  EXPECT_EQ(set_WindowWord(a, 11, 5), 0);
  EXPECT_EQ(get_WindowWord(a, 11), 0);
  // A long at 10 needs bytes 10 to 13, and the storage ends at 11, so the whole read yields 0
  // although its first two bytes exist.
  EXPECT_EQ(get_WindowLong(a, 10), 0);
  EXPECT_EQ(get_WindowWord(a, -2), 0);
  // The refused write at offset 11 would have touched the high byte of this word; 110 shows it
  // stayed as it was.
  EXPECT_EQ(get_WindowWord(a, 10), 110);
  EXPECT_EQ(window_Bytes(a).size(), 12u);
  // A destroyed window's handle is dead and not handed out again at once.
  EXPECT_TRUE(destroy_Window(a));
  EXPECT_FALSE(is_Window(a));
  EXPECT_EQ(get_WindowWord(a, 0), 0);
  EXPECT_FALSE(destroy_Window(a));
  // Handing out the dead handle again at once would let a stale copy of it reach the new window.
  const Hwnd c = create_Window(plattest::kRecorder, "c", 0, 0, 0, 50, 50, 0, 3);
  EXPECT_NE(c, a);
}

TEST_F(WindowsTest, CreationSendsCreateSizeMoveWithFrameMetrics) {
  register_Recorder();
  const Hwnd host = make_Host(400, 300);
  // The frame takes 4 pixels left, right and below and 23 above: 400 - 8 = 392 and 300 - 27 = 273.
  EXPECT_EQ(get_ClientRect(host), (Rect{0, 0, 392, 273}));
  received().clear();
  const Hwnd child = create_Window(plattest::kRecorder, "mod", ws::Child | ws::Caption | ws::Visible, 20, 30,
                                   100, 80, host, 5);
  ASSERT_TRUE(child);
  std::vector<MsgId> order;
  for (const Message& m : received())
    if (m.hwnd == child) order.push_back(m.msg);
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order[0], msg::Create);
  EXPECT_EQ(order[1], msg::Size);
  EXPECT_EQ(order[2], msg::Move);
  // Size carries the client area, not the outer size: a captioned child loses 1 pixel left, right
  // and below and 20 above, so 100 by 80 becomes 98 by 59.
  const Message size = received_Of(child, msg::Size).front();
  EXPECT_EQ(lo_Int(size.lParam), 98);
  EXPECT_EQ(hi_Int(size.lParam), 59);
  // Move carries the client origin within the parent: 20 + 1 = 21 and 30 + 20 = 50.
  const Message move = received_Of(child, msg::Move).front();
  EXPECT_EQ(lo_Int(move.lParam), 21);
  EXPECT_EQ(hi_Int(move.lParam), 50);
  EXPECT_EQ(get_Parent(child), host);
  EXPECT_EQ(child_WithId(host, 5), child);
  // The sum runs from the host's screen position, 100, over its frame, 4 and 23, to the child's
  // client origin, 21 and 50. The next check takes the result, (125, 173), back to zero.
  EXPECT_EQ(client_ToScreen(child, Point{0, 0}), (Point{100 + 4 + 21, 100 + 23 + 50}));
  EXPECT_EQ(screen_ToClient(child, Point{125, 173}), (Point{0, 0}));
  EXPECT_GT(desktop_Size().w, 0);
  // Destroying the parent destroys the child, which hears of it.
  received().clear();
  destroy_Window(host);
  EXPECT_FALSE(is_Window(child));
  EXPECT_EQ(received_Of(child, msg::Destroy).size(), 1u);
}

TEST_F(WindowsTest, SentAnswersAtOncePostedArriveLaterInOrder) {
  register_Recorder();
  const Hwnd h = create_Window(plattest::kRecorder, "w", 0, 0, 0, 40, 40, 0, 0);
  received().clear();
  // The recorder answers this message with 42, so the value proves that the window procedure ran
  // before the call returned.
  EXPECT_EQ(send_Message(h, msg::User, 1, 2), 42);
  ASSERT_EQ(received().size(), 1u);
  EXPECT_EQ(send_Message(0, msg::User, 0, 0), 0);
  received().clear();
  ASSERT_TRUE(post_Message(h, msg::User + 1, 10, 0));
  ASSERT_TRUE(post_Message(h, msg::User + 2, 20, 0));
  // Posting only queues: nothing is recorded until the pump below.
  EXPECT_TRUE(received().empty());
  EXPECT_TRUE(pump_Messages());
  ASSERT_EQ(received_Of(h, msg::User + 1).size(), 1u);
  std::vector<MsgId> order;
  for (const Message& m : received())
    if (m.msg > msg::User) order.push_back(m.msg);
  EXPECT_EQ(order, (std::vector<MsgId>{msg::User + 1, msg::User + 2}));
  // Quit ends the loop after what was posted before it.
  received().clear();
  post_Message(h, msg::User + 3, 0, 0);
  post_Quit(3);
  EXPECT_TRUE(quit_Posted());
  EXPECT_EQ(run_MessageLoop(), 3);
  EXPECT_EQ(received_Of(h, msg::User + 3).size(), 1u);
  // The loop consumes the quit request on its way out; left standing, it would end the next loop
  // too.
  EXPECT_FALSE(quit_Posted());
}

TEST_F(WindowsTest, PeekFindsFilteredMessagesWithoutDispatching) {
  register_Recorder();
  const Hwnd a = create_Window(plattest::kRecorder, "a", 0, 0, 0, 40, 40, 0, 0);
  const Hwnd b = create_Window(plattest::kRecorder, "b", 0, 0, 0, 40, 40, 0, 0);
  post_Message(a, msg::User + 1, 0, 0);
  post_Message(b, msg::KeyDown, vk::Space, 0);
  received().clear();
  Message m;
  // Window a does have a message waiting, but it lies outside the key range, so the filter must
  // pass it over.
  EXPECT_FALSE(peek_Message(m, a, msg::KeyFirst, msg::KeyLast, false));
  // Window 0 stands for any window, and the last argument takes the message off the queue, which
  // is why b has nothing left below.
  ASSERT_TRUE(peek_Message(m, 0, msg::KeyFirst, msg::KeyLast, true));
  EXPECT_EQ(m.hwnd, b);
  EXPECT_EQ(m.wParam, vk::Space);
  // A range of 0 to 0 means no filter, so this shows b's queue to be empty.
  EXPECT_FALSE(peek_Message(m, b, 0, 0, false));
  EXPECT_TRUE(received().empty());
  ASSERT_TRUE(peek_Message(m, 0, 0, 0, true));
  EXPECT_EQ(dispatch_Message(m), 0);
  EXPECT_EQ(received_Of(a, msg::User + 1).size(), 1u);
}

TEST_F(WindowsTest, TimerArrivesOncePendingAndStops) {
  register_Recorder();
  const Hwnd h = create_Window(plattest::kRecorder, "t", 0, 0, 0, 40, 40, 0, 0);
  ASSERT_TRUE(set_Timer(h, 7, 5));
  received().clear();
  const std::uint32_t start = clock_Ms();
  // The deadline keeps a timer that never fires from hanging the test, and the unsigned difference
  // stays right when the clock wraps.
  while (received_Of(h, msg::Timer).empty() && clock_Ms() - start < 5000) {
    wait_ForMessage(100);
    pump_Messages();
  }
  const auto ticks = received_Of(h, msg::Timer);
  ASSERT_FALSE(ticks.empty());
  EXPECT_EQ(ticks.front().wParam, 7);
  // However long nobody looks, one Timer message waits per timer.
  received().clear();
  // Sixty milliseconds cover about twelve periods of the 5 ms timer, yet these must not pile up as
  // twelve messages.
  sleep_Ms(60);
  wait_ForMessage(50);
  Message m;
  int queued = 0;
  while (peek_Message(m, h, msg::Timer, msg::Timer, true)) ++queued;
  EXPECT_LE(queued, 1);
  EXPECT_TRUE(kill_Timer(h, 7));
  EXPECT_FALSE(kill_Timer(h, 7));
  EXPECT_FALSE(set_Timer(0, 1, 10));
}

TEST_F(WindowsTest, CapturedWindowGetsMovesOutsideItself) {
  register_Recorder();
  const Hwnd host = make_Host();
  const Hwnd a = create_Window(plattest::kRecorder, "a", ws::Child | ws::Visible, 10, 10, 50, 50, host, 1);
  const Hwnd b = create_Window(plattest::kRecorder, "b", ws::Child | ws::Visible, 200, 10, 50, 50, host, 2);
  pump_Messages();
  EXPECT_EQ(set_Capture(a), 0);
  EXPECT_EQ(get_Capture(), a);
  received().clear();
  // Captured moves are given in a's coordinates: b's (5, 5) is host (205, 15), and less a's origin
  // (10, 10) that is (195, 5). The host's (0, 0) becomes (-10, -10), so the packed halves must be
  // read as signed.
  sim_MouseMove(b, 5, 5);
  sim_MouseMove(host, 0, 0);
  pump_Messages();
  const auto moves = received_Of(a, msg::MouseMove);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(lo_Int(moves[0].lParam), 195);  // beyond a's 50-pixel width
  EXPECT_EQ(hi_Int(moves[0].lParam), 5);
  EXPECT_EQ(lo_Int(moves[1].lParam), -10);
  EXPECT_EQ(hi_Int(moves[1].lParam), -10);
  EXPECT_TRUE(received_Of(b, msg::MouseMove).empty());
  // With the capture released, the press and release below go to b, the window under the pointer.
  release_Capture();
  received().clear();
  sim_MouseDown(b, 3, 4);
  sim_MouseUp(b, 3, 4);
  pump_Messages();
  const auto downs = received_Of(b, msg::LButtonDown);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].wParam & mk::LButton, mk::LButton);
  EXPECT_EQ(lo_Int(downs[0].lParam), 3);
  EXPECT_EQ(hi_Int(downs[0].lParam), 4);
  EXPECT_EQ(received_Of(b, msg::LButtonUp).size(), 1u);
  EXPECT_TRUE(received_Of(a, msg::LButtonDown).empty());
}

TEST_F(WindowsTest, CaptionDragMovesTheWindowAndReportsMoves) {
  register_Recorder();
  const Hwnd host = make_Host();
  const Hwnd c = create_Window(plattest::kRecorder, "mod", ws::Child | ws::Caption | ws::Visible, 20, 30, 100,
                               80, host, 1);
  pump_Messages();
  received().clear();
  // Caption positions count from the window's outer corner, so (10, 5) in a window at (20, 30) is
  // host client (30, 35), the anchor of the drag.
  sim_NcMouseDown(c, 10, 5);  // on the caption
  pump_Messages();
  const auto downs = received_Of(c, msg::NcLButtonDown);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].wParam, ht::Caption);
  sim_NcMouseMove(c, 40, 15);  // 30 right, 10 down
  pump_Messages();
  EXPECT_EQ(window_RectInParent(c), (Rect{50, 40, 150, 120}));
  // The mouse may leave the window; the drag follows it. The press was at
  // host client (30, 35).
  sim_MouseMove(host, 110, 105);
  // The release repeats the last position, so it ends the drag without a further Move. From the
  // anchor (30, 35) to (110, 105) is 80 right and 70 down, which takes the corner from (20, 30) to
  // (100, 100).
  sim_MouseUp(host, 110, 105);
  pump_Messages();
  EXPECT_EQ(window_RectInParent(c), (Rect{100, 100, 200, 180}));
  const auto moves = received_Of(c, msg::Move);
  // One Move per changed position, with client origins: 50 + 1 and 40 + 20, then 100 + 1 and 100 +
  // 20.
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(lo_Int(moves[0].lParam), 51);
  EXPECT_EQ(hi_Int(moves[0].lParam), 60);
  EXPECT_EQ(lo_Int(moves[1].lParam), 101);
  EXPECT_EQ(hi_Int(moves[1].lParam), 120);
  EXPECT_FALSE(received_Of(c, msg::NcMouseMove).empty());
  // Released: further moves leave it where it is.
  sim_MouseMove(host, 10, 10);
  pump_Messages();
  EXPECT_EQ(window_RectInParent(c), (Rect{100, 100, 200, 180}));
}

TEST_F(WindowsTest, DraggedWindowsOldPlaceRepaints) {
  register_Recorder();
  const Hwnd host = make_Host();
  const Hwnd a = create_Window(plattest::kRecorder, "a", ws::Child | ws::Caption | ws::Visible, 20, 30, 100, 80,
                               host, 1);
  // The two windows overlap in host x 60 to 120 and y 50 to 110, so the place a leaves includes
  // part of b.
  const Hwnd b = create_Window(plattest::kRecorder, "b", ws::Child | ws::Caption | ws::Visible, 60, 50, 100, 80,
                               host, 2);
  pump_Messages();
  received().clear();
  sim_NcMouseDown(a, 10, 5);
  // Moving 200 to the right puts a at x 220 to 320, well clear of b, which ends at 160.
  sim_NcMouseMove(a, 210, 5);
  sim_MouseUp(host, 230, 35);
  pump_Messages();
  // The host paints where a was, and b, which the host does not clip,
  // repaints the part of it the host's painting reaches.
  EXPECT_FALSE(received_Of(host, msg::Paint).empty());
  EXPECT_FALSE(received_Of(b, msg::Paint).empty());
}

TEST_F(WindowsTest, KeysGoToTheFocusWindowWithCharacters) {
  register_Recorder();
  const Hwnd host = make_Host();
  const Hwnd a = create_Window(plattest::kRecorder, "a", ws::Child | ws::Visible, 0, 0, 50, 50, host, 1);
  received().clear();
  // The return value is the window that had the focus before: none here, then a when the host
  // takes it.
  EXPECT_EQ(set_Focus(a), 0);
  EXPECT_EQ(received_Of(a, msg::SetFocus).size(), 1u);
  EXPECT_EQ(set_Focus(host), a);
  EXPECT_EQ(received_Of(a, msg::KillFocus).size(), 1u);
  set_Focus(a);
  received().clear();
  sim_Key(vk::KeyA, "a");
  sim_Key(vk::Back);
  // With Alt held, the key arrives as SysKeyDown and SysKeyUp, and as no text is given no
  // character follows. Backspace above has no text either, yet yields character 8.
  sim_Key(static_cast<WParam>(vk::KeyA + 3), "", 0x100);  // Alt+D
  pump_Messages();
  std::vector<std::pair<MsgId, WParam>> got;
  for (const Message& m : received())
    if (m.hwnd == a && m.msg >= msg::KeyFirst && m.msg <= msg::KeyLast) got.emplace_back(m.msg, m.wParam);
  const std::vector<std::pair<MsgId, WParam>> want = {
      {msg::KeyDown, vk::KeyA}, {msg::Char, 'a'},          {msg::KeyUp, vk::KeyA},
      {msg::KeyDown, vk::Back}, {msg::Char, 8},            {msg::KeyUp, vk::Back},
      {msg::SysKeyDown, vk::KeyA + 3}, {msg::SysKeyUp, vk::KeyA + 3}};
  EXPECT_EQ(got, want);
  EXPECT_TRUE(received_Of(host, msg::KeyDown).empty());
}

TEST_F(WindowsTest, ScrollingMovesChildrenAndInvalidatesTheStrip) {
  register_Recorder(0, stock_Object(Stock::BlackBrush));
  const Hwnd host = make_Host();
  const Hwnd dog = create_Window(plattest::kRecorder, "dog", ws::Child | ws::Visible, 0, 0, 200, 150, host, 1);
  const Hwnd mod = create_Window(plattest::kRecorder, "m", ws::Child | ws::Caption | ws::Visible, 20, 30, 60, 50,
                                 dog, 2);
  pump_Messages();
  received().clear();
  // Children shift with the content: the module goes from x 20 to -80, and its client origin to
  // -79. The strip uncovered in the 200-pixel window is x 100 to 200.
  scroll_Window(dog, -100, 0);
  EXPECT_EQ(window_RectInParent(mod), (Rect{-80, 30, -20, 80}));
  const auto moves = received_Of(mod, msg::Move);
  // The Move is already recorded before any pumping, so scrolling sends it directly; the repaint
  // has to wait for the pump.
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(lo_Int(moves[0].lParam), -79);
  pump_Messages();
  EXPECT_EQ(received_Of(dog, msg::Paint).size(), 1u) << "the uncovered strip is repainted";
}

TEST_F(WindowsTest, DroppedFilesReachTheAcceptingWindow) {
  register_Recorder();
  const Hwnd host = make_Host();
  const Hwnd child = create_Window(plattest::kRecorder, "c", ws::Child | ws::Visible, 120, 0, 100, 100, host, 1);
  // Only the host accepts files, so a drop on its child is passed up to it, with the point
  // converted: (5, 6) in a child at (120, 0) is (125, 6).
  accept_Files(host, true);
  pump_Messages();
  received().clear();
  sim_DropFiles(child, {"/tmp/SONG.MID", "/tmp/b.net"}, 5, 6);
  pump_Messages();
  const auto drops = received_Of(host, msg::DropFiles);
  ASSERT_EQ(drops.size(), 1u);
  const WParam drop = drops[0].wParam;
  EXPECT_EQ(drop_FileCount(drop), 2);
  EXPECT_EQ(drop_FileName(drop, 0), "/tmp/SONG.MID");
  // Two files have the indices 0 and 1; an index past the end gives an empty name.
  EXPECT_EQ(drop_FileName(drop, 2), "");
  EXPECT_EQ(drop_Point(drop), (Point{125, 6}));
  // The names and the point must be read before this call, because it ends the life of the drop
  // and the count is 0 afterwards.
  drop_Finish(drop);
  EXPECT_EQ(drop_FileCount(drop), 0);
  accept_Files(host, false);
  received().clear();
  sim_DropFiles(child, {"/tmp/x.net"});
  pump_Messages();
  EXPECT_TRUE(received_Of(host, msg::DropFiles).empty());
}

}  // namespace
