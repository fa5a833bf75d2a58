// Operator modules KBFit to Transpose.
#include "engine/operators_kbfit_transpose.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/module_store.h"
#include "engine/bulk_store.h"
#include "engine/generators.h"
#include "engine/operators_common.h"
#include "engine/random.h"
#include "engine/tables.h"

namespace tes {

using ops::block_Of;
using ops::choice_Index;
using ops::clamp_Byte;
using ops::input_Of;
using ops::record_Size;
using ops::wrap_Byte;

namespace {

// NoteWid values are note indexes; 24 added gives the note number.
constexpr int kNoteBase = 24;

// Repeat and Stretch: every path's output holds Times copies of its input,
// whole or element by element.
void repeat_Paths(FireLocals& f, bool wholeInput) {
  f.sizesRecorded = true;
  for (int j = 0; j < 4; ++j) {
    int in = -1;
    int out = -1;
    if (!PortPath(f, j, &in, &out)) continue;
    if (ops::repeat_Into(f, j, out, f.w[0], wholeInput) != 0) return;
  }
}

}  // namespace

TES_KERNEL_CLONES void map_KBFit(std::uint8_t* __restrict out, const std::uint8_t* __restrict in, int n,
                                 const WidgetValues& w) {
  int lo = w[0] + kNoteBase;
  int hi = w[1] + kNoteBase;
  if (hi < lo) std::swap(lo, hi);
  const float factor = static_cast<float>((hi - lo) / 256.0);
  const bool zeroPassthru = choice_Index(w[2], 2) == 1;
  map_Exact(out, in, n, [&](std::uint8_t x) {
    return (zeroPassthru && x == 0) ? std::uint8_t{0} : wrap_Byte(static_cast<long>(x * static_cast<double>(factor)) + lo);
  });
}

void fire_KBFit(FireLocals& f) { ops::map_Paths(f, map_KBFit); }

void fire_Mix(FireLocals& f) {
  const int out = out_Bulk(f, 0);
  if (f.inBulk[0] < 0 || f.inBulk[1] < 0 || out < 0) return;
  const int m0 = f.inSize[0];
  const int m1 = f.inSize[1];
  const int n = std::max(m0, m1);
  if (NewBulk(out, n) != 0) return;
  // Held to the control's range so that the weights stay within 0..1.
  const int balance = std::clamp<int>(f.w[0], -10, 10);
  const float a = static_cast<float>((balance + 10) / 20.0);
  const float b = static_cast<float>(1 - a);
  // Past the shorter input its elements read as 0 and weigh nothing.
  put_Zip(f, input_Span(f, 0), input_Span(f, 1), n, [&](std::uint8_t x, std::uint8_t y) {
    const long top = static_cast<long>(x * static_cast<double>(a));
    const long bottom = static_cast<long>(y * static_cast<double>(b));
    return clamp_Byte(top + bottom);
  });
}

void fire_Modulate(FireLocals& f) {
  if (f.inBulk[0] < 0 || f.inBulk[1] < 0) return;
  const int n = f.inSize[0];
  const float amp = static_cast<float>(f.w[0] / 100.0);
  auto advance = [&](float t, int i) {
    return static_cast<float>(t + (in_At(f, 1, i) - 128) * static_cast<double>(amp) / 128.0 + 1);
  };
  // The output holds one element for every whole step the target passes:
  // the highest target, rounded up. A hand-edited amplitude could ask for
  // more than a bulk holds; the output then ends at the largest bulk.
  float t = 0.0f;
  float highest = 0.0f;
  for (int i = 0; i < n; ++i) {
    t = advance(t, i);
    highest = std::max(highest, t);
  }
  const int count = static_cast<int>(std::min<double>(std::ceil(highest), kMaxBulkElements));
  const int out = out_Bulk(f, 0);
  if (NewBulk(out, count) != 0) return;
  const auto block = block_Of(out);
  const float room = static_cast<float>(std::min<std::size_t>(static_cast<std::size_t>(count), block.size()));
  t = 0.0f;
  float p = 0.0f;
  for (int i = 0; i < n && p < room; ++i) {
    t = advance(t, i);
    const std::uint8_t x = in_At(f, 0, i);
    while (p < t && p < room) {
      block[static_cast<std::size_t>(p)] = x;
      p = p + 1;
    }
  }
  record_Size(f, out, static_cast<int>(p));
}

void fire_Multiply(FireLocals& f) {
  const double gain = f.w[0] / 100.0;
  const int bias = f.w[1];
  put_Zip(f, input_Span(f, 0), input_Span(f, 1), ops::common_Length(f), [&](std::uint8_t x, std::uint8_t y) {
    const double v = (x - bias) * (gain * (y / 255.0)) + bias;
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
  });
}

void fire_RandBlanks(FireLocals& f) {
  const int n = f.inSize[0];
  const int out = out_Bulk(f, 0);
  seed_FromModule(f.w[1]);
  // A clump of 0 elements (hand-edited SectionSize) would never advance.
  const int clump = std::max<int>(f.w[0], 1);
  const int length = std::min<int>(n, bulk_Capacity(out));
  ClumpBlanks(out, f.inBulk[0], length, clump, choice_Index(f.w[2], 2));
  record_Size(f, out, n);
}

void fire_Repeat(FireLocals& f) { repeat_Paths(f, true); }

void fire_Reverse(FireLocals& f) {
  // Norm/Reverse is not read: the module always reverses.
  const auto in = input_Span(f, 0);
  const int n = static_cast<int>(in.size());
  put_Run(f, n, [&](int i) { return in[static_cast<std::size_t>(n - 1 - i)]; });
}

void fire_RevSlice(FireLocals& f) {
  // Norm/Reverse is not read: the bins are always reversed.
  const int n = f.inSize[0];
  // A bin below 1 (hand-edited) would divide by zero.
  const int bin = std::max<int>(f.w[1], 1);
  for (int i = 0; i < n; ++i) {
    const int base = (i / bin) * bin;
    // In a last, partial bin the mirrored index can lie past the input:
    // that element reads as 0.
    put_Out(f, in_At(f, 0, base + bin - 1 - (i - base)));
  }
}

TES_KERNEL_CLONES void map_Scale(std::uint8_t* __restrict out, const std::uint8_t* __restrict in, int n,
                                 const WidgetValues& w) {
  const bool stretch = choice_Index(w[2], 2) == 0;
  float factor = static_cast<float>((w[1] - w[0]) / 100.0);
  if (stretch) {
    if (factor < 0.01f) factor = 0.01f;
    factor = static_cast<float>(1.0 / factor);
  }
  const int offset = static_cast<int>(w[0] * 256.0 / 100.0);
  const int shift = stretch ? -offset : offset;
  map_Exact(out, in, n, [&](std::uint8_t x) { return ops::scale_Byte(x, factor, shift); });
}

void fire_Scale(FireLocals& f) { ops::map_Paths(f, map_Scale); }

void fire_Shift(FireLocals& f) {
  f.sizesRecorded = true;
  const long xs = static_cast<long>(f.w[0] * 256.0 / 100.0);
  const long ys = static_cast<long>((f.w[1] - 50) * 256.0 / 50.0);
  for (int j = 0; j < 4; ++j) {
    int in = -1;
    int out = -1;
    if (PortPath(f, j, &in, &out)) ops::shift_Path(f, j, out, xs, ys);
  }
}

void fire_Smooth(FireLocals& f) {
  f.sizesRecorded = true;
  // A bin below 1 (hand-edited) would divide by zero.
  const int bin = std::max<int>(f.w[0], 1);
  for (int j = 0; j < 4; ++j) {
    int in = -1;
    int out = -1;
    if (!PortPath(f, j, &in, &out)) continue;
    const auto data = input_Of(f, j);
    const auto block = block_Of(out);
    const int m = static_cast<int>(data.size());
    // Running sum over the window i .. i + k - 1, k = min(bin, m - i).
    long sum = 0;
    for (int i = 0; i < std::min(bin, m); ++i) sum += data[i];
    for (int i = 0; i < m; ++i) {
      const int k = std::min(bin, m - i);
      if (static_cast<std::size_t>(i) < block.size()) block[i] = static_cast<std::uint8_t>(sum / k);
      sum -= data[i];
      if (i + bin < m) sum += data[i + bin];
    }
    set_OutSize(out, f.inSize[j]);
  }
}

void fire_Spigot(FireLocals& f) {
  f.sizesRecorded = true;
  const int master = choice_Index(f.w[4], 3);
  if (master != 0) {
    for (int j = 0; j < 4; ++j) ops::set_Value(f, j, master == 1 ? 1 : 0);
    ops::show_Values(f);
  }
  for (int j = 0; j < 4; ++j) {
    int in = -1;
    int out = -1;
    if (PortPath(f, j, &in, &out) && choice_Index(f.w[j], 2) == 1) {
      CopyBulk(f, j, j);
    } else if (out_Bulk(f, j) >= 0) {
      set_OutSize(out_Bulk(f, j), 0);
    }
  }
}

void fire_Splitter(FireLocals& f) {
  f.sizesRecorded = true;
  int in = -1;
  int out0 = -1;
  if (!PortPath(f, 0, &in, &out0)) return;
  // Only four outputs exist, whatever a hand-edited file says.
  const int channels = std::clamp<int>(f.w[0], 1, 4);
  const int clump = std::max<int>(f.w[1], 1);
  const int n = f.inSize[0];
  for (int c = 0; c < channels; ++c) {
    const int out = out_Bulk(f, c);
    if (out < 0 || NewBulk(out, n) != 0) return;
  }
  for (int i = 0; i < n; ++i) {
    const auto block = block_Of(out_Bulk(f, (i / clump) % channels));
    if (static_cast<std::size_t>(i) < block.size()) block[i] = in_At(f, 0, i);
  }
  for (int c = 0; c < channels; ++c) set_OutSize(out_Bulk(f, c), n);
}

void fire_Storage(FireLocals& f) {
  // The banks are the output bulks; they keep data and sizes between fires
  // (and are saved with the network), so no size is recorded for them here.
  f.sizesRecorded = true;
  const int bank = f.w[1];
  if (bank < 1 || bank > 4) return;  // 0: store nothing
  if (f.inBulk[0] >= 0 && out_Bulk(f, bank - 1) >= 0) CopyBulk(f, 0, bank - 1);
  if (choice_Index(f.w[2], 2) == 1) {
    ops::set_Value(f, 1, bank % 4 + 1);
    ops::show_Values(f);
  }
}

void fire_Stretch(FireLocals& f) { repeat_Paths(f, false); }

void fire_Subtract(FireLocals& f) {
  put_Zip(f, input_Span(f, 0), input_Span(f, 1), f.inSize[0],
          [](std::uint8_t a, std::uint8_t b) { return a < b ? std::uint8_t{0} : static_cast<std::uint8_t>(a - b); });
}

void fire_Throttle(FireLocals& f) {
  // The panel's whole 32-bit value: w[0] holds only its low half.
  const std::uint32_t bits = ops::full_Value(f, 0);
  const int length = std::max(f.inBulk[0] >= 0 ? std::max<int>(f.inSize[0], 32) : f.w[1], 0);
  const int out = out_Bulk(f, 0);
  if (NewBulk(out, length) != 0) return;
  const auto block = block_Of(out);
  for (int b = 0; b < 32; ++b) {
    const auto from = static_cast<std::size_t>(static_cast<long>(b) * length / 32.0);
    const auto to = std::min(static_cast<std::size_t>(static_cast<long>(b + 1) * length / 32.0), block.size());
    const std::uint8_t v = ((bits >> (31 - b)) & 1u) != 0 ? 255 : 0;
    for (std::size_t i = from; i < to; ++i) block[i] = v;
  }
  record_Size(f, out, length);
}

void fire_ToKey(FireLocals& f) {
  f.sizesRecorded = true;
  enum Mode { NoDups, DupsOK, ZeroNoop, Disabled };
  const int row = (f.w[0] < 0 || f.w[0] >= kKeyRows) ? 0 : f.w[0];
  const int key = f.w[1] - 3;  // C = 0, A = -3, G# = 8
  const int mode = choice_Index(f.w[2], 4);
  int lo = f.w[3] + kNoteBase;
  const int hi = f.w[4] + kNoteBase;
  float factor = static_cast<float>((hi - lo) / 256.0);
  if (lo == hi) {
    lo = 0;
    factor = 0.0f;
  }
  // Pitch class and octave with floor division, so that a note below 0
  // (only from hand-edited ranges) still picks a row entry.
  auto snap = [&](int r) {
    const int cls = ((r % 12) + 12) % 12;
    return (r - cls) + keyTable[row][cls] - (12 - key);
  };
  for (int j = 0; j < 4; ++j) {
    int in = -1;
    int out = -1;
    if (!PortPath(f, j, &in, &out)) continue;
    const int n = f.inSize[j];
    if (NewBulk(out, n) != 0) return;
    const auto block = block_Of(out);
    int count = 0;
    int previous = -1;
    for (int i = 0; i < n; ++i) {
      const int x = in_At(f, j, i);
      int r = x;
      if (mode != Disabled && (x != 0 || mode == NoDups || mode == DupsOK)) {
        r = lo + static_cast<int>(x * static_cast<double>(factor)) + 12 - key;
        if (r != 0) r = snap(r);
      }
      if (static_cast<std::size_t>(count) < block.size()) block[count] = wrap_Byte(r);
      switch (mode) {
        case NoDups: count += r != previous; break;
        case ZeroNoop: count += r == 0 || r != previous; break;
        default: ++count; break;
      }
      previous = r;
    }
    set_OutSize(out, count);
  }
}

void fire_Transpose(FireLocals& f) {
  const int d = choice_Index(f.w[0], 2) == 1 ? 12 * f.w[1] : f.w[1];
  put_Map(f, input_Span(f, 0), f.inSize[0], [d](std::uint8_t x) { return clamp_Byte(x + d); });
}

}  // namespace tes
