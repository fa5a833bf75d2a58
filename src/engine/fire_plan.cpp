#include "engine/fire_plan.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tes {

namespace {

// What the plan was made from, per slot.
struct Wiring {
  std::int16_t t = -2;  // never a real type: the first call makes the plan
  std::int16_t ipW = 0;
  std::int16_t ipNum = 0;
  std::int16_t opNum = 0;
  std::array<std::int16_t, kMaxPorts> ipP{};
  std::array<std::array<std::int16_t, kMaxDestinations + 1>, kMaxPorts> opP{};
};

std::array<Wiring, kSlots> wiring;
FirePlan plan;

bool same_Wiring(const Wiring& w, const ModuleRecord& m) {
  return w.t == m.t && w.ipW == m.ipW && w.ipNum == m.ipNum && w.opNum == m.opNum &&
         std::memcmp(w.ipP.data(), m.ipP.data(), sizeof w.ipP) == 0 &&
         std::memcmp(w.opP.data(), m.opP.data(), sizeof w.opP) == 0;
}

bool wiring_Changed() {
  for (int s = 0; s < kSlots; ++s) {
    if (!same_Wiring(wiring[s], module(s))) return true;
  }
  return false;
}

void take_Wiring() {
  for (int s = 0; s < kSlots; ++s) {
    const ModuleRecord& m = module(s);
    wiring[s] = {m.t, m.ipW, m.ipNum, m.opNum, m.ipP, m.opP};
  }
}

// The readiness test finds slot `from` among the inputs of `to`.
bool has_InputFrom(const ModuleRecord& to, int from) {
  if (to.ipW == 0) return false;
  const int inputs = std::clamp<int>(to.ipNum, 0, kMaxPorts);
  for (int j = 0; j < inputs; ++j) {
    if (to.ipP[j] != kNoLink && link_Slot(to.ipP[j]) == from) return true;
  }
  return false;
}

void list_Edges() {
  plan.consistent = true;
  int n = 0;
  for (int s = 0; s < kSlots; ++s) {
    plan.firstEdge[s] = static_cast<std::uint16_t>(n);
    const ModuleRecord& m = module(s);
    if (m.t == -1) continue;
    const int outputs = std::clamp<int>(m.opNum, 0, kMaxPorts);
    for (int p = 0; p < outputs; ++p) {
      const int count = std::clamp<int>(m.opP[p][0], 0, kMaxDestinations);
      for (int e = 1; e <= count; ++e) {
        const int d = link_Slot(m.opP[p][e]);
        if (module(d).t == -1) continue;
        if (!has_InputFrom(module(d), s)) plan.consistent = false;
        plan.edges[n++] = static_cast<std::uint8_t>(d);
      }
    }
  }
  plan.firstEdge[kSlots] = static_cast<std::uint16_t>(n);
}

using SlotSet = std::array<std::uint64_t, kSlots / 64>;

void add_Slot(SlotSet& set, int s) { set[s / 64] |= std::uint64_t{1} << (s % 64); }

int lowest_Of(const SlotSet& set, int bound) {
  for (int i = 0; i < static_cast<int>(set.size()); ++i) {
    if (set[i] != 0) return std::min(bound, i * 64 + std::countr_zero(set[i]));
  }
  return bound;
}

// Strongly connected components (Tarjan); each component is finished after
// every component it reaches, so its reach is the union of theirs.
struct Components {
  std::array<int, kSlots> index{};
  std::array<int, kSlots> low{};
  std::array<int, kSlots> component{};
  std::array<bool, kSlots> onStack{};
  std::array<int, kSlots> stack{};
  std::array<SlotSet, kSlots> reach{};  // by component
  int depth = 0;
  int counter = 0;
  int components = 0;

  void visit(int s) {
    index[s] = low[s] = ++counter;
    stack[depth++] = s;
    onStack[s] = true;
    for (int e = plan.firstEdge[s]; e < plan.firstEdge[s + 1]; ++e) {
      const int d = plan.edges[e];
      if (index[d] == 0) {
        visit(d);
        low[s] = std::min(low[s], low[d]);
      } else if (onStack[d]) {
        low[s] = std::min(low[s], index[d]);
      }
    }
    if (low[s] == index[s]) finish(s);
  }

  void finish(int root) {
    const int c = components++;
    SlotSet& set = reach[c];
    set = {};
    int first = depth;
    do {
      --first;
      component[stack[first]] = c;
      onStack[stack[first]] = false;
    } while (stack[first] != root);
    for (int i = first; i < depth; ++i) {
      const int u = stack[i];
      for (int e = plan.firstEdge[u]; e < plan.firstEdge[u + 1]; ++e) {
        const int d = plan.edges[e];
        add_Slot(set, d);
        if (component[d] != c) {
          for (std::size_t w = 0; w < set.size(); ++w) set[w] |= reach[component[d]][w];
        }
      }
    }
    // Within a component every member reaches every member (an edge inside
    // it has put its target in the set; a lone member without a loop has
    // no such edge).
    if (depth - first > 1) {
      for (int i = first; i < depth; ++i) add_Slot(set, stack[i]);
    }
    depth = first;
  }
};

void find_LowestReach() {
  static Components c;
  c = Components{};
  for (int s = 0; s < kSlots; ++s) {
    if (module(s).t != -1 && c.index[s] == 0) c.visit(s);
  }
  for (int s = 0; s < kSlots; ++s) {
    plan.lowestReach[s] = static_cast<std::uint8_t>(
        module(s).t == -1 ? s : lowest_Of(c.reach[c.component[s]], s));
  }
}

}  // namespace

const FirePlan& current_FirePlan() {
  if (wiring_Changed()) {
    take_Wiring();
    list_Edges();
    find_LowestReach();
  }
  return plan;
}

}  // namespace tes
