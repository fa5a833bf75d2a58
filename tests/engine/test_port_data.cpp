// Input gathering, output allocation, the bulk store and the element access
// of behaviours.
#include <gtest/gtest.h>

#include "engine/bulk_store.h"
#include "engine/fire_locals.h"
#include "engine/fire_state.h"
#include "engine_fixture.h"

using namespace tes;
using enginetest::boxes_With;

namespace {

constexpr int TypeConstant = 5;
constexpr int TypeAdd = 36;
constexpr int TypeInvert = 50;
constexpr int TypeSplitter = 67;
constexpr int TypeStorage = 68;

class PortData : public enginetest::StoreTest {};

std::vector<std::uint8_t> ramp(int n) {
  std::vector<std::uint8_t> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i + 1);
  return v;
}

TEST_F(PortData, OneInputSizesAllFourOutputs) {
  place(0, TypeConstant, 1, 1);
  set_Output(0, 0, ramp(100));
  place(1, TypeSplitter, 1, 4);
  link(0, 0, 1, 0);
  FireLocals f;
  ASSERT_EQ(GatherInputs(1, true, f), 0);
  EXPECT_EQ(f.inBulk[0], module(0).bp[0]);
  EXPECT_EQ(f.inSize[0], 100);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(bulk_Capacity(module(1).bp[k]), 100) << k;
    EXPECT_EQ(out_Size(1, k), 0) << k;  // the behaviour records the size
  }
}

TEST_F(PortData, OnlyInputTwoConnected) {
  place(0, TypeConstant, 1, 1);
  set_Output(0, 0, ramp(40));
  place(1, TypeInvert, 4, 4);
  link(0, 0, 1, 2);
  FireLocals f;
  ASSERT_EQ(GatherInputs(1, true, f), 0);
  EXPECT_EQ(f.inBulk[0], -1);
  EXPECT_EQ(f.inBulk[2], module(0).bp[0]);
  const int expected[4] = {256, 256, 40, 256};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(bulk_Capacity(module(1).bp[k]), expected[k]) << k;
  EXPECT_EQ(common_Size(f), 40);
}

TEST_F(PortData, NeverRunSourceGivesEmptyInput) {
  place(0, TypeConstant, 1, 1);  // its creation block, size 0
  place(1, TypeConstant, 1, 1);
  link(0, 0, 1, 0);
  FireLocals f;
  ASSERT_EQ(GatherInputs(1, true, f), 0);
  EXPECT_EQ(f.inBulk[0], module(0).bp[0]);
  EXPECT_EQ(f.inSize[0], 0);
  EXPECT_EQ(bulk_Capacity(module(1).bp[0]), 256);
}

TEST_F(PortData, InvalidSourceSizeStopsTheModule) {
  place(0, TypeConstant, 1, 1);
  place(1, TypeConstant, 1, 1);
  place(2, TypeAdd, 2, 1);
  link(0, 0, 2, 0);
  link(1, 0, 2, 1);
  bulkSize[module(0).bp[0]] = 32767;
  bulkSize[module(1).bp[0]] = 32767;
  note_BulkEdit();
  set_Output(2, 0, ramp(5));

  EXPECT_EQ(FireModule(2), 1);
  EXPECT_EQ(module(2).status, StatusFired);
  EXPECT_EQ(boxes_With("bad input port[0] size\n module 2 (Add)\n size 32767"), 1);
  EXPECT_EQ(boxes_With("bad input port[1] size\n module 2 (Add)\n size 32767"), 1);
  // The behaviour did not run and nothing was reallocated or sized.
  EXPECT_EQ(output(2, 0), ramp(5));
}

TEST_F(PortData, OutputWithoutBulk) {
  place(0, TypeConstant, 1, 1).bp[0] = -1;
  EXPECT_EQ(FireModule(0), 1);
  EXPECT_EQ(boxes_With("illegal input port"), 1);
}

TEST_F(PortData, NewBulkLimit) {
  place(0, TypeConstant, 1, 1);
  const int b = module(0).bp[0];
  ASSERT_EQ(NewBulk(b, 32759), 0);
  EXPECT_EQ(bulk_Capacity(b), 32759);
  EXPECT_EQ(bulkSize[b], 0);
  EXPECT_EQ(bulkData[b][32758], 0);
  EXPECT_TRUE(plat::shown_Dialogs().empty());

  EXPECT_NE(NewBulk(b, 32760), 0);
  EXPECT_EQ(boxes_With("bad NewBulk alloc"), 1);
  EXPECT_EQ(bulkData[b], nullptr);
  EXPECT_EQ(bulkSize[b], 0);
  EXPECT_EQ(bulk_Capacity(b), 0);

  // A count whose byte total would wrap round in 16 bits fails too.
  EXPECT_NE(NewBulk(b, 65530), 0);
  EXPECT_EQ(bulkData[b], nullptr);
  EXPECT_EQ(boxes_With("bad NewBulk alloc"), 2);
}

TEST_F(PortData, CommonSizeOnlyCountsParallelPaths) {
  place(0, TypeConstant, 1, 1);
  set_Output(0, 0, ramp(100));
  place(1, TypeConstant, 1, 1);
  set_Output(1, 0, ramp(50));
  place(2, TypeAdd, 2, 1);
  link(0, 0, 2, 0);
  link(1, 0, 2, 1);
  FireLocals f;
  ASSERT_EQ(GatherInputs(2, true, f), 0);
  EXPECT_EQ(common_Size(f), 100);  // input 1 has no output 1 beside it

  // With input 0 unconnected no path holds.
  module(2).ipP[0] = kNoLink;
  module(0).opP[0][0] = 0;
  ASSERT_EQ(GatherInputs(2, true, f), 0);
  EXPECT_EQ(common_Size(f), 32767);
}

// The gathering's list of path ports names exactly the ports PortPath
// accepts: not an input beyond the outputs, not one without a block, not
// one read from the module's own output.
TEST_F(PortData, PathPortsAgreeWithPortPath) {
  place(0, TypeConstant, 1, 1);
  set_Output(0, 0, ramp(30));
  place(1, TypeConstant, 1, 1);  // its creation block only
  place(2, TypeInvert, 4, 3);
  link(0, 0, 2, 0);
  link(2, 1, 2, 1);  // fed by its own output 1
  link(1, 0, 2, 2);
  link(0, 0, 2, 3);  // no output 3 beside it
  FireLocals f;
  ASSERT_EQ(GatherInputs(2, true, f), 0);
  for (int j = 0; j < kMaxPorts; ++j) {
    EXPECT_EQ((f.pathPorts >> j & 1) != 0, PortPath(f, j, nullptr, nullptr)) << j;
  }
  EXPECT_EQ(f.pathPorts, 0b101);
  EXPECT_EQ(common_Size(f), 0);  // input 2's source has never run
}

TEST_F(PortData, PortPathWithASourceInAHighSlot) {
  // Slot 200's words are negative as 16-bit numbers; they are connections.
  place(200, TypeConstant, 1, 1);
  set_Output(200, 0, ramp(7));
  place(3, TypeConstant, 1, 1);
  link(200, 0, 3, 0);
  ASSERT_LT(module(3).ipP[0], 0);
  FireLocals f;
  ASSERT_EQ(GatherInputs(3, true, f), 0);
  int in = -1, out = -1;
  EXPECT_TRUE(PortPath(f, 0, &in, &out));
  EXPECT_EQ(in, module(200).bp[0]);
  EXPECT_EQ(out, module(3).bp[0]);
  EXPECT_EQ(f.inSize[0], 7);
}

TEST_F(PortData, StorageKeepsItsBanks) {
  place(0, TypeConstant, 1, 1);
  set_Output(0, 0, ramp(10));
  place(1, TypeStorage, 1, 4);
  set_Output(1, 2, ramp(3));
  link(0, 0, 1, 0);
  FireLocals f;
  ASSERT_EQ(GatherInputs(1, false, f), 0);
  EXPECT_EQ(output(1, 2), ramp(3));
}

TEST_F(PortData, MissingElementsReadAsZeroAndWritesStopAtTheBlock) {
  place(0, TypeConstant, 1, 1);
  set_Output(0, 0, ramp(4));
  place(1, TypeAdd, 2, 1);
  link(0, 0, 1, 0);
  FireLocals f;
  ASSERT_EQ(GatherInputs(1, true, f), 0);
  EXPECT_EQ(in_At(f, 0, 3), 4);
  EXPECT_EQ(in_At(f, 0, 4), 0);    // beyond its size
  EXPECT_EQ(in_At(f, 0, -1), 0);
  EXPECT_EQ(in_At(f, 1, 0), 0);    // not connected
  EXPECT_EQ(in_At(f, 7, 0), 0);    // no such port

  f.outBulk = static_cast<std::int16_t>(out_Bulk(f, 0));
  for (int i = 0; i < 1000; ++i) put_Out(f, 9);
  EXPECT_EQ(f.counter, 4);  // the output was allocated with 4 elements
  set_OutSize(f.outBulk, 5000);
  EXPECT_EQ(out_Size(1, 0), 4);
  set_OutSize(f.outBulk, -3);
  EXPECT_EQ(out_Size(1, 0), 0);
}

TEST_F(PortData, CopyBulkCopiesTheWholeInput) {
  place(0, TypeConstant, 1, 1);
  set_Output(0, 0, ramp(300));
  place(1, TypeSplitter, 1, 4);
  link(0, 0, 1, 0);
  FireLocals f;
  ASSERT_EQ(GatherInputs(1, true, f), 0);
  CopyBulk(f, 0, 3);
  EXPECT_EQ(output(1, 3), ramp(300));
  CopyBulk(f, 2, 1);  // an unconnected input copies nothing
  EXPECT_EQ(out_Size(1, 1), 0);
}

TEST_F(PortData, ASizeBeyondItsBlockIsReadOnlyAsFarAsTheBlock) {
  place(0, TypeConstant, 1, 1);
  place(1, TypeConstant, 1, 1);
  link(0, 0, 1, 0);
  bulkSize[module(0).bp[0]] = 5000;  // the creation block holds 260 bytes
  note_BulkEdit();
  FireLocals f;
  ASSERT_EQ(GatherInputs(1, true, f), 0);
  EXPECT_EQ(f.inSize[0], 260);
}

}  // namespace
