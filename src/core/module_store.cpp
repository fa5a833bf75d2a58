/*
 * Defines the module store's shared pointer and counters, and finds free slots by scanning upward
 * for t equal to -1.
 */
#include "core/module_store.h"

namespace tes {

ModuleRecord* moduleStore = nullptr;
std::int16_t midiModuleCount = 0;
std::int16_t newNetworkCount = 0;
std::uint32_t wiringGeneration = 0;
std::uint32_t pendingMarks = 0;

int find_FreeSlot() {
  if (moduleStore == nullptr) return -1;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (moduleStore[slot].t == -1) return slot;
  }
  return -1;
}

}  // namespace tes
