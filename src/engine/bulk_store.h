// The bulk store: 1024 byte arrays, one owned by each output port.
#pragma once

#include <array>
#include <cstdint>

namespace tes {

constexpr int kBulks = 1024;
constexpr int kMaxBulkElements = 32759;
constexpr int kCreationBulkBytes = 260;

// Block of each bulk; null = the bulk number is free.
extern std::array<std::uint8_t*, kBulks> bulkData;
// Element count of each bulk: 1024 int16 in a global block made by
// init_GlobalBlocks; null before start-up.
extern std::int16_t* bulkSize;

// Frees the bulk's block, allocates count + 8 zero-filled bytes and sets its
// size to 0. Non-zero after "bad NewBulk alloc".
int NewBulk(int bulk, int count);
// Elements the bulk's block can hold (0 when it has none).
int bulk_Capacity(int bulk);

}  // namespace tes
