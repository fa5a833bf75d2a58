// Edits between fires made through the real operations (creating,
// destroying, connecting and disconnecting modules with their windows):
// every one must reach the planned scan, which keeps what it found of the
// wiring until the wiring generation changes. Planned and plain scans of
// the same edit sequence must leave the same bulks and generator state.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/connections.h"
#include "core/module_lifecycle.h"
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
constexpr int TypeRepeat = 60;
constexpr int TypeShift = 64;
constexpr int TypeSmooth = 65;
constexpr int TypeSplitter = 67;

constexpr int kTypes[] = {TypeConstant, TypeNoise, TypeRamp,  TypeAdd,    TypeInvert,
                          TypeJuggle,   TypeRepeat, TypeShift, TypeSmooth, TypeSplitter};

struct Outcome {
  std::vector<std::vector<std::uint8_t>> bulks;
  std::uint32_t randomState = 0;
  bool operator==(const Outcome&) const = default;
};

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

  Outcome run(std::uint32_t seed, bool plain) {
    clear_Store();
    use_PlainScan(plain);
    seed_Random(static_cast<std::uint16_t>(seed));
    std::mt19937 g(seed);
    const int count = 3 + static_cast<int>(g() % 12);
    for (int i = 0; i < count; ++i) add_Module(g);
    for (int i = 0; i < 2 * count; ++i) add_Link(g);
    for (int fire = 0; fire < 5; ++fire) {
      FireNetwork();
      for (int k = 0; k < 3; ++k) edit(g);
    }
    FireNetwork();
    Outcome r;
    for (int b = 0; b < kBulks; ++b) r.bulks.push_back(enginetest::bulk_Elements(b));
    r.randomState = random_State();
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
