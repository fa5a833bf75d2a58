/*
 * Defines the single set of gesture variables that all widgets share, with their start-up values.
 */
#include "widgets/widget_state.h"

namespace tes {

std::int16_t activeValue = 0;
std::int16_t activeHot = 0;
bool freshEntry = true;
std::int16_t stepDir = 0;
std::int16_t repeatTicks = 0;
bool shiftDown = false;
bool widgetChanged = false;
std::array<std::int16_t, 2> prevValue{};
int dragging = 0;
bool iconPressed = false;
std::int16_t bandPressLo = 0;
std::int16_t bandPressHi = 0;

// Leaves activeValue, activeHot, prevValue and the band ends as they are.
void reset_WidgetState() {
  freshEntry = true;
  stepDir = 0;
  repeatTicks = 0;
  shiftDown = false;
  widgetChanged = false;
  dragging = 0;
  iconPressed = false;
}

}  // namespace tes
