// The wiring of the store as the scan of a fire needs it: each module's
// destinations and the lowest slot its downstream reaches. Made again only
// when the wiring changes, so marking a module's downstream costs its new
// pending modules, not the whole downstream.
#pragma once

#include <array>
#include <cstdint>

#include "core/module_store.h"

namespace tes {

struct FirePlan {
  // Destinations of slot s (existing modules only, duplicates kept) are
  // edges[firstEdge[s]] up to edges[firstEdge[s + 1]].
  std::array<std::uint16_t, kSlots + 1> firstEdge{};
  std::array<std::uint8_t, kSlots * kMaxPorts * kMaxDestinations> edges{};
  // The smallest of s and every slot reachable from s's outputs.
  std::array<std::uint8_t, kSlots> lowestReach{};
  // Every output link has the matching input link, which the planned scan
  // relies on; without it the plain passes run.
  bool consistent = false;
};

// The plan for the store as it is now; made again when a type, a port count
// or a link changed since the last call.
const FirePlan& current_FirePlan();

}  // namespace tes
