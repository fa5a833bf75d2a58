/*
 * Derives the fire plan from the module records and keeps it until the wiring generation changes.
 * current_FirePlan rebuilds in a fixed order: list_Edges flattens the output links into one edge
 * array, find_LowestReach walks those edges to find the smallest slot each module's outputs lead
 * to, and plan_Modules then works out each module's bulks, paths and shortcuts and completes the
 * step flags. All three write into the same static plan, and each later stage relies on what the
 * earlier ones left there.
 */
#include "engine/fire_plan.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/behaviour_dispatch.h"
#include "core/template_parser.h"
#include "engine/bulk_store.h"

namespace tes {

namespace {

FirePlan plan;
// Needed beside the generation number: a fresh plan has generation 0, which a store whose wiring
// never changed could match.
bool made = false;

// The readiness test finds slot `from` among the inputs of `to`.
bool has_InputFrom(const ModuleRecord& to, int from) {
  // With ipW zero no input counts as a source, just as plan_Module lists none, so an output link
  // into such a module makes the plan inconsistent.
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
    // Written before the free-slot test, so a free slot gets an empty range and firstEdge[s + 1]
    // is a valid end for the slot before it.
    plan.firstEdge[s] = static_cast<std::uint16_t>(n);
    const ModuleRecord& m = module(s);
    if (m.t == -1) continue;
    const int outputs = std::clamp<int>(m.opNum, 0, kMaxPorts);
    for (int p = 0; p < outputs; ++p) {
      const int count = std::clamp<int>(m.opP[p][0], 0, kMaxDestinations);
      for (int e = 1; e <= count; ++e) {
        const int d = link_Slot(m.opP[p][e]);
        if (module(d).t == -1) continue;
        // The edge is kept even when its input link is missing; only the flag tells the scan that
        // the two sides disagree.
        if (!has_InputFrom(module(d), s)) plan.consistent = false;
        plan.edges[n++] = static_cast<std::uint8_t>(d);
      }
    }
  }
  plan.firstEdge[kSlots] = static_cast<std::uint16_t>(n);
}

using SlotSet = std::array<std::uint64_t, kSlots / 64>;

void add_Slot(SlotSet& set, int s) { set[s / 64] |= std::uint64_t{1} << (s % 64); }

// Words are tried from the lowest up, so the first non-zero one holds the smallest slot: bit 6 of
// word 1 is slot 70. An empty set gives bound.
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

  // The counter is raised before use, so index 0 can mean "not visited". When low[s] still equals
  // index[s] after all edges, s reaches nothing earlier on the stack and is the root of its
  // component.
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
    // The component's members are the top of the stack down to root. All get their component
    // number before the edges are read below, so that the test there can tell inner edges from
    // outgoing ones.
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
        // A target in another component was finished earlier, so its reach is already complete and
        // can be merged as it stands.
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
  // The object is static and keeps the last run's numbers, so it must be cleared or every slot
  // would look visited.
  c = Components{};
  for (int s = 0; s < kSlots; ++s) {
    if (module(s).t != -1 && c.index[s] == 0) c.visit(s);
  }
  for (int s = 0; s < kSlots; ++s) {
    // A free slot was never visited and its component number is still 0, which belongs to a real
    // component; hence the test before the lookup.
    const int reached = module(s).t == -1 ? kSlots : lowest_Of(c.reach[c.component[s]], kSlots);
    const int destinations = plan.firstEdge[s + 1] - plan.firstEdge[s];
    FirePlan::Step& step = plan.steps[s];
    step.onlyEdge = destinations == 1 ? plan.edges[plan.firstEdge[s]] : std::int16_t{-1};
    // For s = 7 with reached = 3 the walk resumes at 4 and behind is 3; with reached = 9 it
    // resumes at 8 and behind is kSlots. Without destinations reached is kSlots, which also gives
    // s + 1.
    step.resume = static_cast<std::int16_t>(std::min(s, reached) + 1);
    step.behind = static_cast<std::int16_t>(reached <= s ? reached : kSlots);
    step.flags = destinations != 0 ? FirePlan::HasDestinations : 0;
  }
}

constexpr int TypeStorage = 68;
constexpr int kFirstToMidi = 84;
constexpr int kLastToMidi = 89;

bool valid_Bulk(int bulk) { return bulk >= 0 && bulk < kBulks; }

// The bulk input word `word` gathers, as far as the wiring decides it: -1
// for a port number 255 (not connected), a free source slot, a port the
// source does not have or an output without a valid bulk number.
std::int16_t gathered_Bulk(std::int16_t word) {
  if (link_Port(word) == 255) return -1;
  const ModuleRecord& src = module(link_Slot(word));
  const int port = link_Port(word);
  if (src.t == -1 || port >= kMaxPorts || port >= src.opNum) return -1;
  const int bulk = src.bp[port];
  return valid_Bulk(bulk) ? static_cast<std::int16_t>(bulk) : std::int16_t{-1};
}

// Types whose template has a graph.
const std::array<bool, kTypeCount>& graph_Types() {
  // Built on the first call and kept, so the templates are parsed for this only once.
  static const std::array<bool, kTypeCount> table = [] {
    std::array<bool, kTypeCount> types{};
    for (int type = 0; type < kTypeCount; ++type) {
      const ParsedTemplate& parsed = parse_Template(-1, type);
      for (int i = 0; i < parsed.specCount; ++i) {
        if (parsed.specs[i].kind == WidgetKind::Graph) types[type] = true;
      }
    }
    return types;
  }();
  return table;
}

void set_IdleFour(PlannedModule& p) {
  for (int i = 0; i < kMaxPorts; ++i) p.idleFour[i] = p.idle[i < p.idleCount ? i : 0];
}

// The shape of the shortest fire: one gathered input, one written output.
void set_LeanSingle(PlannedModule& p) { p.leanSingle = p.lean && p.gatheredCount == 1 && p.activeCount == 1; }

}  // namespace

// Types outside the table answer true, the cautious result, and never index it.
bool may_HaveGraph(int type) { return type < 0 || type >= kTypeCount || graph_Types()[type]; }

// Works from the record alone, apart from the source modules that gathered_Bulk looks up. The
// order matters: paths decide the idle outputs, these split the outputs into idle and active, and
// the counts then decide leanSingle and the element map.
PlannedModule plan_Module(const ModuleRecord& m) {
  PlannedModule p;
  const int inputs = std::clamp<int>(m.ipNum, 0, kMaxPorts);
  const int outputs = std::clamp<int>(m.opNum, 0, kMaxPorts);
  p.inputs = static_cast<std::uint8_t>(inputs);
  p.outputs = static_cast<std::uint8_t>(outputs);
  p.wholeWriter = writes_WholeOutputs(m.t);
  p.behaviour = behaviour_Of(m.t);
  p.allocateOutputs = m.t != TypeStorage;
  for (int k = 0; k < outputs; ++k) {
    if (valid_Bulk(m.bp[k])) p.outBulk[k] = m.bp[k];
    if (inputs > 0) p.sizeFrom[k] = static_cast<std::int8_t>(std::min(k, inputs - 1));
  }
  for (int j = 0; j < inputs; ++j) {
    p.inBulk[j] = gathered_Bulk(m.ipP[j]);
    if (p.inBulk[j] >= 0) {
      p.gathered[p.gatheredCount++] = static_cast<std::uint8_t>(j);
      p.gatheredMask |= static_cast<std::uint8_t>(1u << j);
    }
    // Duplicates stay: two inputs fed by one slot give sourceCount 2, so the step does not get
    // OneSource.
    if (m.ipP[j] != kNoLink && m.ipW != 0) p.sources[p.sourceCount++] = static_cast<std::uint8_t>(link_Slot(m.ipP[j]));
    for (int k = 0; k < outputs; ++k) {
      // Compares bulk numbers rather than slots, as the danger is an output block being remade
      // while the input still reads it.
      if (p.inBulk[j] >= 0 && p.inBulk[j] == m.bp[k]) p.selfWired |= static_cast<std::uint8_t>(1u << j);
    }
  }
  const int paths = std::min({static_cast<int>(m.ipNum), static_cast<int>(m.opNum), kMaxPorts});
  for (int j = 0; j < paths; ++j) {
    // Only the input word is tested, so a port linked to a free source slot still has a path
    // output although its inBulk is -1.
    if (m.ipP[j] != kNoLink && valid_Bulk(m.bp[j])) p.pathOut[j] = m.bp[j];
  }
  if (writes_PathsOnly(m.t)) {
    for (int k = 0; k < outputs; ++k) {
      // With two outputs and only input 0 connected, output 1 has no path and idleOutputs becomes
      // 2 (bit 1).
      if (p.pathOut[k] < 0) p.idleOutputs |= static_cast<std::uint8_t>(1u << k);
    }
  }
  p.reusable = true;
  for (int k = 0; k < outputs; ++k) {
    if (p.outBulk[k] < 0) p.reusable = false;
    if ((p.idleOutputs >> k & 1) != 0) {
      p.idle[p.idleCount++] = p.outBulk[k];
    } else {
      p.active[p.activeCount++] = static_cast<std::uint8_t>(k);
    }
  }
  for (int j = 0; j < kMaxPorts; ++j) {
    if (p.pathOut[j] >= 0) p.pathMask |= static_cast<std::uint8_t>(1u << j);
  }
  set_IdleFour(p);
  p.lean = p.reusable && p.allocateOutputs && p.selfWired == 0;
  set_LeanSingle(p);
  // Without gathered inputs this is just the default 0; it means something only once leanSingle
  // has confirmed that there is exactly one.
  const int j = p.gathered[0];
  if (p.leanSingle && p.active[0] == j && p.pathOut[j] >= 0) {
    p.pathMap = path_Map(m.t);
    p.mapReadsWidgets = path_MapReadsWidgets(m.t);
    p.mapAlone = p.wholeWriter && !p.mapReadsWidgets;
    p.mapIn = p.inBulk[j];
    p.mapOut = p.outBulk[j];
  }
  return p;
}

// The active list is rebuilt with every output and leanSingle is worked out again, since the count
// it depends on may have grown: one active and one idle output become two active ones.
void forget_IdleOutputs(PlannedModule& p) {
  p.idleOutputs = 0;
  p.idleCount = 0;
  set_IdleFour(p);
  p.activeCount = 0;
  for (int k = 0; k < p.outputs; ++k) p.active[p.activeCount++] = static_cast<std::uint8_t>(k);
  set_LeanSingle(p);
  // A map's output is its input's path, which was never idle: with one
  // output still written, it is the same one.
  if (!p.leanSingle) p.pathMap = nullptr;
}

namespace {

constexpr int TypeFromMIDFile = 10;
constexpr int TypeImmunity = 13;
constexpr int TypeNewNetwork = 79;
constexpr int TypeRandNetwork = 80;
constexpr int TypeToController = 82;
constexpr int TypeToMidiFirst = 84;
constexpr int TypeToMidiLast = 89;
// AutoFire, Entropy, InitController, AutoSwitch, MidiCapture, SongLength.
constexpr std::array<int, 6> kPreparedTypes{1, 6, 14, 41, 78, 81};

// The step's flags and source from the module (its destinations are set).
void plan_Step(const ModuleRecord& m, const PlannedModule& p, FirePlan::Step& step) {
  // Only HasDestinations survives, as find_LowestReach has set it for this wiring; the other bits
  // are decided anew here.
  std::uint8_t flags = step.flags & FirePlan::HasDestinations;
  if (p.sourceCount == 0) flags |= FirePlan::NoSource;
  if (p.sourceCount == 1) {
    flags |= FirePlan::OneSource;
    step.source = p.sources[0];
  }
  if (m.t >= kFirstUserType) flags |= FirePlan::UserType;
  if (m.t >= kFirstToMidi && m.t <= kLastToMidi) flags |= FirePlan::MidiSink;
  if (may_HaveGraph(m.t)) flags |= FirePlan::MayHaveGraph;
  step.flags = flags;
}

void plan_Modules() {
  // The plan is reused, so the lists must be emptied first; otherwise add would append behind the
  // slots of the previous wiring.
  plan.networkSwitches = {};
  plan.alwaysRun = {};
  plan.immunities = {};
  plan.prepared = {};
  for (int s = 0; s < kSlots; ++s) {
    const ModuleRecord& m = module(s);
    plan.modules[s] = m.t == -1 ? PlannedModule{} : plan_Module(m);
    if (m.t != -1) plan_Step(m, plan.modules[s], plan.steps[s]);
    if (m.t == TypeNewNetwork || m.t == TypeRandNetwork) plan.networkSwitches.add(s);
    if ((m.t >= TypeToMidiFirst && m.t <= TypeToMidiLast) || m.t == TypeFromMIDFile || m.t == TypeToController)
      plan.alwaysRun.add(s);
    if (m.t == TypeImmunity) plan.immunities.add(s);
    if (std::find(kPreparedTypes.begin(), kPreparedTypes.end(), m.t) != kPreparedTypes.end()) plan.prepared.add(s);
  }
}

}  // namespace

// The reference is to the one static plan, which a later call may rewrite in place, so values read
// from it hold only until the wiring changes and the plan is asked for again.
const FirePlan& current_FirePlan() {
  if (!made || plan.generation != wiringGeneration) {
    made = true;
    plan.generation = wiringGeneration;
    list_Edges();
    find_LowestReach();
    plan_Modules();
  }
  return plan;
}

}  // namespace tes
