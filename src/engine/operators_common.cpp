// Element loops and control write-back shared by several operators.
#include "engine/operators_common.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/module_store.h"
#include "core/module_view.h"

namespace tes::ops {

void scale_Path(FireLocals& f, int port, int outBulk, float factor, int offset) {
  const auto block = block_Of(outBulk);
  const int n = f.inSize[port];
  map_Into(block.data(), input_Span(f, port), std::min(n, static_cast<int>(block.size())),
           [&](std::uint8_t x) { return scale_Byte(x, factor, offset); });
  set_OutSize(outBulk, n);
}

void map_Paths(FireLocals& f, PathMap map) {
  f.sizesRecorded = true;
  for (int j = 0; j < kMaxPorts; ++j) {
    int in = -1;
    int out = -1;
    if (!PortPath(f, j, &in, &out)) continue;
    const auto block = output_Block(f, j, out);
    const auto from = input_Span(f, j);
    const int n = f.inSize[j];
    const int count = std::clamp(n, 0, static_cast<int>(block.size()));
    const int held = std::min(count, static_cast<int>(from.size()));
    map(block.data(), from.data(), held, f.w);
    if (held < count) {  // the missing elements read as 0
      const std::uint8_t zero = 0;
      std::uint8_t value = 0;
      map(&value, &zero, 1, f.w);
      std::fill(block.begin() + held, block.begin() + count, value);
    }
    set_OutputSize(f, j, out, n);
  }
}

void shift_Path(FireLocals& f, int port, int outBulk, long xs, long ys) {
  const auto block = block_Of(outBulk);
  const long m = f.inSize[port];
  for (long h = 0; h < m; ++h) {
    long d = (h + xs) % m;
    if (d < 0) d += m;
    if (static_cast<std::size_t>(d) < block.size()) block[d] = clamp_Byte(in_At(f, port, static_cast<int>(h)) + ys);
  }
  set_OutSize(outBulk, static_cast<int>(m));
}

int repeat_Into(FireLocals& f, int port, int outBulk, int times, bool wholeInput) {
  const auto in = input_Of(f, port);
  const long n = static_cast<long>(in.size());
  const long copies = std::max(times, 0);
  // Past the largest bulk NewBulk refuses with its message; the count is
  // held just above that limit so that it still fits its 16-bit rule.
  const int count = static_cast<int>(std::min<long>(copies * n, kMaxBulkElements + 1L));
  if (NewBulk(outBulk, count) != 0) return 1;
  const auto block = block_Of(outBulk);
  // Element `at` below the count is in[at % n] for whole copies, in[at / copies]
  // for repeated elements; nothing is written past the block.
  const long fill = std::min<long>(count, static_cast<long>(block.size()));
  if (fill > 0 && wholeInput) {
    for (long at = 0; at < fill; at += n) {
      std::memcpy(block.data() + at, in.data(), static_cast<std::size_t>(std::min(n, fill - at)));
    }
  } else if (fill > 0) {
    for (long i = 0, at = 0; at < fill; ++i, at += copies) {
      std::memset(block.data() + at, in[i], static_cast<std::size_t>(std::min(copies, fill - at)));
    }
  }
  set_OutSize(outBulk, count);
  return 0;
}

std::uint32_t full_Value(const FireLocals& f, int index) {
  if (moduleStore == nullptr || f.slot < 0 || f.slot >= kSlots) return static_cast<std::uint16_t>(f.w[index]);
  return static_cast<std::uint32_t>(module(f.slot).wvals[index]);
}

void set_Value(FireLocals& f, int index, std::int32_t value) {
  f.w[index] = static_cast<std::int16_t>(value);
  if (moduleStore != nullptr && f.slot >= 0 && f.slot < kSlots) module(f.slot).wvals[index] = value;
}

void show_Values(const FireLocals& f) {
  if (moduleStore == nullptr || f.slot < 0 || f.slot >= kSlots) return;
  // The record's own values, not w[]: w[] holds only the low 16 bits.
  std::array<std::int32_t, kValueSlots> values = module(f.slot).wvals;
  apply_Values(f.slot, values);
}

}  // namespace tes::ops
