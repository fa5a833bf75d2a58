// State shared by all widgets. Only one widget is active at a time (the
// active one holds the mouse capture), so one set serves them all.
#pragma once

#include <array>
#include <cstdint>

#include "base/workspace_state.h"
#include "platform/types.h"

namespace tes {

// Words 8 and 10 of the spin control handling the current message.
extern std::int16_t activeValue;
extern std::int16_t activeHot;
// The next typed digit starts a new number.
extern bool freshEntry;
// Direction of the held arrow button: -1, 0 or +1.
extern std::int16_t stepDir;
// Auto-repeat timer ticks since the arrow button went down.
extern std::int16_t repeatTicks;
extern bool shiftDown;
// A change not yet reported to the module window.
extern bool widgetChanged;
// The value before the first change of the current gesture (a Band: low,
// high; a SwitchPanel: low word, high word). The undo journal reads it.
extern std::array<std::int16_t, 2> prevValue;
// A Band or SwitchPanel drag runs; for a Bmp, its pointer mode (a count).
extern int dragging;
// An icon button is held.
extern bool iconPressed;
// The ends of a Band when its drag started.
extern std::int16_t bandPressLo;
extern std::int16_t bandPressHi;

// Clears the gesture state (no arrow held, no drag, nothing unreported).
void reset_WidgetState();

}  // namespace tes
