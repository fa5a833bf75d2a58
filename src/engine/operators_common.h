// Small pieces shared by the operator behaviours: bounded views of bulk
// blocks, band positions, choice clamping and writing a behaviour's own
// control values back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "engine/bulk_store.h"
#include "engine/fire_locals.h"

namespace tes::ops {

// The whole block of a bulk, as far as it can hold elements; empty when the
// bulk number is bad or the bulk has no block.
inline std::span<std::uint8_t> block_Of(int bulk) {
  if (bulk < 0 || bulk >= kBulks || bulkData[bulk] == nullptr) return {};
  return {bulkData[bulk], static_cast<std::size_t>(std::max(bulk_Capacity(bulk), 0))};
}

// The elements input `port` really has: its recorded size, never past its
// block. Empty when the port is not connected.
inline std::span<const std::uint8_t> input_Of(const FireLocals& f, int port) {
  if (port < 0 || port > 3) return {};
  const auto block = block_Of(f.inBulk[port]);
  const auto n = static_cast<std::size_t>(std::max<int>(f.inSize[port], 0));
  return block.first(std::min(n, block.size()));
}

constexpr std::uint8_t clamp_Byte(long v) { return static_cast<std::uint8_t>(std::clamp(v, 0L, 255L)); }
constexpr std::uint8_t wrap_Byte(long v) { return static_cast<std::uint8_t>(v & 255); }

// A choice control shows a value outside its choices as the nearest one, so
// the behaviour reads it the same way.
constexpr int choice_Index(int value, int count) { return std::clamp(value, 0, count - 1); }

// Element position of a band percentage in n elements: trunc(n * pct / 100),
// the product formed exactly. Hand-edited percentages outside 0..100 are
// held to the input so that a band never reaches outside it.
inline int section_Pos(int n, int percent) {
  const long p = static_cast<long>(n) * percent;
  const int pos = static_cast<int>(static_cast<double>(p) / 100.0);
  return std::clamp(pos, 0, n);
}

// Length of an element-by-element run over commonSize. commonSize is 32767
// when input 0 has no path, so the output block bounds the run.
inline int common_Length(const FireLocals& f) {
  return std::min<int>(f.commonSize, bulk_Capacity(out_Bulk(f, 0)));
}

// Sets the bulk's size and tells the engine that the behaviour did so.
inline void record_Size(FireLocals& f, int bulk, int size) {
  set_OutSize(bulk, size);
  f.sizesRecorded = true;
}

// trunc(x * factor) + offset, clamped to 0..255.
inline std::uint8_t scale_Byte(std::uint8_t x, float factor, int offset) {
  return clamp_Byte(static_cast<long>(x * static_cast<double>(factor)) + offset);
}
// Writes every element of input `port` into `outBulk` as scale_Byte gives
// it; size = the input's size.
void scale_Path(FireLocals& f, int port, int outBulk, float factor, int offset);
// The behaviour of a path-map type: on every parallel path, output j gets
// map(input j) as far as its block goes, its size the input's size.
void map_Paths(FireLocals& f, PathMap map);
// Rotates input `port` by xs positions into `outBulk` and adds ys to every
// element, clamped to 0..255; size = the input's size.
void shift_Path(FireLocals& f, int port, int outBulk, long xs, long ys);
// Makes `outBulk` hold `times` copies: of the whole input one after the other
// (wholeInput) or of each element in a row. Size = times x the input's size.
// Non-zero when the block could not be had.
int repeat_Into(FireLocals& f, int port, int outBulk, int times, bool wholeInput);

// Control value `index` of the firing module as the whole 32-bit value
// (w[] holds only its low half, which loses a bit panel's upper bits).
std::uint32_t full_Value(const FireLocals& f, int index);
// Changes control value `index` of the firing module (its record and w[]).
void set_Value(FireLocals& f, int index, std::int32_t value);
// Shows the module's ten values in its controls, as a behaviour that moves
// its own controls does.
void show_Values(const FireLocals& f);

}  // namespace tes::ops
