// The planned scan against the plain passes: generated networks of user
// modules (whose hook draws random numbers, writes its outputs from its
// inputs and makes other modules pending) and operators, with cycles,
// self-links and modules feeding lower slots. Both scans must run the same
// modules in the same order, leaving the same bulks and the same generator
// state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/fire_state.h"
#include "platform/system.h"
#include "engine_fixture.h"

using namespace tes;

namespace {

constexpr int TypeUser = 94;
constexpr int TypeRamp = 24;
constexpr int TypeNoise = 20;
constexpr int TypeAdd = 36;
constexpr int TypeInvert = 50;
constexpr int TypeJuggle = 54;
constexpr int TypeAutoFire = 1;
constexpr int TypeEntropy = 6;
constexpr int TypeImmunity = 13;
constexpr int TypeAutoSwitch = 41;

std::vector<int> ranLog;
// With it set the hook now and then also wires one of its outputs to a free
// input somewhere, in the middle of the fire.
bool rewireInFire = false;

void wire_OutputSomewhere(int slot) {
  ModuleRecord& m = module(slot);
  if (m.opNum == 0) return;
  const int p = next_Random() % m.opNum;
  if (m.opP[p][0] >= kMaxDestinations) return;
  const int start = next_Random() % kSlots;
  for (int i = 0; i < kSlots; ++i) {
    const int d = (start + i) % kSlots;
    ModuleRecord& dest = module(d);
    if (dest.t == -1) continue;
    for (int j = 0; j < dest.ipNum; ++j) {
      if (dest.ipP[j] != kNoLink) continue;
      m.opP[p][++m.opP[p][0]] = make_Link(d, j);
      dest.ipP[j] = make_Link(slot, p);
      note_WiringChanged();
      return;
    }
  }
}

// Mixes the module's inputs and two draws into each of its outputs, and
// now and then makes some module pending as Entropy does.
void act_AsUserModule(int slot) {
  ranLog.push_back(slot);
  if (ranLog.size() > 20000) fireState.stopFlag = 1;  // a network that refires itself for ever
  const ModuleRecord& m = module(slot);
  unsigned mix = static_cast<unsigned>(next_Random()) + static_cast<unsigned>(slot);
  for (int j = 0; j < m.ipNum; ++j) {
    if (m.ipP[j] == kNoLink) continue;
    const ModuleRecord& src = module(link_Slot(m.ipP[j]));
    const int b = link_Port(m.ipP[j]) < src.opNum ? src.bp[link_Port(m.ipP[j])] : -1;
    for (const std::uint8_t x : enginetest::bulk_Elements(b)) mix = mix * 31u + x;
  }
  for (int k = 0; k < m.opNum; ++k) {
    const int n = 1 + next_Random() % 40;
    if (NewBulk(m.bp[k], n) != 0) continue;
    for (int i = 0; i < n; ++i) bulkData[m.bp[k]][i] = static_cast<std::uint8_t>(mix >> (i % 24));
    bulkSize[m.bp[k]] = static_cast<std::int16_t>(n);
  }
  if (next_Random() % 8 == 0) {
    const int target = next_Random() % kSlots;
    if (module(target).t != -1) module(target).status = StatusPending;
  }
  if (rewireInFire && next_Random() % 6 == 0) wire_OutputSomewhere(slot);
}

struct Result {
  std::vector<int> order;
  std::vector<std::vector<std::uint8_t>> bulks;
  std::uint32_t randomState = 0;
  bool operator==(const Result&) const = default;
};

class FirePlanTest : public enginetest::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    set_UserModuleHook(act_AsUserModule);
  }
  void TearDown() override {
    use_PlainScan(false);
    rewireInFire = false;
    StoreTest::TearDown();
  }

  void clear_Store() {
    testsupport::free_AllBulks();
    for (int s = 0; s < kSlots; ++s) {
      module(s) = ModuleRecord{};
      module(s).t = -1;
    }
    note_WiringChanged();
  }

  // A free input of some module, or false when none is left.
  static bool free_Input(std::mt19937& g, const std::vector<int>& slots, int* slot, int* port) {
    for (int tries = 0; tries < 20; ++tries) {
      const int s = slots[g() % slots.size()];
      const ModuleRecord& m = module(s);
      if (m.ipNum == 0) continue;
      const int j = static_cast<int>(g() % m.ipNum);
      if (m.ipP[j] != kNoLink) continue;
      *slot = s;
      *port = j;
      return true;
    }
    return false;
  }

  void add_Link(std::mt19937& g, const std::vector<int>& slots) {
    const int from = slots[g() % slots.size()];
    const ModuleRecord& src = module(from);
    if (src.opNum == 0) return;
    const int p = static_cast<int>(g() % src.opNum);
    if (src.opP[p][0] >= kMaxDestinations) return;
    int to = 0;
    int j = 0;
    if (free_Input(g, slots, &to, &j)) link(from, p, to, j);
  }

  std::vector<int> build(std::uint32_t seed) {
    clear_Store();
    std::mt19937 g(seed);
    const int count = 2 + static_cast<int>(g() % 60);
    std::vector<int> slots;
    while (static_cast<int>(slots.size()) < count) {
      const int s = static_cast<int>(g() % kSlots);
      if (module(s).t != -1) continue;
      static constexpr int kTypes[] = {TypeUser, TypeUser, TypeUser, TypeRamp, TypeNoise, TypeAdd, TypeInvert, TypeJuggle};
      const int type = typePool.empty() ? kTypes[g() % std::size(kTypes)] : typePool[g() % typePool.size()];
      const int inputs = type == TypeRamp || type == TypeNoise ? 0 : static_cast<int>(g() % 5);
      const int outputs = static_cast<int>(g() % 5);
      place(s, type, inputs, outputs, g() % 3 == 0 ? StatusPending : StatusIdle);
      module(s).wvals = {static_cast<int>(g() % 4), static_cast<int>(g() % 9), 1, 0};
      slots.push_back(s);
    }
    const int links = static_cast<int>(g() % (3 * count));
    for (int i = 0; i < links; ++i) add_Link(g, slots);
    for (int i = 0; i < entropyModules; ++i) add_Entropy(g, slots);
    return slots;
  }

  // Types drawn by build in place of the usual mix, when not empty.
  std::vector<int> typePool;
  // Enabled Entropy modules added to each network: they run before the
  // scan and after their source, and make every operator pending.
  int entropyModules = 0;

  // An enabled Entropy fed by a source (a Ramp or a Noise). Its tweak takes
  // the operators, none of which lies upstream of it, so it cannot make a
  // network run for ever.
  void add_Entropy(std::mt19937& g, std::vector<int>& slots) {
    std::vector<int> sources;
    for (const int s : slots) {
      const ModuleRecord& m = module(s);
      if ((m.t == TypeRamp || m.t == TypeNoise) && m.opNum > 0 && m.opP[0][0] < kMaxDestinations) sources.push_back(s);
    }
    if (sources.empty()) return;
    int s = static_cast<int>(g() % kSlots);
    while (module(s).t != -1) s = (s + 1) % kSlots;
    place(s, TypeEntropy, 1, 0, StatusIdle);
    constexpr int kTweakOperators = 4;
    module(s).wvals = {0, kTweakOperators, 1, 1};
    link(sources[g() % sources.size()], 0, s, 0);
    slots.push_back(s);
  }

  Result run(std::uint32_t seed, bool plain) {
    const std::vector<int> slots = build(seed);
    use_PlainScan(plain);
    fireState.contFire = 0;
    ranLog.clear();
    seed_Random(static_cast<std::uint16_t>(seed));
    std::mt19937 g(seed ^ 0x5bd1e995u);
    Result r;
    for (int fire = 0; fire < 4; ++fire) {
      FireNetwork();
      // Between fires: an edit makes some modules pending, and sometimes
      // the wiring changes.
      for (int k = 0; k < 3; ++k) module(slots[g() % slots.size()]).status = StatusPending;
      if (g() % 2 == 0) add_Link(g, slots);
    }
    r.order = ranLog;
    for (int b = 0; b < kBulks; ++b) r.bulks.push_back(enginetest::bulk_Elements(b));
    r.randomState = random_State();
    return r;
  }

  // Networks 1 to `count`, fired with the plan and with the plain passes,
  // run the same modules in the same order to the same bulks and state.
  void expect_PlanMatchesPlain(std::uint32_t count) {
    for (std::uint32_t seed = 1; seed <= count; ++seed) {
      Result planned;
      Result plain;
      // An enabled Entropy seeds from the clock's seconds: both runs must
      // see the same second.
      for (std::int64_t second = -1; second != plat::time_Seconds();) {
        second = plat::time_Seconds();
        planned = run(seed, false);
        plain = run(seed, true);
      }
      ASSERT_EQ(planned.order, plain.order) << "network " << seed;
      ASSERT_EQ(planned.randomState, plain.randomState) << "network " << seed;
      ASSERT_TRUE(planned.bulks == plain.bulks) << "network " << seed;
    }
  }
};

TEST_F(FirePlanTest, PlannedScanMatchesThePlainPasses) {
  expect_PlanMatchesPlain(400);
}

// Modules that the fire's preparation makes pending (AutoFire, AutoSwitch)
// or marks immune (Immunity), and Entropy, among the others. (An enabled
// Entropy seeds from the clock, so its modules are left disabled here.)
TEST_F(FirePlanTest, PreparedTypesMatchThePlainPasses) {
  typePool = {TypeUser, TypeUser, TypeInvert, TypeAdd, TypeAutoFire, TypeAutoSwitch, TypeEntropy, TypeImmunity};
  expect_PlanMatchesPlain(200);
}

// Canned types only. No user module changes bulks between the short
// gatherings, so planned fires that keep the wiring go on from what the
// gathering checked on an earlier fire. And without the user-module hook a
// pass knows where it leaves modules pending: where it passed one that was
// not ready, where a run's downstream reaches a slot at or below its own
// (cycles, links into lower slots), and where Entropy's tweak makes modules
// pending anywhere. The passes after it start there or are left out.
TEST_F(FirePlanTest, CannedTypesMatchThePlainPasses) {
  typePool = {TypeRamp, TypeNoise, TypeAdd, TypeInvert, TypeInvert, TypeJuggle};
  expect_PlanMatchesPlain(400);
}

TEST_F(FirePlanTest, EntropyTweaksMatchThePlainPasses) {
  typePool = {TypeRamp, TypeNoise, TypeAdd, TypeInvert, TypeJuggle};
  entropyModules = 2;
  expect_PlanMatchesPlain(300);
}

// A run that changes the wiring: the rest of that fire goes on from the
// records, from the module that made the change.
TEST_F(FirePlanTest, AWiringEditInAFireGoesOnFromTheRecords) {
  rewireInFire = true;
  expect_PlanMatchesPlain(300);
}

// Records no edit makes but a hand-edited file or a test can: an input
// naming a free slot (whose status reads 0, or something else), and a
// StatusMarked left from before the fire (the plain passes then run, with
// the idle modules current). The planned scan must run what the plain
// passes run.
TEST_F(FirePlanTest, OddRecordsMatchThePlainPasses) {
  struct Case {
    const char* what;
    std::int16_t freeStatus;   // status of free slot 40, which module 20 names as its source
    std::int16_t leftStatus;   // status of module 30 when the fire begins
    std::vector<int> ran;
  };
  const Case cases[] = {
      {"source slot free, status idle", StatusIdle, StatusIdle, {10, 30, 31, 51}},
      {"source slot free, status current", StatusFired, StatusIdle, {10, 20, 21, 30, 31, 51}},
      {"a mark left over", StatusIdle, StatusMarked, {10, 30, 31, 51}},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<int>> orders;
    for (const bool plain : {false, true}) {
      clear_Store();
      place(10, TypeUser, 0, 1, StatusPending);
      place(20, TypeUser, 1, 1, StatusPending);
      place(21, TypeUser, 1, 0);
      place(30, TypeUser, 1, 1, c.leftStatus);
      place(31, TypeUser, 1, 0);
      module(20).ipP[0] = make_Link(40, 0);
      module(40).status = c.freeStatus;
      link(20, 0, 21, 0);
      link(10, 0, 30, 0);
      link(30, 0, 31, 0);
      place(50, TypeUser, 0, 1);  // idle: current for the pending module it feeds
      place(51, TypeUser, 1, 0, StatusPending);
      link(50, 0, 51, 0);
      use_PlainScan(plain);
      ranLog.clear();
      seed_Random(3);
      FireNetwork();
      orders.push_back(ranLog);
    }
    EXPECT_EQ(orders[0], orders[1]) << c.what;
    EXPECT_EQ(orders[1], c.ran) << c.what;
  }
}

// A chain built in falling slot order: every run sends the walk back to the
// lowest slot downstream; of two modules feeding each other one runs once.
TEST_F(FirePlanTest, ChainIntoLowerSlotsAndACycle) {
  clear_Store();
  for (int s = 0; s < 12; ++s) place(200 - s * 10, TypeUser, 1, 1, s == 0 ? StatusPending : StatusIdle);
  for (int s = 0; s + 1 < 10; ++s) link(200 - s * 10, 0, 200 - (s + 1) * 10, 0);
  link(100, 0, 90, 0);  // 100 and 90 only feed each other
  link(90, 0, 100, 0);
  std::vector<std::vector<int>> orders;
  for (const bool plain : {false, true}) {
    use_PlainScan(plain);
    ranLog.clear();
    seed_Random(1);  // the hook's draws decide which modules it makes pending
    for (int s = 0; s < kSlots; ++s) module(s).status = s == 200 || s == 90 ? StatusPending : StatusIdle;
    FireNetwork();
    orders.push_back(ranLog);
  }
  EXPECT_EQ(orders[0], orders[1]);
  // 90 runs first on 100's data of an earlier fire; after it neither can run.
  EXPECT_EQ(orders[0], (std::vector<int>{90, 200, 190, 180, 170, 160, 150, 140, 130, 120, 110}));
}

}  // namespace
