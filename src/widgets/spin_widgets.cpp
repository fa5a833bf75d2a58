// The spin controls: Cycle (a number), KCycle (a choice from a list) and
// MusicNote (a note). They share one behaviour; `Spin` tells them apart where
// they differ.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/shell_state.h"
#include "platform/gdi.h"
#include "platform/memory.h"
#include "platform/window.h"
#include "widgets/widget_classes.h"
#include "widgets/widget_common.h"
#include "widgets/widget_create.h"
#include "widgets/widget_state.h"

namespace tes {
namespace {

using namespace plat;

// For Cycle and MusicNote the Min and Max words are the value's limits. For KCycle, Min holds the
// handle of the choice text and Max the number of choices.
enum class Spin { Cycle, KCycle, MusicNote };

constexpr std::string_view kDefaultChoices = "s;o;l;";
constexpr int kChoiceBlockBytes = 256;
constexpr Color kLightGrey = rgb(192, 192, 192);

int value_Of(Hwnd h) { return word(h, spinword::Value); }

// activeValue is shared by the widgets and has to follow the window word, which is the lasting
// copy.
void store_Value(Hwnd h, int v) {
  put_Word(h, spinword::Value, v);
  activeValue = static_cast<std::int16_t>(v);
}

void repaint(Hwnd h) { invalidate_Rect(h, nullptr, true); }

// The piece of a ";"-separated list at `index`; empty when there is none.
std::string_view choice_At(std::string_view list, int index) {
  if (index < 0) return {};
  std::size_t start = 0;
  // Each round skips one piece. In "a;bb;c" index 1 starts at 2 and ends before the mark at 4,
  // giving "bb". Running out of marks means that there is no such piece.
  for (int i = 0; i < index; ++i) {
    const std::size_t semi = list.find(';', start);
    if (semi == std::string_view::npos) return {};
    start = semi + 1;
  }
  const std::size_t end = list.find(';', start);
  return list.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

int longest_Choice(std::string_view list, int count) {
  std::size_t longest = 0;
  for (int i = 0; i < count; ++i) longest = std::max(longest, choice_At(list, i).size());
  return static_cast<int>(longest);
}

// Calls f with the text of the KCycle's choice block (bounded by the block).
template <typename F>
void with_Choices(Hwnd h, F&& f) {
  const Handle block = word_Handle(h, spinword::Min);
  auto* text = static_cast<const char*>(mem_Lock(block));
  if (text == nullptr) {
    f(std::string_view{});
    return;
  }
  // The length is limited by the block's size, so text without a closing zero is not read past its
  // end. The view is valid only during the call, because the block is unlocked right after.
  f(std::string_view(text, strnlen(text, mem_Size(block))));
  mem_Unlock(block);
}

// A proposed new value: Cycle and MusicNote drop it outside their range, a
// KCycle wraps around. Either way the gesture counts as a change.
void propose(Spin kind, Hwnd h, int v) {
  if (kind == Spin::KCycle) {
    // With 3 choices, a step up from 2 gives 3 and wraps to 0, and a step down from 0 gives -1 and
    // wraps to 2. An empty list has only the value 0.
    const int count = word(h, spinword::Max);
    if (count <= 0) {
      v = 0;
    } else if (v < 0) {
      v = count - 1;
    } else if (v >= count) {
      v = 0;
    }
    store_Value(h, v);
    repaint(h);
  } else if (v >= word(h, spinword::Min) && v <= word(h, spinword::Max)) {
    store_Value(h, v);
    repaint(h);
  }
  widgetChanged = true;
}

void on_Create(Spin kind, Hwnd h) {
  switch (kind) {
    case Spin::Cycle:
      freshEntry = true;
      break;
    case Spin::KCycle: {
      const Handle block = mem_Alloc(kChoiceBlockBytes);
      if (auto* p = static_cast<char*>(mem_Lock(block))) {
        std::memcpy(p, kDefaultChoices.data(), kDefaultChoices.size());
        mem_Unlock(block);
      }
      // The window owns this block from here on and frees it when destroyed.
      put_Word(h, spinword::Min, block);
      put_Word(h, spinword::Max, 3);
      put_Word(h, spinword::Longest, 1);
      freshEntry = true;
      break;
    }
    case Spin::MusicNote:
      // 24 is shown as "C 3".
      put_Word(h, spinword::Value, 24);
      widgetChanged = false;
      break;
  }
  put_Word(h, spinword::Hot, 0);
}

void on_MouseMove(Hwnd h, Point p) {
  const bool wasHot = word(h, spinword::Hot) != 0;
  // The zone reaches a little past the stored size: with a width of 60, x from 1 to 61 counts as
  // inside.
  const bool hot = p.x > 0 && p.x < word(h, spinword::Width) + 2 && p.y > 0 && p.y < word(h, spinword::Height) + 2;
  if (hot && !wasHot) {
    set_Focus(h);
    // The capture is what lets the widget see the move that leaves it; without it the hot state
    // would never be taken back.
    set_Capture(h);
    freshEntry = true;
    put_Word(h, spinword::Hot, 1);
    repaint(h);
  } else if (!hot && wasHot) {
    put_Word(h, spinword::Hot, 0);
    repaint(h);
    if (get_Capture() == h) release_Capture();
    // The report is 1 when nothing changed, which only returns the focus, and 3 after a change.
    // widgetChanged must be read here before it is cleared below.
    notify_Parent(h, 1 + 2 * widgetChanged);
    // Also when a click on the text started the timer: its button-up will
    // not come here once the capture is gone.
    kill_Timer(h, kRepeatTimer);
    stepDir = 0;
    widgetChanged = false;
  }
  activeHot = hot ? 1 : 0;
}

void on_ButtonDown(Spin kind, Hwnd h, Point p) {
  // x below 13 steps down, 13 to 26 steps up, and anything further right is the text with no step.
  stepDir = p.x < 13 ? -1 : (p.x <= 26 ? 1 : 0);
  // A click on a KCycle's text marks it changed without changing it.
  if (stepDir != 0 || kind == Spin::KCycle) {
    // The old value is saved before the new one is stored, as the parent puts it into the undo
    // journal.
    save_PrevValue(value_Of(h), 0);
    freshEntry = true;
    propose(kind, h, value_Of(h) + stepDir);
  }
  repeatTicks = 0;
  set_Timer(h, kRepeatTimer, kRepeatPeriodMs);
}

void on_Timer(Spin kind, Hwnd h) {
  // The count stops at its upper limit, so holding the button for long cannot overflow it.
  if (repeatTicks < INT16_MAX) ++repeatTicks;
  // Ticks before the delay has passed do nothing; from then on every tick makes a step, so a short
  // click steps once.
  if (repeatTicks < kRepeatDelayTicks) return;
  if (stepDir != 0 || kind == Spin::KCycle) {
    save_PrevValue(value_Of(h), 0);
    propose(kind, h, value_Of(h) + stepDir);
  }
}

void on_ButtonUp(Spin kind, Hwnd h) {
  stepDir = 0;
  repaint(h);
  kill_Timer(h, kRepeatTimer);
  // A Cycle reports when the button is released. The other kinds report mouse changes later, when
  // the pointer leaves.
  if (kind == Spin::Cycle) notify_Parent(h, 2 * widgetChanged);
}

int digit_Of(WParam key) {
  if (key >= vk::Key0 && key <= vk::Key0 + 9) return key - vk::Key0;
  if (key >= vk::Numpad0 && key <= vk::Numpad0 + 9) return key - vk::Numpad0;
  return -1;
}

void on_KeyDown(Spin kind, Hwnd h, WParam key, LParam l) {
  // A Cycle takes keys only while the pointer is over it.
  if (kind == Spin::Cycle && word(h, spinword::Hot) == 0) return;
  save_PrevValue(value_Of(h), 0);
  const int v = value_Of(h);
  const int digit = kind == Spin::Cycle ? digit_Of(key) : -1;
  if (digit >= 0) {
    // The first digit replaces the old value and later ones are appended: 4 and then 2 give 0 x 10
    // + 4 = 4 and 4 x 10 + 2 = 42. If Max is 40, the 42 is dropped and 4 stays.
    const int base = freshEntry ? 0 : v;
    freshEntry = false;
    propose(kind, h, base * 10 + digit);
  } else if (kind == Spin::Cycle && key == vk::Shift) {
    shiftDown = true;
    return;
  } else if (key == vk::Right) {
    // With Shift held, a Cycle jumps straight to its limit; otherwise the arrow keys move by one,
    // and a KCycle wraps at the ends.
    propose(kind, h, kind == Spin::Cycle && shiftDown ? word(h, spinword::Max) : v + 1);
  } else if (key == vk::Left) {
    propose(kind, h, kind == Spin::Cycle && shiftDown ? word(h, spinword::Min) : v - 1);
  } else if (kind == Spin::Cycle && key == vk::Back) {
    return;  // handled as a character
  } else {
    // The main window's character commands keep working over a widget.
    if (hWndMain != 0) post_Message(hWndMain, msg::Char, key, l);
    return;
  }
  widgetChanged = true;
  // Code 2 reports the change without the focus bit, so that typing can go on in this widget.
  notify_Parent(h, 2);
}

void on_Char(Spin kind, Hwnd h, WParam ch) {
  if (kind == Spin::KCycle) {
    // The space bar ends a choice: it gives the focus back and reports a change if there was one.
    if (ch == ' ') notify_Parent(h, 1 + 2 * widgetChanged);
    return;
  }
  save_PrevValue(value_Of(h), 0);
  if (ch == vk::Back) {
    // Integer division removes the last digit: 42 becomes 4, and 4 becomes 0.
    store_Value(h, value_Of(h) / 10);
    repaint(h);
  } else if (ch == '-') {
    // The sign change passes through the range test, so 5 stays 5 when Min is 0.
    propose(kind, h, -value_Of(h));
  }
}

void draw_Arrows(Dc dc, int height) {
  // The arrow being pressed is drawn one pixel further right and down, which makes it look pushed
  // in.
  const int dl = stepDir < 0 ? 1 : 0;
  const int dr = stepDir > 0 ? 1 : 0;
  {
    const ChosenObject blue(dc, create_SolidBrush(rgb(0, 0, 255)), ChosenObject::Made);
    rectangle(dc, 1 + dl, 1 + dl, 11 + dl, height - 1 + dl);
    rectangle(dc, 14 + dr, 1 + dr, 24 + dr, height - 1 + dr);
  }
  const ChosenObject pen(dc, stock_Object(Stock::WhitePen));
  const int mid = height / 2;
  // Five upright lines build each arrow head, from 1 pixel high at the tip to 9 at the base. The
  // extra 1 is there because a line leaves out its end point. The left tip is at x = 3, the right
  // one at 21.
  for (int i = 0; i <= 4; ++i) {
    move_To(dc, 3 + i + dl, mid - i + dl);
    line_To(dc, 3 + i + dl, mid + i + 1 + dl);
    move_To(dc, 21 - i + dr, mid - i + dr);
    line_To(dc, 21 - i + dr, mid + i + 1 + dr);
  }
}

// "C 3 ": the note name from the table and the octave (value div 12 + 1).
void note_Text(int value, char out[5]) {
  static constexpr std::string_view kNames = "C C#D D#E F F#G G#A A#B ";
  char buf[16];
  std::snprintf(buf, sizeof buf, "  %1.1d  ", value / 12 + 1);
  // The second remainder keeps the table index from 0 to 11 for negative values too: -1 gives 11.
  // For 61 the pitch is 1 and the octave 61 / 12 + 1 = 6, so the text is "C#6 "; 127 gives "G 11",
  // which fills all four characters.
  const int pitch = ((value % 12) + 12) % 12;
  buf[0] = kNames[2 * pitch];
  buf[1] = kNames[2 * pitch + 1];
  std::memcpy(out, buf, 4);
  out[4] = 0;
}

void paint(Spin kind, Hwnd h) {
  PaintInfo info;
  const Dc dc = begin_Paint(h, &info);
  const int width = word(h, spinword::Width);
  const int height = word(h, spinword::Height);
  // MusicNote has no class background: an erase request clears it here.
  if (kind == Spin::MusicNote && info.erase) fill_Rect(dc, get_ClientRect(h), stock_Object(Stock::WhiteBrush));
  const Handle oldFont = widgetFont != 0 ? select_Object(dc, widgetFont) : 0;

  draw_Arrows(dc, height);

  const bool hot = word(h, spinword::Hot) != 0;
  // A MusicNote keeps x = 26 to 39 free for its note picture, so its text area starts further
  // right.
  const int textLeft = kind == Spin::MusicNote ? 40 : 26;
  if (hot) fill_Rect(dc, Rect{textLeft, -1, width + 2, height + 1}, stock_Object(Stock::LightGrayBrush));
  // Opaque text wipes what stood beneath it, so its background must match the hot or normal colour
  // of the area.
  set_BkMode(dc, BkMode::Opaque);
  set_BkColor(dc, hot ? kLightGrey : rgb(255, 255, 255));
  set_TextColor(dc, rgb(0, 0, 0));

  switch (kind) {
    case Spin::Cycle: {
      // Always 8 characters, so a shorter number covers a longer one.
      char buf[24];
      std::snprintf(buf, sizeof buf, "%d        ", value_Of(h));
      text_Out(dc, 30, 1, std::string_view(buf, 8));
      break;
    }
    case Spin::KCycle:
      // The drawing is done inside the call, while the choice text is still locked.
      with_Choices(h, [&](std::string_view list) { text_Out(dc, 27, 1, choice_At(list, value_Of(h))); });
      break;
    case Spin::MusicNote: {
      draw_Bitmap(dc, noteBmp, 26, 1, 14, 12);
      char buf[5];
      note_Text(value_Of(h), buf);
      text_Out(dc, 41, 1, std::string_view(buf, 4));
      break;
    }
  }
  if (oldFont != 0) select_Object(dc, oldFont);
  end_Paint(h, dc);
}

Result spin_Proc(Spin kind, Hwnd h, MsgId m, WParam w, LParam l) {
  // These two are shared by all spin controls, so they are reloaded from the window that receives
  // the message before anything uses them.
  activeValue = static_cast<std::int16_t>(word(h, spinword::Value));
  activeHot = static_cast<std::int16_t>(word(h, spinword::Hot));
  switch (m) {
    case msg::Create:
      on_Create(kind, h);
      return def_WindowProc(h, m, w, l);
    case msg::Destroy:
      kill_Timer(h, kRepeatTimer);
      if (get_Capture() == h) release_Capture();
      // Only a KCycle has a block to free; in the other kinds the same word is a plain number.
      if (kind == Spin::KCycle) {
        mem_Free(word_Handle(h, spinword::Min));
        put_Word(h, spinword::Min, 0);
      }
      return 0;
    case msg::Size:
      put_Word(h, spinword::Width, lo_Word(l));
      put_Word(h, spinword::Height, hi_Word(l));
      return 0;
    case msg::MouseMove:
      on_MouseMove(h, mouse_Point(l));
      return 0;
    case msg::LButtonDown:
      on_ButtonDown(kind, h, mouse_Point(l));
      return 0;
    case msg::Timer:
      if (w == kRepeatTimer) on_Timer(kind, h);
      return 0;
    case msg::LButtonUp:
      on_ButtonUp(kind, h);
      return 0;
    case msg::KeyDown:
      on_KeyDown(kind, h, w, l);
      return 0;
    case msg::KeyUp:
      if (w == vk::Shift) shiftDown = false;
      return 0;
    case msg::Char:
      if (kind == Spin::MusicNote) return def_WindowProc(h, m, w, l);
      on_Char(kind, h, w);
      return 0;
    case msg::Paint:
      paint(kind, h);
      return 0;
    default:
      return def_WindowProc(h, m, w, l);
  }
}

void set_Clamped(Hwnd h, int v, int lo, int hi) {
  if (!is_Window(h)) return;
  // std::clamp requires its lower bound not to exceed the upper one. A KCycle without choices
  // passes 0 and -1; the upper bound then becomes 0 and so does the value.
  store_Value(h, std::clamp(v, lo, std::max(lo, hi)));
  notify_Parent(h, 0);
}

}  // namespace

Result CYCLEPROC(Hwnd h, MsgId m, WParam w, LParam l) { return spin_Proc(Spin::Cycle, h, m, w, l); }
Result KCYCLEPROC(Hwnd h, MsgId m, WParam w, LParam l) { return spin_Proc(Spin::KCycle, h, m, w, l); }
Result MUSICNOTEPROC(Hwnd h, MsgId m, WParam w, LParam l) { return spin_Proc(Spin::MusicNote, h, m, w, l); }

void set_CycleValue(Hwnd w, int value) {
  set_Clamped(w, value, word(w, spinword::Min), word(w, spinword::Max));
  invalidate_Rect(w, nullptr, false);
}

void set_MusicNoteValue(Hwnd w, int note) { set_CycleValue(w, note); }

void set_KCycleValue(Hwnd w, int index) {
  set_Clamped(w, index, 0, word(w, spinword::Max) - 1);
  invalidate_Rect(w, nullptr, true);
}

// Replaces the list but leaves the value alone: an index beyond the new list shows no text until a
// new value is set.
bool set_KCycleChoices(Hwnd w, std::string_view choices, int count) {
  if (!is_Window(w)) return false;
  count = std::clamp(count, 0, static_cast<int>(INT16_MAX));
  Handle block = word_Handle(w, spinword::Min);
  // One byte more than the text, for the closing zero.
  const std::size_t needed = choices.size() + 1;
  if (block == 0) {
    block = mem_Alloc(std::max<std::size_t>(needed, kChoiceBlockBytes));
  } else if (mem_Size(block) < needed) {
    block = mem_ReAlloc(block, needed);
  }
  auto* p = static_cast<char*>(mem_Lock(block));
  if (p == nullptr) return false;  // the previous list stays
  const std::size_t size = mem_Size(block);
  // Clearing the whole block closes the text with a zero and removes what is left of a longer
  // earlier list.
  std::memset(p, 0, size);
  std::memcpy(p, choices.data(), choices.size());
  mem_Unlock(block);
  // The handle is stored again because the block may be new or may have changed when it was
  // enlarged.
  put_Word(w, spinword::Min, block);
  put_Word(w, spinword::Max, count);
  put_Word(w, spinword::Longest, longest_Choice(choices, count));
  invalidate_Rect(w, nullptr, true);
  return true;
}

std::string kcycle_Choice(Hwnd w, int index) {
  std::string out;
  // The piece is copied into a string of its own, since the view ends with the lock.
  with_Choices(w, [&](std::string_view list) { out = std::string(choice_At(list, index)); });
  return out;
}

}  // namespace tes
