// A module under test with prepared input bulks and output bulks made as
// the engine's gathering step makes them, so that a behaviour can be called
// directly.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/memory_blocks.h"
#include "core/module_store.h"
#include "engine/bulk_store.h"
#include "engine/fire_locals.h"

namespace optest {

using Bytes = std::vector<std::uint8_t>;
using Input = std::optional<Bytes>;  // nullopt = port not connected

// Bytes placed after each input's last element: a behaviour that reads past
// an input's size would pick them up.
constexpr std::uint8_t kJunk = 0xEE;
constexpr int kJunkCount = 24;

constexpr int kSlot = 7;
constexpr int kSourceSlot = 3;
constexpr int kFirstOutBulk = 40;  // output port k uses bulk 40 + k
constexpr int kFirstInBulk = 50;   // input port j reads bulk 50 + j

class OperatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (tes::moduleStore == nullptr) {
      ASSERT_EQ(tes::init_GlobalBlocks(), 0);
    }
    reset_Modules();
  }

  void TearDown() override {
    for (int b = kFirstOutBulk; b < kFirstInBulk + 4; ++b) {
      if (tes::bulkData[b] == nullptr) continue;
      tes::free_Block(tes::bulkData[b]);
      tes::bulkData[b] = nullptr;
      tes::bulkSize[b] = 0;
      tes::note_BulkEdit();
    }
    reset_Modules();
  }

  // Makes the module with `ins` inputs and `outs` outputs fed by a source
  // module holding the given inputs, then gathers them as a fire does:
  // outputs allocated (unless `allocate` is false, as for Storage) and
  // commonSize computed.
  void prepare(int ins, int outs, const std::vector<Input>& inputs, std::array<std::int16_t, 10> w = {},
               bool allocate = true) {
    reset_Modules();
    auto& src = tes::module(kSourceSlot);
    src.t = 2;
    src.opNum = 4;
    src.opW = 14;
    auto& m = tes::module(kSlot);
    m.t = 36;
    m.ipNum = static_cast<std::int16_t>(ins);
    m.opNum = static_cast<std::int16_t>(outs);
    m.ipW = static_cast<std::int16_t>(ins > 0 ? 14 : 0);
    m.opW = static_cast<std::int16_t>(outs > 0 ? 14 : 0);
    for (int k = 0; k < tes::kMaxPorts; ++k) {
      m.bp[k] = static_cast<std::int16_t>(k < outs ? kFirstOutBulk + k : -1);
      if (k < outs && tes::bulkData[m.bp[k]] == nullptr) {
        ASSERT_EQ(tes::NewBulk(m.bp[k], 252), 0);
      }
    }
    for (int k = 0; k < 10; ++k) m.wvals[k] = w[k];
    for (int j = 0; j < ins && j < static_cast<int>(inputs.size()); ++j) {
      if (!inputs[j]) continue;
      const Bytes& data = *inputs[j];
      const int b = kFirstInBulk + j;
      ASSERT_EQ(tes::NewBulk(b, static_cast<int>(data.size()) + kJunkCount), 0);
      std::copy(data.begin(), data.end(), tes::bulkData[b]);
      std::fill_n(tes::bulkData[b] + data.size(), kJunkCount, kJunk);
      tes::bulkSize[b] = static_cast<std::int16_t>(data.size());
      tes::note_BulkEdit();
      src.bp[j] = static_cast<std::int16_t>(b);
      m.ipP[j] = tes::make_Link(kSourceSlot, j);
    }
    f = tes::FireLocals{};
    ASSERT_EQ(tes::GatherInputs(kSlot, allocate, f), 0);
    f.commonSize = tes::common_Size(f);
    for (int k = 0; k < 10; ++k) f.w[k] = w[k];
    f.outBulk = m.bp[0];
  }

  // Puts new data into the bulk feeding input `port` (already connected)
  // and gathers again without allocating, as for Storage.
  void refill(int port, const Bytes& data) {
    const int b = kFirstInBulk + port;
    ASSERT_EQ(tes::NewBulk(b, static_cast<int>(data.size())), 0);
    std::copy(data.begin(), data.end(), tes::bulkData[b]);
    tes::bulkSize[b] = static_cast<std::int16_t>(data.size());
    tes::note_BulkEdit();
    const auto w = f.w;
    ASSERT_EQ(tes::GatherInputs(kSlot, false, f), 0);
    f.commonSize = tes::common_Size(f);
    f.w = w;
  }

  // Runs a behaviour and records output 0's size from the element counter
  // unless the behaviour recorded its sizes itself.
  void run(tes::Behaviour behaviour) {
    f.counter = 0;
    f.sizesRecorded = false;
    f.outBulk = tes::module(kSlot).bp[0];
    behaviour(f);
    if (!f.sizesRecorded && tes::module(kSlot).bp[0] >= 0) tes::set_OutSize(tes::module(kSlot).bp[0], f.counter);
  }

  // Widget values as the engine hands them over before the next fire.
  void reload_Values() {
    for (int k = 0; k < 10; ++k) f.w[k] = static_cast<std::int16_t>(tes::module(kSlot).wvals[k]);
  }

  // Output port k up to its recorded size; the size never passes the block.
  Bytes out(int port) const {
    const int b = tes::module(kSlot).bp[port];
    const int n = tes::bulkSize[b];
    EXPECT_GE(n, 0);
    EXPECT_LE(n, tes::bulk_Capacity(b)) << "output " << port << " is longer than its block";
    if (n <= 0 || tes::bulkData[b] == nullptr) return {};
    return Bytes(tes::bulkData[b], tes::bulkData[b] + n);
  }

  tes::FireLocals f;

 private:
  static void reset_Modules() {
    for (const int slot : {kSlot, kSourceSlot}) {
      auto& m = tes::module(slot);
      m = tes::ModuleRecord{};
      m.t = -1;
      m.bp.fill(-1);
      m.ipP.fill(tes::kNoLink);
    }
  }
};

using tes::Behaviour;
using W = std::array<std::int16_t, 10>;

inline const Input none = std::nullopt;

// One row of a table of behaviour runs.
struct Case {
  std::string name;
  Behaviour behaviour;
  int ins;
  int outs;
  W w;
  std::vector<Input> in;
  std::vector<Bytes> want;  // outputs 0, 1, ... up to their recorded sizes
};

// Test names stand for the case in failure messages.
inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class OperatorTable : public OperatorTest, public ::testing::WithParamInterface<Case> {
 protected:
  void check(const Case& c) {
    prepare(c.ins, c.outs, c.in, c.w);
    run(c.behaviour);
    for (std::size_t k = 0; k < c.want.size(); ++k) EXPECT_EQ(out(static_cast<int>(k)), c.want[k]) << "output " << k;
  }
};

inline Bytes iota(int n, int start = 0) {
  Bytes b(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(start + i);
  return b;
}

}  // namespace optest
