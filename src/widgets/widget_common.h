// Helpers shared by the widget window procedures.
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "platform/types.h"
#include "platform/window.h"

namespace tes {

// The auto-repeat timer of the arrow buttons.
constexpr int kRepeatTimer = 123;
constexpr std::uint32_t kRepeatPeriodMs = 40;
// Arrow steps start on this tick of the repeat timer.
constexpr int kRepeatDelayTicks = 4;

// Window words of the spin controls (Cycle, KCycle, MusicNote).
namespace spinword {
constexpr int Width = 0;
constexpr int Height = 2;
constexpr int Min = 4;      // KCycle: the choice block
constexpr int Max = 6;      // KCycle: the number of choices
constexpr int Value = 8;    // KCycle: the choice index
constexpr int Hot = 10;
constexpr int Longest = 12; // KCycle only
}  // namespace spinword

namespace bandword {
constexpr int Low = 0;
constexpr int High = 2;
constexpr int Width = 4;
constexpr int Height = 6;
constexpr int Vertical = 8;
}  // namespace bandword

namespace switchword {
constexpr int Bits = 0;  // 32-bit, bit 31 = leftmost switch
constexpr int Width = 4;
constexpr int Height = 6;
}  // namespace switchword

namespace graphword {
constexpr int Count = 0;
constexpr int Block = 2;
}  // namespace graphword

namespace bmpword {
constexpr int Width = 0;
constexpr int Height = 2;
constexpr int Bitmap = 4;  // -1 = not made yet
constexpr int OffsetX = 6;
constexpr int OffsetY = 8;
constexpr int PointerX = 10;
constexpr int PointerY = 12;
}  // namespace bmpword

namespace iconword {
constexpr int Face = 0;
constexpr int First = 2;
constexpr int Second = 4;
}  // namespace iconword

constexpr int kEditId = 2345;

inline int word(plat::Hwnd h, int offset) { return plat::get_WindowWord(h, offset); }
inline void put_Word(plat::Hwnd h, int offset, int value) {
  plat::set_WindowWord(h, offset, static_cast<std::int16_t>(value));
}
// Handles live in window words as 16-bit values.
inline plat::Handle word_Handle(plat::Hwnd h, int offset) {
  return static_cast<plat::Handle>(plat::get_WindowWord(h, offset));
}

// Clamps to the range of a 16-bit window word.
int clamp_Word(long long v);
// Truncates toward zero, clamped to the int range (positions far outside a
// window stay finite).
int trunc_Int(double v);

// The widget's notification to its parent: Command with the widget's
// control id, lParam = (widget, flags). Posted, never waited for.
void notify_Parent(plat::Hwnd widget, int flags);
// Keeps the value before the first change of a gesture.
void save_PrevValue(int first, int second);
// Copies w x h of a bitmap to (x, y) of a context.
void draw_Bitmap(plat::Dc dc, plat::Handle bitmap, int x, int y, int w, int h);
// A pen, brush or bitmap chosen into a context for one scope: the object it
// replaced is chosen again at the end, and one made for the scope is
// deleted then.
class ChosenObject {
 public:
  enum Ownership { Borrowed, Made };
  ChosenObject(plat::Dc dc, plat::Handle object, Ownership ownership = Borrowed)
      : dc_(dc), object_(object), old_(plat::select_Object(dc, object)), made_(ownership == Made) {}
  ~ChosenObject() {
    plat::select_Object(dc_, old_);
    if (made_) plat::delete_Object(object_);
  }
  ChosenObject(const ChosenObject&) = delete;
  ChosenObject& operator=(const ChosenObject&) = delete;

 private:
  plat::Dc dc_;
  plat::Handle object_;
  plat::Handle old_;
  bool made_;
};

// Mouse position of a mouse message (signed: negative while captured).
inline plat::Point mouse_Point(plat::LParam l) { return {plat::lo_Int(l), plat::hi_Int(l)}; }

}  // namespace tes
