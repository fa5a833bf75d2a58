// One fire of the network: status normalisation, the scan in slot order,
// downstream marking, and the hand-over of the fire's MIDI to playback and
// capture.
//
// Reaches up, as the system's fire is built: its MIDI goes to playback and
// capture (midi/event_list.h, midi/midi_file_writer.h, midi/midi_output.h),
// and NewNetwork modules read a network in its place (persist/network_file.h).
#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/field_files.h"
#include "base/shell_state.h"
#include "core/module_store.h"
#include "core/module_view.h"
#include "engine/behaviour_dispatch.h"
#include "engine/fire_locals.h"
#include "engine/fire_plan.h"
#include "engine/fire_state.h"
#include "engine/random.h"
#include "midi/event_list.h"
#include "midi/midi_file_writer.h"
#include "midi/midi_output.h"
#include "persist/network_file.h"
#include "platform/gdi.h"
#include "platform/window.h"

namespace tes {

FireState fireState;

namespace {

constexpr int TypeAutoFire = 1;
constexpr int TypeEntropy = 6;
constexpr int TypeInitController = 14;
constexpr int TypeAutoSwitch = 41;
constexpr int TypeMidiCapture = 78;
constexpr int TypeNewNetwork = 79;
constexpr int TypeRandNetwork = 80;
constexpr int TypeSongLength = 81;
constexpr int TypeToMidiFirst = 84;
constexpr int TypeToMidiLast = 89;

// NewNetwork's Enable Flag is widget value 1, RandNetwork's widget value 0;
// both mean "load instead of firing" with these choices.
constexpr int NewNetworkNoFire = 2;
constexpr int RandNetworkNoFire = 0;

bool is_ToMidi(int type) { return type >= TypeToMidiFirst && type <= TypeToMidiLast; }

std::int16_t widget_Value(const ModuleRecord& m, int i) { return static_cast<std::int16_t>(m.wvals[i]); }

bool has_ConnectedInput(const ModuleRecord& m) {
  const int inputs = std::clamp<int>(m.ipNum, 0, kMaxPorts);
  for (int j = 0; j < inputs; ++j) {
    if (m.ipP[j] != kNoLink) return true;
  }
  return false;
}

// Every connected source is current.
bool is_Ready(const ModuleRecord& m) {
  if (m.ipW == 0) return true;
  const int inputs = std::clamp<int>(m.ipNum, 0, kMaxPorts);
  for (int j = 0; j < inputs; ++j) {
    if (m.ipP[j] == kNoLink) continue;
    if (module(link_Slot(m.ipP[j])).status != StatusFired) return false;
  }
  return true;
}

void promote_Marked() {
  for (int s = 0; s < kSlots; ++s) {
    if (module(s).status == StatusMarked) module(s).status = StatusPending;
  }
}

void show_FireCount() {
  if (hWndMain == 0 || !plat::is_Window(hWndMain)) return;
  char title[32];
  std::snprintf(title, sizeof title, "firecount %d", fireState.fireCount);
  plat::set_WindowText(hWndMain, title);
}

// Step 3 of a fire: a NewNetwork or RandNetwork module set to load instead
// of firing. True when a network was asked for (the fire then ends).
bool switch_NetworkFirst() {
  const FirePlan::SlotList& candidates = current_FirePlan().networkSwitches;
  for (int i = 0; i < candidates.count; ++i) {
    const int s = candidates.slots[i];
    const ModuleRecord& m = module(s);
    if (m.t == TypeNewNetwork && widget_Value(m, 1) == NewNetworkNoFire) {
      fireState.networkToLoad = static_cast<std::int16_t>(s + 1);
    } else if (m.t == TypeRandNetwork && widget_Value(m, 0) == RandNetworkNoFire) {
      fireState.networkToLoad = -1;
    } else {
      continue;
    }
    LoadNextNetwork();
    return true;
  }
  return false;
}

void mark_AlwaysRun() {
  const FirePlan::SlotList& always = current_FirePlan().alwaysRun;
  for (int i = 0; i < always.count; ++i) module(always.slots[i]).status = StatusPending;
}

// The fire's MIDI sinks, in the order they ran.
void note_MidiSink(int s) {
  if (fireState.firedMidiSinkCount < static_cast<int>(fireState.firedMidiSinks.size())) {
    fireState.firedMidiSinks[fireState.firedMidiSinkCount++] = static_cast<std::int16_t>(s);
  }
}

// Runs the module with its wiring read from its record.
void run_Module(int s) {
  ModuleRecord& m = module(s);
  if (m.t >= kFirstUserType) {
    m.status = StatusFired;
    fire_UserModule(s);
    return;
  }
  FireModule(s);
  if (is_ToMidi(m.t)) note_MidiSink(s);
}

// A module's outputs are current: it is StatusFired, or it is a module left
// idle when the fire began, which the planned passes read as current
// without a pass turning every idle module first (turn_IdleCurrent does
// that when the plain passes take over).
bool is_Current(const ModuleRecord& m) {
  return m.status == StatusFired || (m.status == StatusIdle && m.t != -1);
}

void turn_IdleCurrent() {
  for (int s = 0; s < kSlots; ++s) {
    ModuleRecord& m = module(s);
    if (m.status == StatusIdle && m.t != -1) m.status = StatusFired;
  }
}

// is_Ready with the sources from the plan; the usual cases from the step.
bool is_ReadyPlanned(const FirePlan& plan, const FirePlan::Step& step, int s) {
  if ((step.flags & FirePlan::OneSource) != 0) return is_Current(module(step.source));
  if ((step.flags & FirePlan::NoSource) != 0) return true;
  const PlannedModule& p = plan.modules[s];
  for (int i = 0; i < p.sourceCount; ++i) {
    if (!is_Current(module(p.sources[i]))) return false;
  }
  return true;
}

bool plainScan = false;

// What PrepareFire does to a module of each type: AutoSwitch, AutoFire,
// InitController, SongLength and MidiCapture always run, an enabled
// Entropy runs at once.
enum class Preparation : std::uint8_t { None, Pending, Entropy };
constexpr std::array<Preparation, kTypeCount> preparations() {
  std::array<Preparation, kTypeCount> table{};
  for (const int t : {TypeAutoSwitch, TypeAutoFire, TypeInitController, TypeSongLength, TypeMidiCapture}) {
    table[t] = Preparation::Pending;
  }
  table[TypeEntropy] = Preparation::Entropy;
  return table;
}
constexpr std::array<Preparation, kTypeCount> kPreparations = preparations();

// Modules that ran in this fire and may have graphs, one bit each: their
// graphs are refreshed once, when the fire's data is complete.
std::array<std::uint64_t, kSlots / 64> ranWithGraphs{};

void note_RanWithGraph(int s) {
  const auto slot = static_cast<unsigned>(s);
  ranWithGraphs[slot / 64] |= std::uint64_t{1} << (slot % 64);
}
void note_Ran(int s) {
  if (may_HaveGraph(module(s).t)) note_RanWithGraph(s);
}

void refresh_RanGraphs() {
  for (int w = 0; w < static_cast<int>(ranWithGraphs.size()); ++w) {
    for (std::uint64_t bits = ranWithGraphs[w]; bits != 0; bits &= bits - 1) {
      refresh_Graphs(w * 64 + std::countr_zero(bits));
    }
    ranWithGraphs[w] = 0;
  }
}

// Marks the downstream of `slot` pending as MarkDownstream and the
// promotion do. A module marked in this scan that has not run since has
// its whole downstream pending already: its sources are not current, so
// none of the modules below it can have run. Marking stops there. Each
// module is stacked once at most: it is then marked and pending.
void mark_Planned(const FirePlan& plan, int slot, std::array<bool, kSlots>& covered) {
  std::array<std::uint8_t, kSlots + 1> stack;
  int depth = 0;
  int s = slot;
  for (;;) {
    // The last module marked here is followed at once (a chain never
    // touches the stack), the others wait on the stack.
    int next = -1;
    const int only = plan.steps[s].onlyEdge;
    if (only >= 0) {
      ModuleRecord& dest = module(only);
      if (covered[only] && dest.status == StatusPending) {
        if (depth == 0) return;
        s = stack[--depth];
        continue;
      }
      dest.status = StatusPending;
      covered[only] = true;
      s = only;
      continue;
    }
    for (int e = plan.firstEdge[s]; e < plan.firstEdge[s + 1]; ++e) {
      const int d = plan.edges[e];
      ModuleRecord& dest = module(d);
      if (covered[d] && dest.status == StatusPending) continue;
      dest.status = StatusPending;
      covered[d] = true;
      if ((plan.steps[d].flags & FirePlan::HasDestinations) == 0) continue;  // nothing to follow from it
      if (next >= 0) stack[depth++] = static_cast<std::uint8_t>(next);
      next = d;
    }
    if (next >= 0) {
      s = next;
    } else if (depth > 0) {
      s = stack[--depth];
    } else {
      return;
    }
  }
}

// The planned scan needs the statuses the passes make: behaviours (and the
// user-module hook) only ever make modules pending.
// `marked`: some status was StatusMarked, or a value that is no status,
// when the fire began (nothing in a fire before the scan leaves one behind).
bool can_Plan(const FirePlan& plan, bool marked) { return !plainScan && plan.consistent && !marked; }

// The first slot from `s` on that holds a pending module, kSlots when none.
// Most slots are passed over: a tight loop for them.
int next_Pending(int s) {
  const ModuleRecord* const store = moduleStore;
  while (s < kSlots && (store[s].status != StatusPending || store[s].t == -1)) ++s;
  return s;
}

// The passes with the wiring taken from the plan. Gives the module whose
// run changed the wiring (its downstream is not marked yet), or -1 when the
// scan is over.
//
// A pass only leaves modules pending behind its walk where it passed one
// that was not ready, where a run marked the lowest slot of its downstream
// (the walk goes on after it) and where something else made a module
// pending (pendingMarks, or the user-module hook, which may do anything).
// The next pass starts at the lowest of those, and is not needed without
// one: starting lower it would only pass over modules that are not pending.
int scan_Planned(const FirePlan& plan) {
  const std::uint32_t generation = plan.generation;
  std::array<bool, kSlots> covered{};
  int from = 0;
  for (;;) {
    bool ran = false;
    const std::uint32_t marks = pendingMarks;
    int behind = kSlots;  // no module below it is pending once the walk has passed it
    for (int s = next_Pending(from); s < kSlots; s = next_Pending(s)) {
      if (fireState.stopFlag != 0) return -1;
      const FirePlan::Step& step = plan.steps[s];
      if (!is_ReadyPlanned(plan, step, s)) {
        behind = std::min(behind, s);
        ++s;
        continue;
      }
      // Marked in this scan and not run since: its whole downstream is
      // pending and covered (see mark_Planned), and none of it can have run
      // before it, so marking after its run would change nothing.
      const bool downstreamPending = covered[s];
      const unsigned flags = step.flags;
      if ((flags & FirePlan::UserType) != 0) {
        module(s).status = StatusFired;
        fire_UserModule(s);
        behind = 0;
      } else {
        fire_Scanned(s, plan.modules[s]);
        if ((flags & FirePlan::MidiSink) != 0) note_MidiSink(s);
      }
      ran = true;
      if (wiringGeneration != generation) {
        note_Ran(s);
        return s;
      }
      if ((flags & FirePlan::MayHaveGraph) != 0) note_RanWithGraph(s);
      covered[s] = false;
      // Otherwise nothing to mark is also told without the walk: no
      // destinations, or the one destination covered already.
      const bool settled =
          downstreamPending || (step.onlyEdge >= 0 ? covered[step.onlyEdge] && module(step.onlyEdge).status == StatusPending
                                                   : (flags & FirePlan::HasDestinations) == 0);
      if (!settled) mark_Planned(plan, s, covered);
      behind = std::min<int>(behind, step.behind);
      s = step.resume;
    }
    if (!ran) return -1;
    if (pendingMarks != marks) behind = 0;
    if (behind == kSlots) return -1;
    from = behind;
  }
}

// The passes with the wiring read from the records, from the start or
// from the module whose run made the planned passes stop (`changed`).
void scan_Plain(int changed) {
  int s = 0;
  bool ran = false;
  if (changed >= 0) {
    s = MarkDownstream(changed) + 1;
    promote_Marked();
    ran = true;
  }
  for (;;) {
    for (s = next_Pending(s); s < kSlots; s = next_Pending(s)) {
      if (fireState.stopFlag != 0) return;
      ModuleRecord& m = module(s);
      if (!is_Ready(m)) {
        ++s;
        continue;
      }
      run_Module(s);
      ran = true;
      note_Ran(s);
      s = MarkDownstream(s) + 1;
      promote_Marked();
    }
    if (!ran) return;
    ran = false;
    s = 0;
  }
}

// Passes over the slots until one runs nothing or the fire is stopped. An
// edit of the wiring by a behaviour ends the use of the plan for the rest
// of the fire. `idleLeft`: the modules idle when the fire began are still
// idle (they count as current).
void run_Scan(bool marked, bool idleLeft) {
  const FirePlan& plan = current_FirePlan();
  int changed = -1;
  if (can_Plan(plan, marked)) {
    changed = scan_Planned(plan);
    if (changed < 0) return;
  }
  if (idleLeft) turn_IdleCurrent();
  scan_Plain(changed);
}

void outline_Sink(plat::Dc dc, const ModuleRecord& m) {
  plat::rectangle(dc, m.x1 - 18, m.y1 - 18, m.x1 - 1, m.y1 - 1);
}

void outline_FiredSinks() {
  if (hWndDog == 0 || !plat::is_Window(hWndDog)) return;
  const plat::Dc dc = plat::get_Dc(hWndDog);
  const plat::Handle pen = plat::create_Pen(plat::PenStyle::Solid, 1, plat::rgb(255, 255, 0));
  const plat::Handle oldPen = plat::select_Object(dc, pen);
  const plat::Handle oldBrush = plat::select_Object(dc, plat::stock_Object(plat::Stock::NullBrush));
  for (int i = 0; i < fireState.firedMidiSinkCount; ++i) {
    const ModuleRecord& m = module(fireState.firedMidiSinks[i]);
    if (m.t != -1 && has_ConnectedInput(m)) outline_Sink(dc, m);
  }
  plat::select_Object(dc, oldBrush);
  plat::select_Object(dc, oldPen);
  plat::delete_Object(pen);
  plat::release_Dc(hWndDog, dc);
}

// The text of a module's first control (a text field), without leading and
// trailing blanks.
std::string first_FieldText(const ModuleRecord& m) { return get_WidgetFileName(m.wids[3]); }

void write_Captures() {
  for (int s = 0; s < kSlots; ++s) {
    const ModuleRecord& m = module(s);
    if (m.t != TypeMidiCapture) continue;
    const std::string name = first_FieldText(m);
    const FieldFile file = field_FileToWrite(name);
    report_Refusal(file);
    // An empty name fails in the writer as it always did.
    if (file.refusal.empty()) writeMidiFile(file.path.c_str());
  }
}

void finish_Midi() {
  if (midiModuleCount <= 0 || !midiState.midiOpen || playPending == 0) return;
  if (fireState.captureCount < 2) outline_FiredSinks();
  firePosted = 1;
  if (fireState.captureCount > 1) {
    firePosted = 0;
    playing = 0;
  }
  if (fireState.captureCount >= 1) write_Captures();
}

bool is_NetworkFile(const std::filesystem::directory_entry& entry) {
  std::error_code ec;
  if (!entry.is_regular_file(ec)) return false;
  std::string ext = entry.path().extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".net";
}

// The "*.net" files of the current directory, sorted by name so that a
// given draw always names the same file whatever order the file system
// lists them in. The extension is matched in any letter case, as the old
// file systems did.
std::vector<std::string> network_Files() {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
    if (is_NetworkFile(*it)) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A network file of the current directory, each equally likely; empty when
// there is none.
std::string random_NetworkName() {
  seed_FromTime();
  const std::vector<std::string> names = network_Files();
  const int n = static_cast<int>(names.size());
  if (n == 0) return {};
  // One draw over 0..n; n itself (the top draw) names the last file.
  const int t = static_cast<int>(frand(0.0f, static_cast<float>(n)));
  return names[static_cast<std::size_t>(std::clamp(t, 0, n - 1))];
}

// Marks an Immunity module's downstream side; `expanded` keeps each module
// from being entered twice, so cycles end.
void mark_ImmuneDownstream(int slot, std::array<bool, kSlots>& expanded) {
  if (expanded[slot]) return;
  expanded[slot] = true;
  ModuleRecord& m = module(slot);
  m.immune = 1;
  const int outputs = std::clamp<int>(m.opNum, 0, kMaxPorts);
  for (int p = 0; p < outputs; ++p) {
    const int count = std::clamp<int>(m.opP[p][0], 0, kMaxDestinations);
    for (int e = 1; e <= count; ++e) {
      const int d = link_Slot(m.opP[p][e]);
      if (module(d).t != -1) mark_ImmuneDownstream(d, expanded);
    }
  }
}

}  // namespace

int MarkDownstream(int slot) {
  int lowest = slot;
  const ModuleRecord& m = module(slot);
  const int outputs = std::clamp<int>(m.opNum, 0, kMaxPorts);
  for (int p = 0; p < outputs; ++p) {
    const int count = std::clamp<int>(m.opP[p][0], 0, kMaxDestinations);
    for (int e = 1; e <= count; ++e) {
      const int d = link_Slot(m.opP[p][e]);
      ModuleRecord& dest = module(d);
      if (dest.t == -1 || dest.status == StatusMarked) continue;
      dest.status = StatusMarked;
      lowest = std::min({lowest, d, MarkDownstream(d)});
    }
  }
  return lowest;
}

// The marked set is the Immunity module, the modules feeding it directly
// and everything downstream of it. Only its own inputs are followed
// upstream: the sources of the modules below it are not part of the set.
void MarkImmunity(int slot) {
  if (slot < 0 || slot >= kSlots || moduleStore == nullptr) return;
  ModuleRecord& m = module(slot);
  const int inputs = std::clamp<int>(m.ipNum, 0, kMaxPorts);
  for (int j = 0; j < inputs; ++j) {
    if (m.ipP[j] == kNoLink) continue;
    ModuleRecord& src = module(link_Slot(m.ipP[j]));
    if (src.t != -1) src.immune = 1;
  }
  std::array<bool, kSlots> expanded{};
  mark_ImmuneDownstream(slot, expanded);
}

int FireModule(int slot) {
  if (slot < 0 || slot >= kSlots || moduleStore == nullptr) return 1;
  const ModuleRecord& m = module(slot);
  if (m.t == -1) return 1;
  PlannedModule p = plan_Module(m);
  forget_IdleOutputs(p);  // as GatherInputs: every output is made again
  return fire_Planned(slot, p);
}

namespace {

void prepare_Module(int s) {
  ModuleRecord& m = module(s);
  const Preparation step = m.t >= 0 && m.t < kTypeCount ? kPreparations[m.t] : Preparation::None;
  if (step == Preparation::Pending) {
    m.status = StatusPending;
  } else if (step == Preparation::Entropy && m.wvals[3] != 0) {
    m.status = StatusPending;
    FireModule(s);
    MarkDownstream(s);
    promote_Marked();
    note_Ran(s);
  }
}

// PrepareFire with its turning of idle modules into current ones left to
// the scan (is_Current): only the modules of the types it acts on are
// visited. An Entropy fired here finds earlier modules idle rather than
// current, which nothing it does can tell apart.
void prepare_Listed() {
  const FirePlan& plan = current_FirePlan();
  for (int i = 0; i < plan.immunities.count; ++i) MarkImmunity(plan.immunities.slots[i]);
  for (int i = 0; i < plan.prepared.count; ++i) prepare_Module(plan.prepared.slots[i]);
}

}  // namespace

void PrepareFire() {
  if (moduleStore == nullptr) return;
  const FirePlan::SlotList& immunities = current_FirePlan().immunities;
  for (int i = 0; i < immunities.count; ++i) MarkImmunity(immunities.slots[i]);
  for (int s = 0; s < kSlots; ++s) {
    ModuleRecord& m = module(s);
    if (m.t == -1) continue;
    if (m.status == StatusIdle) m.status = StatusFired;
    prepare_Module(s);
  }
}

void FireNetwork() {
  if (moduleStore == nullptr) return;
  playPending = 0;
  midiState.channelUsed.fill(0);
  // Without a module that may load a network in place of the fire, the
  // fire always goes on to PrepareFire, whose idle-to-current step is left
  // to the scan: an idle module in use counts as current there (nothing
  // before the scan tells an idle status from a current one).
  const bool listed = !plainScan && current_FirePlan().networkSwitches.count == 0;
  ModuleRecord* const store = moduleStore;
  unsigned seen = 0;  // every status met, or-ed together
#pragma GCC unroll 8
  for (int s = 0; s < kSlots; ++s) {
    ModuleRecord& m = store[s];
    m.immune = 0;
    seen |= static_cast<std::uint16_t>(m.status);
  }
  // Idle, pending and current set none of the higher bits; StatusMarked
  // (or any value no fire makes) does, and the plain passes then run.
  const bool marked = (seen & ~3u) != 0;

  ++fireState.fireCount;
  if (fireState.contFire == 0) fireState.fireCount = 0;
  show_FireCount();

  if (switch_NetworkFirst()) return;

  fireState.captureCount = 0;
  eventListBytes = 0;
  mark_AlwaysRun();
  setDumpEnabled(0);
  resetProgramTable();
  if (listed) {
    prepare_Listed();
  } else {
    PrepareFire();
  }

  fireState.firedMidiSinkCount = 0;
  fireState.stopFlag = 0;
  fireState.networkToLoad = 0;
  run_Scan(marked, listed);
  refresh_RanGraphs();
#pragma GCC unroll 8
  for (int s = 0; s < kSlots; ++s) moduleStore[s].status = StatusIdle;

  finish_Midi();
  if (fireState.networkToLoad != 0 && fireState.stopFlag == 0) LoadNextNetwork();
}

void use_PlainScan(bool plain) {
  plainScan = plain;
  use_FullGather(plain);
}

void LoadNextNetwork() {
  if (moduleStore == nullptr) return;
  std::string name;
  if (fireState.networkToLoad == -1) {
    name = random_NetworkName();
    if (name.empty()) return;
  } else if (fireState.networkToLoad > 0 && fireState.networkToLoad <= kSlots) {
    const ModuleRecord& m = module(fireState.networkToLoad - 1);
    if (m.t != TypeNewNetwork) return;
    const FieldFile file = field_FileToRead(first_FieldText(m));
    report_Refusal(file);
    if (!file.refusal.empty()) return;
    name = file.path;
  } else {
    return;
  }
  read_Network(name.c_str());
}

}  // namespace tes
