// Fires of real modules with their windows: graph refresh, Entropy's
// randomised controls and a network switch by name.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/connections.h"
#include "core/module_lifecycle.h"
#include "engine/fire_state.h"
#include "engine_fixture.h"
#include "persist/network_file.h"
#include "support/test_support.h"
#include "widgets/value_exchange.h"

using namespace tes;

namespace {

constexpr int TypeEntropy = 6;
constexpr int TypeNoise = 20;
constexpr int TypeRamp = 24;
constexpr int TypeSquare = 32;
constexpr int TypeNewNetwork = 79;

class FiringWorkspace : public enginetest::WorkspaceTest {};

TEST_F(FiringWorkspace, GraphsShowWhatTheModulesMade) {
  const int noise = create_Module(20, 200, TypeNoise, 1);
  const int ramp = create_Module(150, 200, TypeRamp, 1);
  ASSERT_GE(noise, 0);
  ASSERT_GE(ramp, 0);
  FireNetwork();
  // Both ran (new modules are pending); the graph of each shows its output.
  EXPECT_EQ(graph_Count(module(noise).wids[3]), 256);
  EXPECT_EQ(graph_Count(module(ramp).wids[3]), 256);
}

// A DrawIt below its source in slot order waits for it and runs on the way
// back; its graph shows the source's output of this fire, though graphs are
// refreshed only once the whole fire is done.
TEST_F(FiringWorkspace, GraphsShowTheLastDataOfTheFire) {
  constexpr int TypeDrawIt = 74;
  const int drawit = create_Module(150, 200, TypeDrawIt, 1);
  const int ramp = create_Module(20, 200, TypeRamp, 1);
  ASSERT_EQ(drawit, 0);
  ASSERT_EQ(ramp, 1);
  ASSERT_EQ(connect_Port(ramp, 0, drawit, 0), 0);
  FireNetwork();
  EXPECT_EQ(graph_Count(module(drawit).wids[3]), 256);
  EXPECT_EQ(graph_Count(module(ramp).wids[3]), 256);
  // Fewer elements on the next fire: the graph follows.
  apply_Values(ramp, std::array<std::int32_t, 10>{0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
  module(ramp).status = StatusPending;
  FireNetwork();
  EXPECT_EQ(graph_Count(module(drawit).wids[3]), bulk_Size(module(ramp).bp[0]));
}

TEST_F(FiringWorkspace, EntropyRandomisesControlsIntoTheRecord) {
  const int ramp = create_Module(20, 200, TypeRamp, 1);
  const int square = create_Module(150, 200, TypeSquare, 1);
  const int entropy = create_Module(300, 300, TypeEntropy, 1);
  ASSERT_GE(entropy, 0);
  const std::array<std::int32_t, 10> values{0, 5, 7, 1};  // All, seed 7, Enable
  apply_Values(entropy, values);
  FireNetwork();

  const ModuleRecord& r = module(ramp);
  EXPECT_EQ(r.wvals[1], spin_Value(r.wids[4]));
  EXPECT_GE(r.wvals[1], 1);
  EXPECT_LE(r.wvals[1], 32);
  const ModuleRecord& q = module(square);
  const auto band = band_Ends(q.wids[5]);
  EXPECT_EQ(q.wvals[2], band[0]);
  EXPECT_EQ(q.wvals[3], band[1]);
  EXPECT_LE(q.wvals[2], q.wvals[3]);

  // The fresh seed is kept and shown.
  const ModuleRecord& e = module(entropy);
  EXPECT_GE(e.wvals[2], 0);
  EXPECT_LE(e.wvals[2], 1000);
  EXPECT_EQ(spin_Value(e.wids[5]), std::max(e.wvals[2], 1));
  EXPECT_EQ(graph_Count(e.wids[3]), 256);
}

using testsupport::InFolder;

TEST_F(FiringWorkspace, NewNetworkEnabNoFireLoadsTheNamedNetwork) {
  testsupport::TempDir dir;
  const InFolder here(dir.path());
  create_Module(20, 200, TypeSquare, 1);
  ASSERT_EQ(write_Network("next.net"), 0);
  destroy_Module(0);

  ASSERT_GE(create_Module(20, 200, TypeRamp, 1), 0);
  const int nn = create_Module(150, 200, TypeNewNetwork, 1);
  ASSERT_GE(nn, 0);
  set_WidgetText(module(nn).wids[3], "  next.net ");
  const std::array<std::int32_t, 10> values{0, 2};  // "Enab/NoFire"
  apply_Values(nn, values);
  FireNetwork();
  // The file's network replaced the current one.
  int squares = 0, others = 0;
  for (int s = 0; s < kSlots; ++s) {
    if (module(s).t == TypeSquare) ++squares;
    else if (module(s).t != -1) ++others;
  }
  EXPECT_EQ(squares, 1);
  EXPECT_EQ(others, 0);
}

}  // namespace
