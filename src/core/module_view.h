// The module view: how the lower floors (core, engine, midi, media, persist)
// reach a module's controls without knowing the widgets. The widgets fill in
// the table when their classes are registered; until then a module simply
// has no controls: nothing is made, read or shown, and texts are empty.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace tes {

struct WidgetSpec;

// A module's picture widget and the bitmap it shows.
struct ModulePicture {
  plat::Hwnd window = 0;
  plat::Handle bitmap = 0;  // 0: none yet and none can be made now
};

struct ModuleView {
  // The control of one parsed control line in rectangle r of the module
  // window; 0 when none was made. *recorded is false when the control stands
  // without its data (a choice list whose file could not be read).
  plat::Hwnd (*make_Control)(plat::Hwnd parent, const WidgetSpec& item, const plat::Rect& r, bool* recorded);
  // A port button on the workspace (portCode < 0: input -portCode - 1,
  // else output portCode - 1) and its face: input or output, connected or not.
  plat::Hwnd (*make_PortIcon)(plat::Hwnd workspace, int x, int y, int slot, int portCode);
  void (*show_PortFace)(plat::Hwnd icon, bool input, bool connected);
  int (*shown_Value)(plat::Hwnd control);    // what a number or note control shows
  int (*longest_Choice)(plat::Hwnd control); // a choice list's longest choice, in characters

  // The value exchange with the module records.
  char (*widget_Letter)(plat::Hwnd w);
  void (*collect_Values)(int slot, std::span<std::int32_t, 10> values);
  void (*apply_Values)(int slot, std::span<const std::int32_t, 10> values);
  void (*refresh_Graphs)(int slot);
  std::string (*widget_Text)(plat::Hwnd w);  // a text field's text; other widgets: empty
  void (*set_WidgetText)(plat::Hwnd w, std::string_view text);
  void (*randomize_Widget)(plat::Hwnd w);

  // Undoing a control change: its value as a pair, putting a pair back (as
  // a user change would report it), and the pair before the current gesture.
  std::array<std::int16_t, 2> (*control_Pair)(plat::Hwnd control);
  void (*restore_Control)(plat::Hwnd control, std::int16_t a, std::int16_t b);
  std::array<std::int16_t, 2> (*gesture_StartPair)();

  // The module's picture widget, its bitmap made as the widget makes it.
  ModulePicture (*module_Picture)(int slot);
};

// Every entry must be set; nullptr takes the view away again.
void install_ModuleView(const ModuleView* view);
bool module_ViewInstalled();

// The exchange, through the installed view (without one: no letter, nothing
// read or written, empty texts).
//
// The type letter of a widget window: "C" Cycle, "k" KCycle, "M" MusicNote,
// "b" Band, "s" SwitchPanel, "q" Bmp, "P" Drawit, "e" Editsky, "I" Icon and
// Iconlet; other windows the upper-cased first letter of their class; 0 for
// no window.
char widget_Letter(plat::Hwnd w);
// Reads the module's controls into wvals and into values (slots without a
// control keep what the caller put into values).
void collect_Values(int slot, std::span<std::int32_t, 10> values);
// Writes values into wvals and into the module's controls.
void apply_Values(int slot, std::span<const std::int32_t, 10> values);
// Gives each graph of the module (-1: of every module) the data it shows.
void refresh_Graphs(int slot);
// The text of a text field ("e"), at most buffer.size() - 1 characters,
// zero-terminated; returns the length copied. Other widgets: nothing, 0.
int get_WidgetText(plat::Hwnd w, std::span<char> buffer);
std::string get_WidgetText(plat::Hwnd w);
// The text of a text field as a module reads a file name from it: leading
// and trailing blanks (codes 32 and below) cut, nothing else; the length is
// the caller's to check. Other widgets: empty.
std::string get_WidgetFileName(plat::Hwnd w);
// Sets a text field's text and posts its notification with flags 0. Other
// widgets: nothing.
void set_WidgetText(plat::Hwnd w, std::string_view text);
// A random value within the widget's range, through its setter.
void randomize_Widget(plat::Hwnd w);

// Creation and undo, through the installed view.
plat::Hwnd make_Control(plat::Hwnd parent, const WidgetSpec& item, const plat::Rect& r, bool* recorded);
plat::Hwnd make_PortIcon(plat::Hwnd workspace, int x, int y, int slot, int portCode);
void show_PortFace(plat::Hwnd icon, bool input, bool connected);
int shown_Value(plat::Hwnd control);
int longest_Choice(plat::Hwnd control);
std::array<std::int16_t, 2> control_Pair(plat::Hwnd control);
void restore_Control(plat::Hwnd control, std::int16_t a, std::int16_t b);
std::array<std::int16_t, 2> gesture_StartPair();
ModulePicture module_Picture(int slot);

}  // namespace tes
