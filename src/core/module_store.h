// The module record and the store of 256 modules.
#pragma once

#include <array>
#include <cstdint>

#include "platform/types.h"

namespace tes {

constexpr int kSlots = 256;
constexpr int kMaxPorts = 4;
constexpr int kMaxDestinations = 6;
constexpr int kWidEntries = 21;
constexpr int kValueSlots = 10;
constexpr int kAnnotEntries = 18;
constexpr int kTypeCount = 93;

// Firing states of a module (`status`).
constexpr std::int16_t StatusIdle = 0;
constexpr std::int16_t StatusPending = 1;
constexpr std::int16_t StatusFired = 2;
constexpr std::int16_t StatusMarked = 99;

// A connection word: slot x 256 + port, the slot read unsigned; -1 = none.
constexpr std::int16_t kNoLink = -1;
constexpr std::int16_t make_Link(int slot, int port) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(((slot & 255) << 8) | (port & 255)));
}
constexpr int link_Slot(std::int16_t word) { return static_cast<std::uint16_t>(word) >> 8; }
constexpr int link_Port(std::int16_t word) { return static_cast<std::uint16_t>(word) & 255; }

struct ModuleRecord {
  std::int16_t t;       // type number 0..92 (94 and up: user modules); -1 = free slot
  std::int16_t status;
  std::int16_t immune;
  std::array<std::int16_t, kMaxPorts> bp;   // bulk of each output; -1 = no such output
  std::array<std::int16_t, kMaxPorts> ipP;  // source of each input; -1 = unconnected
  // For each output: word 0 = count of destinations, words 1..count = destinations.
  std::array<std::array<std::int16_t, kMaxDestinations + 1>, kMaxPorts> opP;
  std::int16_t x0, y0, x1, y1;
  std::int16_t ipW;
  std::int16_t opW;
  std::int16_t lW;
  std::int16_t ipNum;
  std::int16_t opNum;
  std::int16_t valNum;
  std::array<plat::Hwnd, kWidEntries> wids;
  std::array<std::int32_t, kValueSlots> wvals;
  std::array<char*, kAnnotEntries> annot;  // each a zero-terminated copy in its own block
};

// The store: 256 records in one zero-filled global block, made by
// init_GlobalBlocks. Null before start-up and after shutdown.
extern ModuleRecord* moduleStore;

inline ModuleRecord& module(int slot) { return moduleStore[slot]; }

// Changes with every edit of what firing derives from the store: a module
// made or destroyed, a connection made or broken, the store made or freed.
// Whatever writes a record's t, ipW, ipNum, opNum, bp, ipP or opP calls
// note_WiringChanged, so the engine can keep what it found from them.
extern std::uint32_t wiringGeneration;
inline void note_WiringChanged() { ++wiringGeneration; }
// Changes whenever a module is made pending other than by a fire's own
// marking (creation, a widget edit, a port click, Entropy's tweak): a fire
// that saw it unchanged since some point knows where pending modules can
// be. Whatever makes a module pending calls make_Pending.
extern std::uint32_t pendingMarks;
inline void make_Pending(ModuleRecord& m) {
  m.status = StatusPending;
  ++pendingMarks;
}

// The lowest free slot, or -1 when all 256 are in use.
int find_FreeSlot();

// Kept by module creation and destruction.
extern std::int16_t midiModuleCount;
extern std::int16_t newNetworkCount;

}  // namespace tes
