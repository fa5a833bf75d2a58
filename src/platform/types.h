// Basic types, message numbers, styles and key codes of the platform layer.
//
// Handles are 16-bit, because the program keeps window, bitmap and memory
// handles in 16-bit window words. Message numbers follow the classic values so
// that traces read as expected.
#pragma once

#include <cstdint>

namespace plat {

using Hwnd = std::uint16_t;    // window handle; 0 = none
using Handle = std::uint16_t;  // drawing object, device context or memory block; 0 = none
using Dc = std::uint16_t;      // drawing context handle; 0 = none
using MsgId = std::uint16_t;
using WParam = std::uint16_t;
using LParam = std::intptr_t;  // wide enough for a pointer
using Result = std::intptr_t;
using WndProc = Result (*)(Hwnd, MsgId, WParam, LParam);

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int w = 0;
  int h = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// Right and bottom edges are exclusive.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  constexpr int width() const { return right - left; }
  constexpr int height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// 0x00BBGGRR, the classic colour word.
using Color = std::uint32_t;
constexpr Color rgb(int r, int g, int b) {
  return static_cast<Color>((r & 255) | ((g & 255) << 8) | ((b & 255) << 16));
}
constexpr int red_Of(Color c) { return c & 255; }
constexpr int green_Of(Color c) { return (c >> 8) & 255; }
constexpr int blue_Of(Color c) { return (c >> 16) & 255; }

// The 32-bit message parameter packs two 16-bit halves.
constexpr LParam make_LParam(int lo, int hi) {
  return static_cast<LParam>(static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::uint16_t>(lo)) |
      (static_cast<std::uint32_t>(static_cast<std::uint16_t>(hi)) << 16)));
}
constexpr std::uint16_t lo_Word(LParam l) { return static_cast<std::uint16_t>(l & 0xFFFF); }
constexpr std::uint16_t hi_Word(LParam l) { return static_cast<std::uint16_t>((l >> 16) & 0xFFFF); }
// Signed halves, for mouse positions (negative while the mouse is captured).
constexpr int lo_Int(LParam l) { return static_cast<std::int16_t>(lo_Word(l)); }
constexpr int hi_Int(LParam l) { return static_cast<std::int16_t>(hi_Word(l)); }

namespace msg {
constexpr MsgId Null = 0x0000;
constexpr MsgId Create = 0x0001;       // lParam: const CreateInfo*; return -1 to refuse
constexpr MsgId Destroy = 0x0002;
constexpr MsgId Move = 0x0003;         // lParam: client origin (x, y) in parent client coordinates
constexpr MsgId Size = 0x0005;         // lParam: client (width, height)
constexpr MsgId Activate = 0x0006;     // wParam: 0 inactive, 1 active, 2 activated by click
constexpr MsgId SetFocus = 0x0007;     // wParam: window that lost the focus
constexpr MsgId KillFocus = 0x0008;    // wParam: window that gets the focus
constexpr MsgId SetText = 0x000C;      // lParam: const char*
constexpr MsgId GetText = 0x000D;      // wParam: buffer size; lParam: char*
constexpr MsgId Paint = 0x000F;
constexpr MsgId Close = 0x0010;
constexpr MsgId Quit = 0x0012;         // wParam: exit code
constexpr MsgId EraseBkgnd = 0x0014;   // wParam: Dc
constexpr MsgId ShowWindow = 0x0018;   // wParam: 1 shown, 0 hidden
constexpr MsgId NcMouseMove = 0x00A0;  // wParam: hit code; lParam: screen position
constexpr MsgId NcLButtonDown = 0x00A1;
constexpr MsgId NcLButtonUp = 0x00A2;
constexpr MsgId KeyFirst = 0x0100;
constexpr MsgId KeyDown = 0x0100;      // wParam: virtual key; lParam: repeat count, bit 29 Alt, bit 30 was down, bit 31 released
constexpr MsgId KeyUp = 0x0101;
constexpr MsgId Char = 0x0102;         // wParam: character code
constexpr MsgId SysKeyDown = 0x0104;   // keys with Alt held
constexpr MsgId SysKeyUp = 0x0105;
constexpr MsgId SysChar = 0x0106;
constexpr MsgId KeyLast = 0x0108;
constexpr MsgId Command = 0x0111;      // wParam: control id; lParam: (control window, notification code)
constexpr MsgId Timer = 0x0113;        // wParam: timer id
constexpr MsgId HScroll = 0x0114;      // wParam: scroll code; lParam: (position, scroll bar control or 0)
constexpr MsgId VScroll = 0x0115;
constexpr MsgId MouseFirst = 0x0200;
constexpr MsgId MouseMove = 0x0200;    // wParam: key flags; lParam: client position
constexpr MsgId LButtonDown = 0x0201;
constexpr MsgId LButtonUp = 0x0202;
constexpr MsgId LButtonDblClk = 0x0203;
constexpr MsgId RButtonDown = 0x0204;
constexpr MsgId RButtonUp = 0x0205;
constexpr MsgId MButtonDown = 0x0207;
constexpr MsgId MButtonUp = 0x0208;
constexpr MsgId MouseLast = 0x0209;
constexpr MsgId DropFiles = 0x0233;    // wParam: drop handle (see drop_FileName)
constexpr MsgId User = 0x0400;         // first number free for the program's own messages
}  // namespace msg

// Mouse message key flags (wParam).
namespace mk {
constexpr WParam LButton = 0x0001;
constexpr WParam RButton = 0x0002;
constexpr WParam Shift = 0x0004;
constexpr WParam Control = 0x0008;
constexpr WParam MButton = 0x0010;
}  // namespace mk

// Hit codes of non-client mouse messages.
namespace ht {
constexpr WParam Nowhere = 0;
constexpr WParam Client = 1;
constexpr WParam Caption = 2;
constexpr WParam Border = 18;
}  // namespace ht

// Scroll codes (wParam of HScroll / VScroll).
namespace sb {
constexpr WParam LineUp = 0;  // also line left
constexpr WParam LineDown = 1;
constexpr WParam PageUp = 2;
constexpr WParam PageDown = 3;
constexpr WParam ThumbPosition = 4;  // end of a thumb drag, position in lParam
constexpr WParam ThumbTrack = 5;     // during a thumb drag
constexpr WParam Top = 6;
constexpr WParam Bottom = 7;
constexpr WParam EndScroll = 8;
}  // namespace sb

// Window styles.
namespace ws {
constexpr std::uint32_t Overlapped = 0x00000000;
constexpr std::uint32_t Popup = 0x80000000;
constexpr std::uint32_t Child = 0x40000000;
constexpr std::uint32_t Visible = 0x10000000;
constexpr std::uint32_t Disabled = 0x08000000;
constexpr std::uint32_t ClipSiblings = 0x04000000;
constexpr std::uint32_t ClipChildren = 0x02000000;
constexpr std::uint32_t Caption = 0x00C00000;  // includes Border
constexpr std::uint32_t Border = 0x00800000;
constexpr std::uint32_t VScroll = 0x00200000;
constexpr std::uint32_t HScroll = 0x00100000;
constexpr std::uint32_t SysMenu = 0x00080000;
constexpr std::uint32_t ThickFrame = 0x00040000;
constexpr std::uint32_t MinimizeBox = 0x00020000;
constexpr std::uint32_t MaximizeBox = 0x00010000;
constexpr std::uint32_t OverlappedWindow = Caption | SysMenu | ThickFrame | MinimizeBox | MaximizeBox;
// Styles of the system controls (low 16 bits).
constexpr std::uint32_t EditMultiLine = 0x0004;
constexpr std::uint32_t EditAutoVScroll = 0x0040;
constexpr std::uint32_t EditAutoHScroll = 0x0080;
constexpr std::uint32_t ListNotify = 0x0001;
constexpr std::uint32_t ListSort = 0x0002;
constexpr std::uint32_t ListNoIntegralHeight = 0x0100;
constexpr std::uint32_t ButtonDefault = 0x0001;
// A "scrollbar" control is horizontal unless it has this style or is taller
// than wide.
constexpr std::uint32_t ScrollBarVert = 0x0001;
}  // namespace ws

// Class styles.
namespace cs {
constexpr std::uint32_t VRedraw = 0x0001;
constexpr std::uint32_t HRedraw = 0x0002;
// A second left click in quick succession arrives as LButtonDblClk (without
// it, as a second LButtonDown).
constexpr std::uint32_t DblClks = 0x0008;
constexpr std::uint32_t ByteAlignWindow = 0x2000;
}  // namespace cs

// Notification codes of the system controls (high word of a Command lParam).
namespace notify {
constexpr std::uint16_t ButtonClicked = 0;
constexpr std::uint16_t ListSelChange = 1;
constexpr std::uint16_t ListDblClk = 2;
constexpr std::uint16_t EditChange = 0x0300;
constexpr std::uint16_t EditMaxText = 0x0501;  // the text is full, or Enter was pressed
}  // namespace notify

// Virtual key codes (wParam of KeyDown / KeyUp). Letters and digits are their
// upper-case ASCII codes.
namespace vk {
constexpr WParam Back = 0x08;
constexpr WParam Tab = 0x09;
constexpr WParam Return = 0x0D;
constexpr WParam Shift = 0x10;
constexpr WParam Control = 0x11;
constexpr WParam Menu = 0x12;  // Alt
constexpr WParam Pause = 0x13;
constexpr WParam Escape = 0x1B;
constexpr WParam Space = 0x20;
constexpr WParam Prior = 0x21;  // Page Up
constexpr WParam Next = 0x22;   // Page Down
constexpr WParam End = 0x23;
constexpr WParam Home = 0x24;
constexpr WParam Left = 0x25;
constexpr WParam Up = 0x26;
constexpr WParam Right = 0x27;
constexpr WParam Down = 0x28;
constexpr WParam Insert = 0x2D;
constexpr WParam Delete = 0x2E;
constexpr WParam Key0 = 0x30;
constexpr WParam KeyA = 0x41;
constexpr WParam Numpad0 = 0x60;
constexpr WParam F1 = 0x70;
}  // namespace vk

// Answers of message boxes and dialog buttons.
namespace id {
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Yes = 6;
constexpr int No = 7;
}  // namespace id

}  // namespace plat
