// Creation of the controls of a module window, one function per kind, and
// the per-class value setters. Each control is a visible child of `parent`
// with control id kWidgetId unless stated; the functions return the window,
// or 0 when it could not be made.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace tes {

constexpr int kWidgetId = 1234;
constexpr int kIconId = 1111;

// Cycle "Fluff" with the range lo..hi; the creator sets the start value with
// set_CycleValue right after.
plat::Hwnd create_CycleWidget(plat::Hwnd parent, const plat::Rect& r, int lo, int hi);
// KCycle "Fluff" with `count` choices taken from `choices` (";"-separated).
plat::Hwnd create_KCycleWidget(plat::Hwnd parent, const plat::Rect& r, std::string_view choices, int count);
// KCycle filled from a choice file in the home directory. When the file
// cannot be read the window stays with its default choices and *recorded is
// false: the caller then leaves its wids entry empty.
plat::Hwnd create_KFCycleWidget(plat::Hwnd parent, const plat::Rect& r, std::string_view fileName, bool* recorded);
// MusicNote "Music" with the range given as (octave, note in octave) pairs.
plat::Hwnd create_MusicNoteWidget(plat::Hwnd parent, const plat::Rect& r, int loOctave, int loNote,
                                  int hiOctave, int hiNote);
plat::Hwnd create_BandWidget(plat::Hwnd parent, const plat::Rect& r, bool horizontal);
plat::Hwnd create_SwitchPanelWidget(plat::Hwnd parent, const plat::Rect& r);
// Drawit "Graph", control id 0, width x 40.
plat::Hwnd create_GraphWidget(plat::Hwnd parent, int x, int y, int width);
// Bmp "Bitz", 128 x 128.
plat::Hwnd create_BmpWidget(plat::Hwnd parent, int x, int y);
// Editsky with the initial text " " and the length limit.
plat::Hwnd create_TextWidget(plat::Hwnd parent, const plat::Rect& r, int limit);
// Static text with empty text.
plat::Hwnd create_LabelWidget(plat::Hwnd parent, const plat::Rect& r);
// Iconlet port button "Ilet" (control id kIconId), 14 x 14, child of the
// workspace: words 2 and 4 = slot and port code; face "luPortBmp".
plat::Hwnd create_PortIcon(plat::Hwnd workspace, int x, int y, int slot, int portCode);
// Icon command button "Ilet" (control id kIconId), 20 x 20, child of the
// main window: words 2 and 4 = icon number and command code.
plat::Hwnd create_CommandIcon(plat::Hwnd mainWindow, int x, int y, int iconNumber, int command);
// Sets the face bitmap (window word 0) of an Icon or Iconlet and repaints it.
void set_IconFace(plat::Hwnd icon, plat::Handle bitmap);

// Value setters: each stores the value, posts the widget's notification with
// flags 0 to its parent and repaints.
void set_CycleValue(plat::Hwnd w, int value);
void set_KCycleValue(plat::Hwnd w, int index);
void set_MusicNoteValue(plat::Hwnd w, int note);
void set_BandValues(plat::Hwnd w, int a, int b);
void set_SwitchValue(plat::Hwnd w, std::int32_t bits);
void set_BmpValues(plat::Hwnd w, int offX, int offY, int ptrX, int ptrY);
void set_GraphData(plat::Hwnd w, int count, const std::uint8_t* data);

// The choice list of a KCycle (";"-separated, `count` choices used); also
// stores the length of the longest choice in word 12. False when the list
// cannot be stored: the previous list stays.
bool set_KCycleChoices(plat::Hwnd w, std::string_view choices, int count);
// The text of choice `index` of a KCycle; empty when there is none.
std::string kcycle_Choice(plat::Hwnd w, int index);

}  // namespace tes
