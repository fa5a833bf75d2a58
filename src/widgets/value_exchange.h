// Moving control values between a module's widgets and its record's wvals,
// showing fired data in graphs, text fields and random control values: the
// widgets' side of the module view (core/module_view.h), which the lower
// floors call.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/module_view.h"
#include "platform/types.h"

namespace tes {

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

// The entries of the module view that the widgets fill in.
namespace controls {
char widget_Letter(plat::Hwnd w);
void collect_Values(int slot, std::span<std::int32_t, 10> values);
void apply_Values(int slot, std::span<const std::int32_t, 10> values);
void refresh_Graphs(int slot);
std::string widget_Text(plat::Hwnd w);
void set_WidgetText(plat::Hwnd w, std::string_view text);
void randomize_Widget(plat::Hwnd w);
std::array<std::int16_t, 2> control_Pair(plat::Hwnd w);
void restore_Control(plat::Hwnd w, std::int16_t a, std::int16_t b);
std::array<std::int16_t, 2> gesture_StartPair();
plat::Hwnd make_Control(plat::Hwnd parent, const WidgetSpec& item, const plat::Rect& r, bool* recorded);
void show_PortFace(plat::Hwnd icon, bool input, bool connected);
ModulePicture module_Picture(int slot);
}  // namespace controls

// Fills in the module view with the widgets' entries.
void install_WidgetView();

}  // namespace tes
