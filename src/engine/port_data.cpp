// Input gathering, output allocation and the element access of behaviours.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "core/catalogue.h"
#include "core/module_store.h"
#include "engine/behaviour_dispatch.h"
#include "engine/bulk_store.h"
#include "engine/fire_locals.h"
#include "engine/fire_plan.h"

namespace tes {

namespace {

bool valid_Bulk(int bulk) { return bulk >= 0 && bulk < kBulks; }

[[gnu::cold, gnu::noinline]] void report_BadSize(int port, int slot, int size) {
  // The name shown is the module's type name.
  const std::string_view name = module(slot).t >= kTypeCount ? std::string_view("user module") : type_Name(module(slot).t);
  char text[160];
  std::snprintf(text, sizeof text, "bad input port[%d] size\n module %d (%.*s)\n size %d", port, slot,
                static_cast<int>(name.size()), name.data(), size);
  showError(text);
}

}  // namespace

void refresh_OutView(FireLocals& f) {
  f.cachedBulk = f.outBulk;
  f.cachedStamp = bulkStamp;
  if (valid_Bulk(f.outBulk) && bulkData[f.outBulk] != nullptr) {
    f.cachedData = bulkData[f.outBulk];
    f.cachedRoom = bulk_Capacity(f.outBulk);
  } else {
    f.cachedData = nullptr;
    f.cachedRoom = 0;
  }
}

std::span<std::uint8_t> out_Rest(FireLocals& f) {
  if (f.outBulk != f.cachedBulk || f.cachedStamp != bulkStamp ||
      (valid_Bulk(f.outBulk) && bulkData[f.outBulk] != f.cachedData)) {
    refresh_OutView(f);
  }
  if (f.counter < 0) f.counter = 0;
  if (f.cachedData == nullptr || f.counter >= f.cachedRoom) return {};
  return {f.cachedData + f.counter, static_cast<std::size_t>(f.cachedRoom - f.counter)};
}

void CopyBulk(FireLocals& f, int inPort, int outPort) {
  const int out = out_Bulk(f, outPort);
  if (out < 0 || inPort < 0 || inPort >= kMaxPorts) return;
  const int in = f.inBulk[inPort];
  const int n = valid_Bulk(in) && bulkData[in] != nullptr ? std::max<int>(f.inSize[inPort], 0) : 0;
  if (in == out) {  // already in place
    set_OutSize(out, n);
    return;
  }
  if (NewBulk(out, n) != 0) return;
  if (n > 0) std::memcpy(bulkData[out], bulkData[in], static_cast<std::size_t>(n));
  set_OutSize(out, n);
}

int GatherInputs(int slot, bool allocateOutputs, FireLocals& f) {
  if (slot < 0 || slot >= kSlots || moduleStore == nullptr) {
    f.slot = slot;
    f.inBulk.fill(-1);
    f.inSize.fill(0);
    f.pathPorts = 0;
    return 1;
  }
  PlannedModule p = plan_Module(module(slot));
  forget_IdleOutputs(p);  // every output is made again, as the gathering describes it
  return gather_Planned(slot, p, allocateOutputs, f);
}

namespace {

// The room an output gets from the size of the input it follows: that
// size, 256 for an empty input or none.
constexpr int room_ForSize(int size) { return size < 1 ? 256 : size; }

// The room output k of a module gets.
[[gnu::always_inline]] inline int output_Room(const PlannedModule& p, const FireLocals& f, int k) {
  const int from = p.sizeFrom[k];
  return room_ForSize(from >= 0 ? f.inSize[from] : 0);
}

// The output allocation of GatherInputs for one module: each output gets a
// block for `n` elements, its size 0. The blocks made for the same outputs
// on the last fire are nearly always large enough, and are taken back here
// without a call.
[[gnu::noinline]] int allocate_Outputs(const PlannedModule& p, FireLocals& f) {
  std::int16_t* const sizes = bulkSize;
  std::uint32_t generation = plat::mem_Generation();
  const bool zeroFill = !p.wholeWriter;
  int result = 0;
  bool reused = false;
  for (int k = 0; k < p.outputs; ++k) {
    const int bulk = p.outBulk[k];
    if (bulk < 0) {
      showError("illegal input port");
      result = 1;
      break;
    }
    if ((p.idleOutputs >> k & 1) != 0 && sizes != nullptr && sizes[bulk] == 0 && bulkData[bulk] != nullptr) continue;
    const int n = output_Room(p, f, k);
    MadeBlock& made = madeBlocks[bulk];
    std::uint8_t* const block = bulkData[bulk];
    if (block != nullptr && made.block == block && made.generation == generation && has_Room(made, n) &&
        sizes != nullptr) {
      sizes[bulk] = 0;
      made.count = n;
      if (zeroFill) std::memset(block, 0, static_cast<std::size_t>(n));
      reused = true;
      f.outData[k] = block;
      f.outRoom[k] = n;
      continue;
    }
    if ((zeroFill ? NewBulk(bulk, n) : ReserveBulk(bulk, n)) != 0) {
      result = 1;
      break;
    }
    generation = plat::mem_Generation();
    f.outData[k] = bulkData[bulk];
    f.outRoom[k] = bulk_Capacity(bulk);
  }
  // Views of a block taken before (put_Out's) must be renewed.
  if (reused) ++bulkStamp;
  return result;
}

// Each written output takes back its block of the last fire, emptied, with
// room for its elements. False when one cannot (its block is not the one
// NewBulk made, or is too small); nothing has been changed then. Checked:
// the blocks are known to be the ones NewBulk made (p.checkedEpoch), only
// their room is left to look at.
template <bool Checked = false>
[[gnu::always_inline]] inline bool take_BackOutputs(const PlannedModule& p, FireLocals& f, std::int16_t* sizes,
                                                    std::uint32_t generation) {
  const auto holds = [&](int k, int n) {
    const int bulk = p.outBulk[k];
    const MadeBlock& made = madeBlocks[bulk];
    const bool room = has_Room(made, n);
    if constexpr (Checked) return room;
    return bulkData[bulk] != nullptr && made.block == bulkData[bulk] && made.generation == generation && room;
  };
  const auto take_Back = [&](int k, int n) {
    const int bulk = p.outBulk[k];
    std::uint8_t* const block = bulkData[bulk];
    sizes[bulk] = 0;
    madeBlocks[bulk].count = n;
    if (!p.wholeWriter) std::memset(block, 0, static_cast<std::size_t>(n));
    f.outData[k] = block;
    f.outRoom[k] = n;
  };
  if (p.activeCount == 1) {  // the usual case, without the list of rooms
    const int k = p.active[0];
    const int n = output_Room(p, f, k);
    if (!holds(k, n)) return false;
    take_Back(k, n);
    return true;
  }
  std::array<int, kMaxPorts> room;
  for (int i = 0; i < p.activeCount; ++i) {
    room[i] = output_Room(p, f, p.active[i]);
    if (!holds(p.active[i], room[i])) return false;
  }
  for (int i = 0; i < p.activeCount; ++i) take_Back(p.active[i], room[i]);
  return true;
}

// The common case of allocate_Outputs: every idle output is empty and
// keeps its block, and each other output takes back its block of the last
// fire. False when the full loop must run (nothing has been changed then).
[[gnu::always_inline]] inline bool reuse_Outputs(const PlannedModule& p, FireLocals& f) {
  std::int16_t* const sizes = bulkSize;
  if (sizes == nullptr) return false;
  for (int i = 0; i < p.idleCount; ++i) {
    const int bulk = p.idle[i];
    if (sizes[bulk] != 0 || bulkData[bulk] == nullptr) return false;
  }
  const std::uint32_t generation = plat::mem_Generation();
  if (!take_BackOutputs(p, f, sizes, generation)) return false;
  // Views of a block taken before (put_Out's) must be renewed.
  if (p.activeCount > 0) ++bulkStamp;
  return true;
}

[[gnu::always_inline]] inline int gather_With(int slot, const PlannedModule& p, bool allocateOutputs, FireLocals& f) {
  f.slot = slot;
  f.inBulk.fill(-1);
  f.inSize.fill(0);
  f.pathOut = p.pathOut;
  f.hasViews = false;
  f.pathsViewed = false;
  f.inData.fill(nullptr);
  f.outData.fill(nullptr);

  int result = 0;
  bool anyInput = false;
  unsigned paths = 0;
  std::int16_t common = kInvalidBulkSize;
  for (int i = 0; i < p.gatheredCount; ++i) {
    const int j = p.gathered[i];
    const int bulk = p.inBulk[j];
    if (bulkData[bulk] == nullptr) continue;
    f.inBulk[j] = static_cast<std::int16_t>(bulk);
    f.inData[j] = bulkData[bulk];
    anyInput = true;
    if (p.pathOut[j] >= 0) paths |= 1u << j;
    const int size = bulkSize != nullptr ? bulkSize[bulk] : 0;
    if (size >= kInvalidBulkSize) {
      report_BadSize(j, slot, size);
      result = 1;
      continue;
    }
    // A size the block cannot back (or a negative one) is read as far as the
    // block goes, never further.
    f.inSize[j] = static_cast<std::int16_t>(std::clamp(size, 0, bulk_Capacity(bulk)));
    if (p.pathOut[j] >= 0) common = std::min(common, f.inSize[j]);
  }
  f.pathPorts = static_cast<std::uint8_t>(paths);
  f.commonSize = common;
  if (result != 0) return result;

  if (!allocateOutputs) {
    for (int k = 0; k < p.outputs; ++k) {
      if (p.outBulk[k] < 0) {
        showError("illegal input port");
        return 1;
      }
    }
    return 0;
  }
  if (!(p.reusable && reuse_Outputs(p, f)) && allocate_Outputs(p, f) != 0) return 1;

  // An input read from one of the module's own outputs (a module wired to
  // itself) lost its data to the allocation: it counts as empty.
  if (anyInput && p.selfWired != 0) {
    for (int j = 0; j < p.inputs; ++j) {
      if ((p.selfWired >> j & 1) == 0 || f.inBulk[j] < 0) continue;
      f.inBulk[j] = -1;
      f.inSize[j] = 0;
      f.inData[j] = nullptr;
      f.pathPorts &= static_cast<std::uint8_t>(~(1u << j));
    }
    f.commonSize = common_Size(f);
  }
  f.hasViews = true;
  f.viewStamp = bulkStamp;
  return 0;
}

// What gather_With gives a lean module in the usual state, in fewer steps:
// every input holds the block NewBulk made for it and a good size, every
// idle output is empty and has a block, every other output can take back
// its block of the last fire. `f` is fresh. False when any of that does
// not hold; nothing but `f` has been changed then. Checked: all but the
// outputs' room is known to hold (p.checkedEpoch) and is not looked at;
// otherwise inRange tells whether every input's size was within its count.
template <bool Checked>
[[gnu::always_inline]] inline bool gather_Lean(int slot, const PlannedModule& p, FireLocals& f, bool& inRange) {
  std::int16_t* const sizes = bulkSize;
  if (sizes == nullptr) return false;
  const std::uint32_t generation = plat::mem_Generation();
  const auto made_Here = [&](int bulk) {
    const MadeBlock& made = madeBlocks[bulk];
    return bulkData[bulk] != nullptr && made.block == bulkData[bulk] && made.generation == generation;
  };
  f.slot = slot;
  f.pathOut = p.pathOut;
  f.inData.fill(nullptr);
  f.outData.fill(nullptr);
  std::int16_t common = kInvalidBulkSize;
  inRange = true;
  const auto gather_Input = [&](int j) {
    const int bulk = p.inBulk[j];
    const int size = sizes[bulk];
    std::int16_t n = static_cast<std::int16_t>(size);
    if constexpr (!Checked) {
      if (!made_Here(bulk) || size >= kInvalidBulkSize) return false;
      n = static_cast<std::int16_t>(std::clamp(size, 0, madeBlocks[bulk].count));
      inRange = inRange && n == size;
    }
    f.inBulk[j] = static_cast<std::int16_t>(bulk);
    f.inData[j] = bulkData[bulk];
    f.inSize[j] = n;
    if (p.pathOut[j] >= 0) common = std::min(common, n);
    return true;
  };
  if (p.gatheredCount == 1) {  // the usual case, without the loop
    if (!gather_Input(p.gathered[0])) return false;
  } else {
    for (int i = 0; i < p.gatheredCount; ++i) {
      if (!gather_Input(p.gathered[i])) return false;
    }
  }
  // Every gathered input has a block here, so the paths are the planned ones.
  f.pathPorts = static_cast<std::uint8_t>(p.pathMask & p.gatheredMask);
  f.commonSize = common;
  if (!Checked && p.idleCount > 0) {
    const auto& idle = p.idleFour;
    if ((sizes[idle[0]] | sizes[idle[1]] | sizes[idle[2]] | sizes[idle[3]]) != 0) return false;
    if (bulkData[idle[0]] == nullptr || bulkData[idle[1]] == nullptr || bulkData[idle[2]] == nullptr ||
        bulkData[idle[3]] == nullptr) {
      return false;
    }
  }
  if (!take_BackOutputs<Checked>(p, f, sizes, generation)) return false;
  // Views of a block taken back (put_Out's) must be renewed.
  if (p.activeCount > 0) ++bulkStamp;
  f.hasViews = true;
  f.viewStamp = bulkStamp;
  // Path outputs are never idle, so each is among the outputs taken back;
  // each path input is a gathered one.
  f.pathsViewed = true;
  return true;
}

// The short gathering, its checks of the module's bulks paid once for each
// bulk_Epoch: the fire's own writes keep every size within its block's
// count and every block in place, and whatever else changes a block or a
// size moves the epoch on.
[[gnu::always_inline]] inline bool gather_Short(int slot, const PlannedModule& p, FireLocals& f) {
  const std::uint64_t epoch = bulk_Epoch();
  bool inRange = false;
  if (p.checkedEpoch == epoch) return gather_Lean<true>(slot, p, f, inRange);
  if (!gather_Lean<false>(slot, p, f, inRange)) return false;
  if (inRange) p.checkedEpoch = epoch;
  return true;
}

// gather_Lean<true> for the usual shape: one gathered input and one
// output written. Nothing but `f` is changed when it gives false, and `f`
// only when it gives true. The taken back block is left to be emptied by
// the caller (fire_Checked), so that nothing is live across that call.
[[gnu::always_inline]] inline bool gather_CheckedSingle(int slot, const PlannedModule& p, FireLocals& f) {
  std::int16_t* const sizes = bulkSize;
  if (sizes == nullptr) return false;
  const int j = p.gathered[0];
  const int bulk = p.inBulk[j];
  const std::int16_t n = sizes[bulk];
  const int k = p.active[0];
  // The output follows input j, or an input not gathered (size 0).
  const int room = room_ForSize(p.sizeFrom[k] == j ? n : 0);
  const int out = p.outBulk[k];
  MadeBlock& made = madeBlocks[out];
  if (!has_Room(made, room)) return false;
  f.slot = slot;
  f.pathOut = p.pathOut;
  f.inData.fill(nullptr);
  f.outData.fill(nullptr);
  f.inBulk[j] = static_cast<std::int16_t>(bulk);
  f.inData[j] = bulkData[bulk];
  f.inSize[j] = n;
  // The checked size is below kInvalidBulkSize.
  f.commonSize = p.pathOut[j] >= 0 ? n : kInvalidBulkSize;
  f.pathPorts = static_cast<std::uint8_t>(p.pathMask & p.gatheredMask);
  std::uint8_t* const block = bulkData[out];
  sizes[out] = 0;
  made.count = room;
  f.outData[k] = block;
  f.outRoom[k] = room;
  // Views of a block taken back (put_Out's) must be renewed.
  ++bulkStamp;
  f.hasViews = true;
  f.viewStamp = bulkStamp;
  f.pathsViewed = true;
  return true;
}

bool fullGather = false;

[[gnu::noinline]] int gather_Full(int slot, const PlannedModule& p, bool allocateOutputs, FireLocals& f) {
  return gather_With(slot, p, allocateOutputs, f);
}

}  // namespace

int gather_Planned(int slot, const PlannedModule& p, bool allocateOutputs, FireLocals& f) {
  return gather_With(slot, p, allocateOutputs, f);
}

namespace {

// The module's widget values as its behaviour reads them.
[[gnu::always_inline]] inline WidgetValues widget_Values(const ModuleRecord& m) {
  const auto& v = m.wvals;
  return {static_cast<std::int16_t>(v[0]), static_cast<std::int16_t>(v[1]), static_cast<std::int16_t>(v[2]),
          static_cast<std::int16_t>(v[3]), static_cast<std::int16_t>(v[4]), static_cast<std::int16_t>(v[5]),
          static_cast<std::int16_t>(v[6]), static_cast<std::int16_t>(v[7]), static_cast<std::int16_t>(v[8]),
          static_cast<std::int16_t>(v[9])};
}

// The behaviour and the size of the current output, once `f` is complete.
[[gnu::always_inline]] inline void call_Behaviour(const PlannedModule& p, FireLocals& f) {
  if (p.behaviour != nullptr) p.behaviour(f);
  // The counter belongs to the current output, which is output 0 unless the
  // behaviour moved on to another one.
  if (!f.sizesRecorded && f.outBulk >= 0) set_OutSize(f.outBulk, f.counter);
}

// What a fire does once its module is gathered.
[[gnu::always_inline]] inline void run_Behaviour(ModuleRecord& m, const PlannedModule& p, FireLocals& f) {
  f.w = widget_Values(m);
  f.outBulk = p.outBulk[0];
  call_Behaviour(p, f);
}

// The fire of a module the short gathering did not take (or could not
// finish: `f` is then as it left it).
[[gnu::noinline]] int fire_FullyGathered(int slot, const PlannedModule& p, FireLocals& f) {
  if (gather_Full(slot, p, p.allocateOutputs, f) != 0) return 1;
  run_Behaviour(module(slot), p, f);
  return 0;
}

// The fire of a module whose bulks still hold what the short gathering
// last checked (p.checkedEpoch), with one gathered input and one output
// written: the usual fire, kept small so that it needs few registers.
[[gnu::always_inline]] inline int fire_Checked(int slot, const PlannedModule& p) {
  ModuleRecord& m = module(slot);
  m.status = StatusFired;
  FireLocals f(FireLocals::ForFire{});
  if (!gather_CheckedSingle(slot, p, f)) return fire_FullyGathered(slot, p, f);
  // A behaviour that may leave elements unwritten finds its output zeroed.
  if (!p.wholeWriter) {
    const int k = p.active[0];
    std::memset(f.outData[k], 0, static_cast<std::size_t>(f.outRoom[k]));
  }
  run_Behaviour(m, p, f);
  return 0;
}

[[gnu::noinline]] int fire_Unchecked(int slot, const PlannedModule& p) {
  ModuleRecord& m = module(slot);
  m.status = StatusFired;
  FireLocals f(FireLocals::ForFire{});
  if (!(p.lean && !fullGather && gather_Short(slot, p, f))) return fire_FullyGathered(slot, p, f);
  run_Behaviour(m, p, f);
  return 0;
}

// What fire_Checked and map_Paths do for a module with an element map
// (p.pathMap) but the map itself: the output's block taken back and
// zeroed where the type needs it, its size set to the input's, the module
// current. Gives the blocks and the count to map. False, with nothing
// changed, when the output's block has no room for the input.
struct MapRun {
  std::uint8_t* out;
  const std::uint8_t* in;
  int n;
  int room;  // the output block's count
};
[[gnu::always_inline]] inline bool take_MapBlocks(int slot, const PlannedModule& p, MapRun& run) {
  std::int16_t* const sizes = bulkSize;
  if (sizes == nullptr) return false;
  const int in = p.mapIn;
  const std::int16_t n = sizes[in];  // checked: 0 up to the input block's count
  const int room = room_ForSize(n);
  const int out = p.mapOut;
  MadeBlock& made = madeBlocks[out];
  if (!has_Room(made, room)) return false;
  module(slot).status = StatusFired;
  made.count = room;
  ++bulkStamp;  // views of the block taken before must be renewed
  sizes[out] = n;  // the map reads no size
  run = {bulkData[out], bulkData[in], n, room};
  return true;
}

constexpr WidgetValues kNoWidgets{};

// The map of a type that needs its block zeroed or reads widget values.
[[gnu::noinline]] void run_FullMap(int slot, const PlannedModule& p, std::uint8_t* out, const std::uint8_t* in, int n,
                                   int room) {
  if (!p.wholeWriter) std::memset(out, 0, static_cast<std::size_t>(room));
  p.pathMap(out, in, n, p.mapReadsWidgets ? widget_Values(module(slot)) : kNoWidgets);
}

}  // namespace

// FireModule's steps for a module whose wiring is `p`. Kept out of
// fire_Scanned, so that its map path needs few registers.
[[gnu::noinline]] int fire_Planned(int slot, const PlannedModule& p) {
  if (p.leanSingle && !fullGather && p.checkedEpoch == bulk_Epoch()) {
    return fire_Checked(slot, p);
  }
  return fire_Unchecked(slot, p);
}

void fire_Scanned(int slot, const PlannedModule& p) {
  MapRun run;
  if (p.pathMap != nullptr && !fullGather && p.checkedEpoch == bulk_Epoch() && take_MapBlocks(slot, p, run)) {
    // The usual map is the fire's last step, and a jump: it needs neither
    // zeroing nor the widget values.
    if (p.mapAlone) return p.pathMap(run.out, run.in, run.n, kNoWidgets);
    return run_FullMap(slot, p, run.out, run.in, run.n, run.room);
  }
  fire_Planned(slot, p);
}

void use_FullGather(bool full) { fullGather = full; }

}  // namespace tes
