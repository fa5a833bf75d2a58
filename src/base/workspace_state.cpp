/*
 * Keeps the selection as the first selCount entries of selList, so clearing it leaves old slots
 * behind, unread by the search.
 */
#include "base/workspace_state.h"

namespace tes {

std::array<std::int16_t, kMaxSelection> selList{};
std::int16_t selCount = 0;
std::int16_t selFlash = 0;
std::int16_t autoColor = 1;
plat::Handle widgetFont = 0;

bool is_Selected(int slot) {
  for (int i = 0; i < selCount; ++i) {
    if (selList[i] == slot) return true;
  }
  return false;
}

void clear_Selection() {
  selCount = 0;
  selFlash = 0;
}

}  // namespace tes
