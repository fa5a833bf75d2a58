// Moving control values between a module's widgets and its record's wvals,
// showing fired data in graphs, text fields and random control values.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace tes {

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

// Readers of the widget values.
int spin_Value(plat::Hwnd w);                     // word 8 of Cycle, KCycle, MusicNote
int spin_Minimum(plat::Hwnd w);                   // Cycle, MusicNote
int spin_Maximum(plat::Hwnd w);                   // Cycle, MusicNote
int kcycle_Count(plat::Hwnd w);
int kcycle_Longest(plat::Hwnd w);                 // longest choice, in characters
std::array<int, 2> band_Ends(plat::Hwnd w);      // low, high
std::int32_t switch_Bits(plat::Hwnd w);
std::array<int, 4> bmp_Values(plat::Hwnd w);     // offset x, y, pointer x, y
plat::Handle bmp_Bitmap(plat::Hwnd w);           // the picture; 0 before the first paint
int graph_Count(plat::Hwnd w);
plat::Hwnd text_Edit(plat::Hwnd w);              // the inner edit control of a text field

}  // namespace tes
