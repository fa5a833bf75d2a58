// Edits between fires made through the real operations (creating,
// destroying, connecting and disconnecting modules with their windows):
// every one must reach the planned scan, which keeps what it found of the
// wiring until the wiring generation changes. Planned and plain scans of
// the same edit sequence must leave the same bulks and generator state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/connections.h"
#include "core/module_lifecycle.h"
#include "engine/bulk_store.h"
#include "engine/fire_plan.h"
#include "engine/fire_state.h"
#include "engine_fixture.h"

using namespace tes;

namespace {

constexpr int TypeConstant = 5;
constexpr int TypeNoise = 20;
constexpr int TypeRamp = 24;
constexpr int TypeAdd = 36;
constexpr int TypeInvert = 50;
constexpr int TypeJuggle = 54;
constexpr int TypeKBFit = 55;
constexpr int TypeRepeat = 60;
constexpr int TypeShift = 64;
constexpr int TypeSmooth = 65;
constexpr int TypeSplitter = 67;
constexpr int TypeScale = 63;

constexpr int kTypes[] = {TypeConstant, TypeNoise, TypeRamp,  TypeAdd,    TypeInvert,
                          TypeJuggle,   TypeRepeat, TypeShift, TypeSmooth, TypeSplitter};

struct Outcome {
  std::vector<std::vector<std::uint8_t>> bulks;
  std::vector<int> sizes;
  std::uint32_t randomState = 0;
  std::size_t dialogs = 0;
  bool countsFit = true;  // after every fire
  bool operator==(const Outcome&) const = default;
};

// The elements of a bulk as far as its block goes: a size set by hand may
// claim more. An idle output the planned scan leaves alone keeps its
// 260-byte creation block where the plain passes make it again for 256, so
// such a claim is read as far as 256 at most.
std::vector<std::uint8_t> held_Elements(int bulk) {
  if (bulkData[bulk] == nullptr) return {};
  const int capacity = bulk_Capacity(bulk);
  const int n = bulkSize[bulk] > capacity ? std::min(capacity, 256) : std::max<int>(bulkSize[bulk], 0);
  return {bulkData[bulk], bulkData[bulk] + n};
}

// Every block NewBulk made has room for the count it was last made or taken
// back for: a fire never hands out more than a block holds.
bool counts_FitBlocks() {
  for (int b = 0; b < kBulks; ++b) {
    const MadeBlock& made = madeBlocks[b];
    if (bulkData[b] == nullptr || made.block != bulkData[b] || made.generation != plat::mem_Generation()) continue;
    const std::size_t bytes = plat::mem_Size(plat::mem_HandleOf(bulkData[b]));
    if (made.bytes != bytes || static_cast<std::size_t>(made.count) + kBulkSlackBytes > bytes) return false;
  }
  return true;
}

class PlanEdits : public enginetest::WorkspaceTest {
 protected:
  void TearDown() override {
    use_PlainScan(false);
    WorkspaceTest::TearDown();
  }

  static void clear_Store() {
    for (int s = 0; s < kSlots; ++s) destroy_Module(s);
  }

  static std::vector<int> used_Slots() {
    std::vector<int> slots;
    for (int s = 0; s < kSlots; ++s) {
      if (module(s).t != -1) slots.push_back(s);
    }
    return slots;
  }

  static void add_Module(std::mt19937& g) {
    const int type = kTypes[g() % std::size(kTypes)];
    const int slot = create_Module(20 + static_cast<int>(g() % 600), 40 + static_cast<int>(g() % 400), type, 1);
    if (slot < 0) return;
    // Short bulks keep the runs quick; Repeat makes a few copies.
    if (type == TypeRepeat) module(slot).wvals[0] = 1 + static_cast<int>(g() % 3);
  }

  // A connection between two random modules; refused ones (full outputs,
  // fed inputs, missing ports) change nothing.
  static void add_Link(std::mt19937& g) {
    const std::vector<int> slots = used_Slots();
    if (slots.empty()) return;
    const int from = slots[g() % slots.size()];
    const int to = slots[g() % slots.size()];
    if (module(from).opNum == 0 || module(to).ipNum == 0) return;
    connect_Port(from, static_cast<int>(g() % module(from).opNum), to, static_cast<int>(g() % module(to).ipNum));
  }

  static void edit(std::mt19937& g) {
    const std::vector<int> slots = used_Slots();
    switch (g() % 5) {
      case 0:
        add_Module(g);
        break;
      case 1:
        if (!slots.empty()) destroy_Module(slots[g() % slots.size()]);
        break;
      case 2:
        if (!slots.empty()) {
          const int s = slots[g() % slots.size()];
          if (module(s).ipNum > 0) disconnect_Port(s, static_cast<int>(g() % module(s).ipNum));
        }
        break;
      default:
        add_Link(g);
        break;
    }
    // An edit in a module window makes some module pending.
    const std::vector<int> now = used_Slots();
    if (!now.empty()) module(now[g() % now.size()]).status = StatusPending;
  }

  // Changes to the bulks themselves, as the network reader, a user
  // module or a hand edit make them: a size out of the usual range, an
  // idle output that is no longer empty, a block made again larger (the
  // heap then moves on) or left for the producer to fill.
  static int some_Output(std::mt19937& g) {
    const std::vector<int> slots = used_Slots();
    if (slots.empty()) return -1;
    const ModuleRecord& m = module(slots[g() % slots.size()]);
    if (m.opNum == 0) return -1;
    const int bulk = m.bp[g() % m.opNum];
    return bulk >= 0 && bulk < kBulks && bulkData[bulk] != nullptr ? bulk : -1;
  }
  static void set_SizeByHand(std::mt19937& g, int bulk) {
    static constexpr int kSizes[] = {0, 3, -2, 40, 300, 32767};
    bulkSize[bulk] = static_cast<std::int16_t>(kSizes[g() % std::size(kSizes)]);
    note_BulkEdit();
  }
  static void disturb_Bulks(std::mt19937& g) {
    const int bulk = some_Output(g);
    if (bulk < 0) return;
    switch (g() % 4) {
      case 0:
        set_SizeByHand(g, bulk);
        break;
      case 1:
      case 2: {
        const int n = 1 + static_cast<int>(g() % 700);
        if ((g() % 2 == 0 ? NewBulk(bulk, n) : ReserveBulk(bulk, n)) != 0) return;
        for (int i = 0; i < n; ++i) bulkData[bulk][i] = static_cast<std::uint8_t>(g());
        bulkSize[bulk] = static_cast<std::int16_t>(g() % (n + 1));
        note_BulkEdit();
        break;
      }
      default:
        plat::mem_Free(plat::mem_Alloc(16));  // any free moves the heap's generation on
        break;
    }
  }

  // An edit that leaves the wiring as it is: a control changed (Repeat's
  // count, which changes the sizes its downstream must hold) and some
  // modules made pending.
  static void edit_Controls(std::mt19937& g) {
    const std::vector<int> slots = used_Slots();
    if (slots.empty()) return;
    for (int k = 0; k < 1 + static_cast<int>(g() % 3); ++k) {
      ModuleRecord& m = module(slots[g() % slots.size()]);
      if (m.t == TypeRepeat && g() % 4 == 0) m.wvals[0] = 1 + static_cast<int>(g() % 4);
      m.status = StatusPending;
    }
  }

  // With disturbBulks each round of edits also changes some bulks. With
  // keepWiring the rounds leave the wiring alone and some change no bulk
  // either, so that the planned fire trusts what it checked before.
  bool disturbBulks = false;
  bool keepWiring = false;

  Outcome run(std::uint32_t seed, bool plain) {
    clear_Store();
    const std::size_t dialogsBefore = plat::shown_Dialogs().size();
    use_PlainScan(plain);
    seed_Random(static_cast<std::uint16_t>(seed));
    std::mt19937 g(seed);
    const int count = 3 + static_cast<int>(g() % 12);
    for (int i = 0; i < count; ++i) add_Module(g);
    for (int i = 0; i < 2 * count; ++i) add_Link(g);
    bool countsFit = true;
    for (int fire = 0; fire < (keepWiring ? 16 : 5); ++fire) {
      FireNetwork();
      countsFit = countsFit && counts_FitBlocks();
      if (keepWiring) {
        edit_Controls(g);
        const int bulk = some_Output(g);
        const unsigned kind = g() % 4;
        if (disturbBulks && bulk >= 0 && kind == 1) disturb_Bulks(g);
        if (disturbBulks && bulk >= 0 && kind >= 2) set_SizeByHand(g, bulk);
        continue;
      }
      for (int k = 0; k < 3; ++k) edit(g);
      for (int k = 0; disturbBulks && k < 3; ++k) disturb_Bulks(g);
    }
    FireNetwork();
    Outcome r;
    r.countsFit = countsFit && counts_FitBlocks();
    for (int b = 0; b < kBulks; ++b) {
      r.bulks.push_back(held_Elements(b));
      r.sizes.push_back(bulkSize[b]);
    }
    r.randomState = random_State();
    r.dialogs = plat::shown_Dialogs().size() - dialogsBefore;
    return r;
  }
};

TEST_F(PlanEdits, EditsBetweenFiresReachThePlannedScan) {
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    const Outcome planned = run(seed, false);
    const Outcome plain = run(seed, true);
    ASSERT_EQ(planned.randomState, plain.randomState) << "network " << seed;
    ASSERT_TRUE(planned.bulks == plain.bulks) << "network " << seed;
  }
}

// The short gathering of the planned fire checks what it takes over from
// the last fire; each of these changes must send it to the full one.
TEST_F(PlanEdits, BulkChangesBetweenFiresReachTheGathering) {
  disturbBulks = true;
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    const Outcome planned = run(seed, false);
    const Outcome plain = run(seed, true);
    ASSERT_EQ(planned.randomState, plain.randomState) << "network " << seed;
    ASSERT_EQ(planned.sizes, plain.sizes) << "network " << seed;
    ASSERT_TRUE(planned.bulks == plain.bulks) << "network " << seed;
    ASSERT_EQ(planned.dialogs, plain.dialogs) << "network " << seed;
  }
}

// Fires that keep the wiring take over the short gathering's checks from an
// earlier fire; every change of a block or a size in between, and every
// size a fire's own run makes too large for a block, must undo that.
TEST_F(PlanEdits, BulkChangesUnderUnchangedWiringReachTheGathering) {
  keepWiring = true;
  for (const bool disturb : {false, true}) {
    disturbBulks = disturb;
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
      const Outcome planned = run(seed, false);
      const Outcome plain = run(seed, true);
      ASSERT_EQ(planned.randomState, plain.randomState) << "network " << seed << " disturbed " << disturb;
      ASSERT_EQ(planned.sizes, plain.sizes) << "network " << seed << " disturbed " << disturb;
      ASSERT_TRUE(planned.bulks == plain.bulks) << "network " << seed << " disturbed " << disturb;
      ASSERT_EQ(planned.dialogs, plain.dialogs) << "network " << seed << " disturbed " << disturb;
      ASSERT_TRUE(planned.countsFit) << "network " << seed << " disturbed " << disturb;
    }
  }
}

// A size set by hand beyond what its block was made for is read as far as
// the block's count on every later fire, not only on the first: here the
// blocks have room for more (Repeat made them larger before), so nothing
// else would stop a fire from reading past the count.
TEST_F(PlanEdits, AHandSetSizeBeyondTheCountIsClampedOnEveryFire) {
  const int ramp = create_Module(20, 200, TypeRamp, 1);
  const int repeat = create_Module(150, 200, TypeRepeat, 1);
  const int invert = create_Module(300, 200, TypeInvert, 1);
  ASSERT_EQ(connect_Port(ramp, 0, repeat, 0), 0);
  ASSERT_EQ(connect_Port(repeat, 0, invert, 0), 0);
  const int repeated = module(repeat).bp[0];
  const int inverted = module(invert).bp[0];
  module(repeat).wvals[0] = 2;
  FireNetwork();
  ASSERT_GT(bulkSize[inverted], 256);
  module(repeat).wvals[0] = 1;
  module(ramp).status = StatusPending;
  FireNetwork();
  ASSERT_EQ(bulkSize[inverted], 256);
  bulkSize[repeated] = 300;
  note_BulkEdit();
  for (int fire = 0; fire < 3; ++fire) {
    module(invert).status = StatusPending;
    FireNetwork();
    EXPECT_EQ(bulkSize[inverted], 256) << "fire " << fire;
  }
}

// An input that grows within the block it has (Repeat's block keeps the
// room of an earlier, larger count) needs more room downstream than the
// block the module took back last time: the fire must see that without any
// edit moving the bulk epoch on.
TEST_F(PlanEdits, AnInputGrownWithinItsBlockGetsRoomDownstream) {
  const int ramp = create_Module(20, 200, TypeRamp, 1);
  const int repeat = create_Module(150, 200, TypeRepeat, 1);
  ASSERT_EQ(connect_Port(ramp, 0, repeat, 0), 0);
  module(repeat).wvals[0] = 3;
  FireNetwork();
  module(repeat).wvals[0] = 1;
  module(ramp).status = StatusPending;
  FireNetwork();
  const int invert = create_Module(300, 200, TypeInvert, 1);
  ASSERT_EQ(connect_Port(repeat, 0, invert, 0), 0);
  for (int fire = 0; fire < 3; ++fire) {  // until every check has been paid
    module(ramp).status = StatusPending;
    FireNetwork();
  }
  const int inverted = module(invert).bp[0];
  ASSERT_EQ(bulkSize[inverted], 256);
  module(repeat).wvals[0] = 3;
  module(ramp).status = StatusPending;
  FireNetwork();
  const std::vector<std::uint8_t> repeated = enginetest::bulk_Elements(module(repeat).bp[0]);
  ASSERT_EQ(repeated.size(), 768u);
  std::vector<std::uint8_t> expected;
  for (const std::uint8_t x : repeated) expected.push_back(static_cast<std::uint8_t>(255 - x));
  EXPECT_EQ(enginetest::bulk_Elements(inverted), expected);
  EXPECT_TRUE(counts_FitBlocks());
}

TEST_F(PlanEdits, EveryEditChangesTheWiringGeneration) {
  const int ramp = create_Module(20, 200, TypeRamp, 1);
  const int invert = create_Module(150, 200, TypeInvert, 1);
  ASSERT_GE(ramp, 0);
  ASSERT_GE(invert, 0);
  struct Step {
    const char* name;
    void (*apply)(int ramp, int invert);
  };
  const Step steps[] = {
      {"connect", [](int r, int i) { ASSERT_EQ(connect_Port(r, 0, i, 0), 0); }},
      {"disconnect", [](int, int i) { disconnect_Port(i, 0); }},
      {"create", [](int, int) { ASSERT_GE(create_Module(300, 200, TypeInvert, 1), 0); }},
      {"destroy", [](int, int i) { destroy_Module(i); }},
  };
  for (const Step& step : steps) {
    FireNetwork();
    const std::uint32_t before = wiringGeneration;
    step.apply(ramp, invert);
    EXPECT_NE(wiringGeneration, before) << step.name;
  }
}

// A module connected after a fire gets its data on the next one; one
// disconnected then stops getting it.
TEST_F(PlanEdits, APlannedFireSeesNewAndRemovedLinks) {
  const int ramp = create_Module(20, 200, TypeRamp, 1);
  const int first = create_Module(150, 200, TypeInvert, 1);
  ASSERT_EQ(connect_Port(ramp, 0, first, 0), 0);
  FireNetwork();
  const std::vector<std::uint8_t> ramped = enginetest::bulk_Elements(module(ramp).bp[0]);
  ASSERT_EQ(ramped.size(), 256u);

  const int second = create_Module(300, 200, TypeInvert, 1);
  ASSERT_EQ(connect_Port(first, 0, second, 0), 0);
  module(ramp).status = StatusPending;
  FireNetwork();
  EXPECT_EQ(enginetest::bulk_Elements(module(second).bp[0]), ramped);  // inverted twice

  disconnect_Port(first, 0);
  module(first).status = StatusPending;
  FireNetwork();
  EXPECT_TRUE(enginetest::bulk_Elements(module(first).bp[0]).empty());
  EXPECT_TRUE(enginetest::bulk_Elements(module(second).bp[0]).empty());
}

}  // namespace

// A module with one gathered input and one written output takes the
// shortest fire once its bulks are checked. It must give what the full
// gathering gives: the output's room follows the input its port follows
// (256 where that input is not connected), and a behaviour that may leave
// elements unwritten finds its block zeroed as far as that room. The
// element-map types (Invert, KBFit, Scale) run their map from block to
// block, with their widget values, an input emptied since the last fire
// included.
TEST_F(PlanEdits, TheShortestFireMatchesTheFullGathering) {
  struct Case {
    int type;
    int first;   // the one input connected for the first fire, leaving its blocks
    int port;    // the one input connected after it
    int repeat;  // its elements: 256 times this
    int firstRepeat = -1;  // the same for the first two fires; -1: repeat
  };
  constexpr Case kCases[] = {{TypeInvert, 0, 0, 2}, {TypeAdd, 0, 1, 2},    {TypeAdd, 1, 0, 3},
                             {TypeJuggle, 0, 0, 2}, {TypeShift, 0, 0, 2},  {TypeSmooth, 0, 0, 3},
                             {TypeRepeat, 0, 0, 2}, {TypeSplitter, 0, 0, 2}, {TypeKBFit, 0, 0, 2},
                             {TypeScale, 0, 0, 3},  {TypeScale, 0, 0, 0, 2},   {TypeInvert, 0, 0, 0, 2}};
  struct Result {
    std::vector<int> sizes;
    std::vector<std::vector<std::uint8_t>> elements;
    std::vector<std::vector<std::uint8_t>> zeroed;  // up to the block's count
    bool operator==(const Result&) const = default;
  };
  const auto fire_Case = [&](const Case& c, bool full) {
    clear_Store();
    use_FullGather(full);
    const int ramp = create_Module(20, 200, TypeRamp, 1);
    const int repeat = create_Module(150, 200, TypeRepeat, 1);
    const int fired = create_Module(300, 200, c.type, 1);
    EXPECT_EQ(connect_Port(ramp, 0, repeat, 0), 0);
    const int firstRepeat = c.firstRepeat >= 0 ? c.firstRepeat : c.repeat;
    module(repeat).wvals[0] = firstRepeat;
    EXPECT_EQ(connect_Port(repeat, 0, fired, c.first), 0) << "type " << c.type;
    FireNetwork();
    disconnect_Port(fired, c.first);
    EXPECT_EQ(connect_Port(repeat, 0, fired, c.port), 0) << "type " << c.type;
    Result r;
    for (int fire = 0; fire < 4; ++fire) {  // the later fires take the checked one
      // The input changes its size between two of them.
      module(repeat).wvals[0] = fire < 2 ? firstRepeat : c.repeat;
      // Values that move what the behaviour writes, so that a block left
      // as the last fire wrote it would show.
      for (int i = 0; i < 3; ++i) module(fired).wvals[i] = (fire * 37 + i * 11) % 97;
      module(ramp).status = StatusPending;
      FireNetwork();
    }
    const PlannedModule& planned = current_FirePlan().modules[fired];
    for (int k = 0; k < module(fired).opNum; ++k) {
      const int bulk = module(fired).bp[k];
      r.sizes.push_back(bulkSize[bulk]);
      r.elements.push_back(enginetest::bulk_Elements(bulk));
      // An idle output's block past its size 0 holds whatever it held.
      const bool zeroes = !planned.wholeWriter && (planned.idleOutputs >> k & 1) == 0;
      if (zeroes && bulkData[bulk] != nullptr) {
        r.zeroed.emplace_back(bulkData[bulk], bulkData[bulk] + madeBlocks[bulk].count);
      }
    }
    use_FullGather(false);
    return r;
  };
  for (const Case& c : kCases) {
    const Result shortest = fire_Case(c, false);
    const Result full = fire_Case(c, true);
    EXPECT_TRUE(shortest == full) << "type " << c.type << " port " << c.port;
  }
}
