// What a run tells the user: message boxes, status lines and the program
// starts it would make, printed on standard error and kept in order for the
// dump.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tes::batch {

// From now on every box, status line and program start is printed and
// recorded (and no program is started).
void observe_Run();
// Stops observing; the record stays until cleared.
void end_Observing();
const std::vector<std::string>& run_Messages();
void clear_RunMessages();

// While held, the printed lines are kept back; release prints them, or
// drops them when the runner says the same in one line of its own.
void hold_Printing();
void release_Printing(bool print);

// A line of the runner's own on standard error: "tesbatch: " and the text.
void say(std::string_view text);

}  // namespace tes::batch
