// The system controls: static text, one-line edit field, list box, scroll
// bars. They are windows of the built-in classes "static", "edit",
// "listbox", "scrollbar" and "button", created with create_Window, and they
// notify their parent with Command messages (wParam = control id, lParam =
// (control window, notification code)).
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

namespace plat {

// ---- edit ("edit") -----------------------------------------------------

// The text limit in characters. When typing makes the text reach the limit,
// when a character is typed into a full field, and when Enter is pressed,
// the parent gets notify::EditMaxText.
void edit_SetLimit(Hwnd edit, int limit);
int edit_GetLimit(Hwnd edit);
// The text itself is the window text (set_WindowText / get_WindowText).
void edit_SetFont(Hwnd edit, Handle font);

// ---- list box ("listbox") ----------------------------------------------

// With ws::ListNotify the parent gets notify::ListSelChange when the user
// changes the selection and notify::ListDblClk on a double click.
int list_AddString(Hwnd list, std::string_view text);  // index of the new item
int list_Count(Hwnd list);
std::string list_Text(Hwnd list, int index);
void list_Reset(Hwnd list);
int list_CurSel(Hwnd list);  // -1 = none
void list_SetCurSel(Hwnd list, int index);
int list_TopIndex(Hwnd list);
void list_SetTopIndex(Hwnd list, int index);
int list_ItemHeight(Hwnd list);
void list_SetItemHeight(Hwnd list, int height);
// Whether clicking the list box (its items or its scroll bar) gives it the
// keyboard focus; true on creation. Without it, keys stay with the window
// that has the focus and the list's own type-to-search never runs.
void list_SetTakesFocus(Hwnd list, bool takes);

// ---- scroll bars -------------------------------------------------------

// A window's own bars (ws::HScroll, ws::VScroll) or a "scrollbar" control
// (Bar::Control). Moving a bar sends HScroll / VScroll to the window (or to
// the control's parent) with the scroll codes of sb::.
enum class Bar { Horizontal = 0, Vertical = 1, Control = 2 };
void scroll_SetRange(Hwnd h, Bar bar, int min, int max, bool redraw);
void scroll_GetRange(Hwnd h, Bar bar, int* min, int* max);
int scroll_SetPos(Hwnd h, Bar bar, int pos, bool redraw);  // returns the old position
int scroll_GetPos(Hwnd h, Bar bar);

}  // namespace plat
