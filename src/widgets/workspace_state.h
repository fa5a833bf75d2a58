// Workspace and selection state shared by the module windows, the
// connection drawing and the main window's timer.
#pragma once

#include <array>
#include <cstdint>

namespace tes {

constexpr int kMaxSelection = 32;

extern std::array<std::int16_t, kMaxSelection> selList;
extern std::int16_t selCount;
extern std::int16_t selFlash;

// Whether a module is in the selection.
bool is_Selected(int slot);

}  // namespace tes
