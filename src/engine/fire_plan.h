// The wiring of the store as the scan of a fire needs it: each module's
// destinations and the lowest slot its downstream reaches, and each
// module's input and output bulks. Made again only when the wiring changes
// (wiringGeneration), so marking a module's downstream costs its new
// pending modules, not the whole downstream, and a module fires without
// looking its ports up again.
#pragma once

#include <array>
#include <cstdint>

#include "core/module_store.h"
#include "engine/fire_locals.h"

namespace tes {


// What firing one module takes from its wiring. The bulks' blocks and
// sizes are still looked at on every fire: they change without an edit.
struct PlannedModule {
  // Bulk read by input j; -1 when the port is not gathered (not connected,
  // or its source has no such output).
  std::array<std::int16_t, kMaxPorts> inBulk{-1, -1, -1, -1};
  // The module's output bulks, -1 past its outputs and for a bad bulk
  // number (the gathering then refuses to run the module).
  std::array<std::int16_t, kMaxPorts> outBulk{-1, -1, -1, -1};
  // Output j's bulk where input j and output j make a parallel path (the
  // input is connected), else -1.
  std::array<std::int16_t, kMaxPorts> pathOut{-1, -1, -1, -1};
  // The inputs with a bulk in inBulk, in port order.
  std::array<std::uint8_t, kMaxPorts> gathered{};
  std::uint8_t gatheredCount = 0;
  // The input whose size sizes output k (the last input for outputs beyond
  // it), -1 for a module without inputs.
  std::array<std::int8_t, kMaxPorts> sizeFrom{-1, -1, -1, -1};
  // Slots whose status decides readiness (the connected inputs' sources).
  std::array<std::uint8_t, kMaxPorts> sources{};
  std::uint8_t sourceCount = 0;
  std::uint8_t inputs = 0;   // input ports, 0 to 4
  std::uint8_t outputs = 0;  // output ports, 0 to 4
  // Outputs (bit k) that the behaviour never writes (its type writes path
  // outputs only and output k has no path). Such an output already empty
  // is left as it is: nothing can show what lies past its size 0.
  std::uint8_t idleOutputs = 0;
  // The same outputs as bulk numbers, and the other outputs as port
  // numbers; reusable when every output has a valid bulk number.
  std::array<std::int16_t, kMaxPorts> idle{};
  std::uint8_t idleCount = 0;
  std::array<std::uint8_t, kMaxPorts> active{};
  std::uint8_t activeCount = 0;
  bool reusable = false;
  // Inputs (bit j) that read one of the module's own outputs.
  std::uint8_t selfWired = 0;
  // Inputs (bit j) with a path output (pathOut[j] >= 0), and the inputs
  // listed in gathered.
  std::uint8_t pathMask = 0;
  std::uint8_t gatheredMask = 0;
  // The idle outputs' bulks, the list filled up with its first entry, so
  // that all four can be looked at without a loop.
  std::array<std::int16_t, kMaxPorts> idleFour{};
  // The module can be gathered by the short path: outputs allocated, every
  // output with a valid bulk, no input wired to the module itself.
  bool lean = false;
  bool wholeWriter = false;  // writes_WholeOutputs of its type
  bool allocateOutputs = true;  // false for Storage, which keeps its banks
  // Lean with one gathered input and one output written: the usual shape,
  // which the planned fire takes by its shortest way once checked.
  bool leanSingle = false;
  // The behaviour of its type; null for a type that has none.
  void (*behaviour)(FireLocals&) = nullptr;
  // The element map of a path-map type when the module has the shortest
  // fire's shape and its output is the input's path: the fire then runs it
  // from block to block. Null otherwise. mapReadsWidgets: it needs the
  // widget values; mapAlone: it needs neither them nor a zeroed block.
  PathMap pathMap = nullptr;
  bool mapReadsWidgets = false;
  bool mapAlone = false;
  // The bulks the map reads and writes (the path's input and output).
  std::int16_t mapIn = -1;
  std::int16_t mapOut = -1;
  // The bulk_Epoch at which the short gathering last found all it checks of
  // the module's bulks good, each input's size within its block's count
  // (0: not yet). While the epoch stays, all of that still holds.
  mutable std::uint64_t checkedEpoch = 0;
};

struct FirePlan {
  // Destinations of slot s (existing modules only, duplicates kept) are
  // edges[firstEdge[s]] up to edges[firstEdge[s + 1]].
  std::array<std::uint16_t, kSlots + 1> firstEdge{};
  std::array<std::uint8_t, kSlots * kMaxPorts * kMaxDestinations> edges{};
  std::array<PlannedModule, kSlots> modules{};
  // What the planned scan reads of slot s, side by side. With `reached`
  // the smallest slot reachable from s's outputs (s itself only through a
  // cycle):
  struct Step {
    std::int16_t onlyEdge = -1;    // the one destination of s, -1 for none or several
    std::int16_t resume = 0;       // the walk goes on here after s ran: min(s, reached) + 1
    std::int16_t behind = kSlots;  // `reached` where it is at most s, else kSlots
    std::uint8_t source = 0;       // the one slot whose status decides readiness, with OneSource
    std::uint8_t flags = 0;
  };
  static constexpr std::uint8_t HasDestinations = 1;
  static constexpr std::uint8_t NoSource = 2;   // ready whatever the statuses
  static constexpr std::uint8_t OneSource = 4;  // ready when `source` is current
  static constexpr std::uint8_t UserType = 8;   // a user module
  static constexpr std::uint8_t MidiSink = 16;  // a ToMidi module (the fire's MIDI sinks)
  static constexpr std::uint8_t MayHaveGraph = 32;  // may_HaveGraph of its type
  std::array<Step, kSlots> steps{};
  // Slots, in slot order, of the types a fire looks for before its scan:
  // NewNetwork and RandNetwork, the always-run types, Immunity.
  struct SlotList {
    std::array<std::uint8_t, kSlots> slots{};
    int count = 0;
    void add(int s) { slots[count++] = static_cast<std::uint8_t>(s); }
  };
  SlotList networkSwitches;
  SlotList alwaysRun;
  SlotList immunities;
  // Slots, in slot order, of the types PrepareFire makes pending or fires
  // (AutoSwitch, AutoFire, InitController, SongLength, MidiCapture, Entropy).
  SlotList prepared;
  // Every output link has the matching input link, which the planned scan
  // relies on; without it the plain passes run.
  bool consistent = false;
  // The wiringGeneration the plan was made for.
  std::uint32_t generation = 0;
};

// False for the canned types whose template has no graph: their modules
// have none to refresh (user types have no template and may have any).
bool may_HaveGraph(int type);

// What the module's record says now (the plan keeps one for each slot).
PlannedModule plan_Module(const ModuleRecord& m);
// Makes every output of `p` one that is made again on each fire.
void forget_IdleOutputs(PlannedModule& p);

// GatherInputs with the wiring taken from `p` instead of the record.
int gather_Planned(int slot, const PlannedModule& p, bool allocateOutputs, FireLocals& f);
// FireModule with the wiring taken from `p`.
int fire_Planned(int slot, const PlannedModule& p);
// fire_Planned as the scan fires, its result of no use there: a module
// with an element map (pathMap) whose bulks are checked runs the map from
// block to block.
void fire_Scanned(int slot, const PlannedModule& p);
// With true fire_Planned always takes the full gathering, never its short
// path; both give the same result (the tests compare them).
void use_FullGather(bool full);

// The plan for the store as it is now; made again when the wiring changed
// since the last call.
const FirePlan& current_FirePlan();

}  // namespace tes
