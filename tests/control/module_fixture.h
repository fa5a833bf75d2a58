// Real modules in a headless workspace, fired one at a time with
// FireModule, fed by a source module whose outputs the test fills; file
// tests run in a fresh folder as the current directory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "core/connections.h"
#include "core/module_lifecycle.h"
#include "core/module_store.h"
#include "engine/bulk_store.h"
#include "engine/control_modules.h"
#include "engine/engine_fixture.h"
#include "engine/fire_state.h"
#include "platform/system.h"
#include "support/test_support.h"

namespace ctltest {

using Bytes = std::vector<std::uint8_t>;

struct ProgramStart {
  std::string program;
  std::vector<std::string> args;
};

using testsupport::folder_Names;
using testsupport::InFolder;

class ModuleTest : public enginetest::WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    tes::escapeMode = 0;
    starts.clear();
    plat::set_StartObserver([this](const std::string& program, const std::vector<std::string>& args) {
      starts.push_back({program, args});
    });
  }

  void TearDown() override {
    plat::set_StartObserver(nullptr);
    tes::escapeMode = 0;
    WorkspaceTest::TearDown();
  }

  int make(int type) {
    const int slot = tes::create_Module(20 + 140 * (made_ % 5), 200 + 150 * (made_ / 5), type, 1);
    ++made_;
    EXPECT_GE(slot, 0) << "type " << type;
    return slot;
  }

  // Control values as the engine hands them to the behaviour.
  static void set_Values(int slot, std::initializer_list<std::int32_t> values) {
    int i = 0;
    for (const std::int32_t v : values) tes::module(slot).wvals[i++] = v;
  }

  // A module with four outputs holding the given data (nullopt: the output
  // is left as creation made it).
  int source_With(const std::vector<std::optional<Bytes>>& outputs) {
    const int src = make(kSourceType);
    for (std::size_t k = 0; k < outputs.size(); ++k) {
      if (!outputs[k]) continue;
      const int b = tes::module(src).bp[k];
      EXPECT_EQ(tes::NewBulk(b, static_cast<int>(outputs[k]->size())), 0);
      if (!outputs[k]->empty()) std::memcpy(tes::bulkData[b], outputs[k]->data(), outputs[k]->size());
      tes::bulkSize[b] = static_cast<std::int16_t>(outputs[k]->size());
      tes::note_BulkEdit();
    }
    return src;
  }

  static void link(int src, int srcPort, int dst, int dstPort) {
    ASSERT_EQ(tes::connect_Port(src, srcPort, dst, dstPort), 0);
  }

  // The module fed on input 0 by a source holding `data`.
  int fed_With(int type, const Bytes& data) {
    const int slot = make(type);
    link(source_With({data}), 0, slot, 0);
    return slot;
  }

  static int fire(int slot) { return tes::FireModule(slot); }

  static Bytes output(int slot, int port) { return enginetest::bulk_Elements(tes::module(slot).bp[port]); }

  std::vector<ProgramStart> starts;

 private:
  static constexpr int kSourceType = 50;  // Invert: four outputs
  int made_ = 0;
};

}  // namespace ctltest
