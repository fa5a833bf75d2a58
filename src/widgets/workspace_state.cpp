/*
 * Holds the selection; only the first selCount entries of selList are valid, and is_Selected
 * searches those.
 */
#include "widgets/workspace_state.h"

namespace tes {

std::array<std::int16_t, kMaxSelection> selList{};
std::int16_t selCount = 0;
std::int16_t selFlash = 0;
std::int16_t autoColor = 1;

bool is_Selected(int slot) {
  for (int i = 0; i < selCount; ++i) {
    if (selList[i] == slot) return true;
  }
  return false;
}

}  // namespace tes
