// Operator modules Add to Juggle.
#include "engine/operators_add_juggle.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>

#include "engine/bulk_store.h"
#include "engine/operators_common.h"
#include "engine/random.h"

namespace tes {

using ops::block_Of;
using ops::choice_Index;
using ops::clamp_Byte;
using ops::input_Of;
using ops::record_Size;
using ops::section_Pos;
using ops::wrap_Byte;

// Sums saturate instead of wrapping: 200 + 100 gives 255. The run goes over the common length
// rather than input 0's size, held to what the output block can take.
void fire_Add(FireLocals& f) {
  put_Zip(f, input_Span(f, 0), input_Span(f, 1), ops::common_Length(f),
          [](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(std::min(a + b, 255)); });
}

// Takes one element from each input in turn. An input that has run out is skipped without leaving
// a hole, so sizes 3 and 1 give a0 b0 a1 a2.
void fire_Alternate(FireLocals& f) {
  // With input 0 unconnected commonSize is 32767, longer than any bulk: the
  // interleaving then runs until every input is exhausted.
  const int limit = f.commonSize;
  std::array<std::span<const std::uint8_t>, 4> in;
  int total = 0;
  std::size_t longest = 0;
  for (int j = 0; j < 4; ++j) {
    const auto all = input_Of(f, j);
    // A negative limit must become 0 before the cast, as it would otherwise turn into a huge
    // unsigned length and cut nothing.
    in[j] = all.first(std::min<std::size_t>(all.size(), static_cast<std::size_t>(std::max(limit, 0))));
    total += static_cast<int>(in[j].size());
    longest = std::max(longest, in[j].size());
  }
  if (NewBulk(out_Bulk(f, 0), total) != 0) return;
  for (std::size_t i = 0; i < longest; ++i) {
    for (const auto& part : in) {
      if (i < part.size()) put_Out(f, part[i]);
    }
  }
}

// Splits each scaled distance from the bias into whole steps (output 0) and a fraction centred on
// 128 (output 1). With w[0] = 24 the ratio is 0.5; with bias 60, input 63 gives step 1.5, so 61
// and 192. Input 57 gives -1.5, which truncates toward zero, so 59 and 64.
void fire_AltTune(FireLocals& f) {
  const int n = f.inSize[0];
  const int bias = f.w[1];
  // Steps/Octave below 1 (only from a hand-edited file) would divide by zero.
  const float ratio = static_cast<float>(12.0 / std::max<int>(f.w[0], 1));
  const int bulk0 = out_Bulk(f, 0);
  const int bulk1 = out_Bulk(f, 1);
  const auto semis = block_Of(bulk0);
  const auto bends = block_Of(bulk1);
  for (int i = 0; i < n; ++i) {
    const float step = static_cast<float>(ratio * (in_At(f, 0, i) - bias));
    const long whole = static_cast<long>(step);
    if (static_cast<std::size_t>(i) < semis.size()) semis[i] = wrap_Byte(bias + whole);
    // Without a second output its block is empty, so this test also skips the write.
    if (static_cast<std::size_t>(i) < bends.size())
      bends[i] = wrap_Byte(static_cast<long>((step - whole) * 128.0) + 128);
  }
  set_OutSize(bulk0, n);
  if (bulk1 >= 0) set_OutSize(bulk1, n);
  f.sizesRecorded = true;
}

// A gate, not a bitwise and: a passes whole wherever b is non-zero, so 15 with 240 gives 15.
void fire_And(FireLocals& f) {
  put_Zip(f, input_Span(f, 0), input_Span(f, 1), f.inSize[0],
          [](std::uint8_t a, std::uint8_t b) { return b != 0 ? a : std::uint8_t{0}; });
}

// Input 1 sets the output length and the base notes, input 0 the pattern added to them. With the
// whole pattern 0, 4, 7 in use, four steps on base 60 give 60, 64, 67, 60.
void fire_Arpeggiate(FireLocals& f) {
  // Type of Runs and Hold Pattern are not read: the pattern section always
  // runs upward and restarts on a new base note or at its end.
  const int n = f.inSize[0];
  const int m = f.inSize[1];
  if (NewBulk(out_Bulk(f, 0), m) != 0) return;
  const float startFrac = static_cast<float>(f.w[0] / 100.0);
  const float stopFrac = static_cast<float>(f.w[1] / 100.0);
  const int first = std::clamp(static_cast<int>(n * static_cast<double>(startFrac)), 0, n);
  const int last = std::clamp(static_cast<int>(n * static_cast<double>(stopFrac)), 0, n);
  // No byte equals -1, so the first step counts as a new base note.
  int previous = -1;
  int p = first;
  for (int i = 0; i < m; ++i) {
    const int base = in_At(f, 1, i);
    // "At or past last" rather than "at last": an empty or reversed section
    // then restarts every step instead of running on past the pattern.
    if (base != previous || p >= last) {
      p = first;
      previous = base;
    }
    put_Out(f, clamp_Byte(in_At(f, 0, p) + base));
    ++p;
  }
}

// Control value 0 is the switch's memory: the chosen input number, 1 to 4, is written back so that
// the next fire steps on from it. The step happens even if that input is unconnected; only the
// copy is then left out.
void fire_AutoSwitch(FireLocals& f) {
  if (choice_Index(f.w[1], 2) != 1) return;  // disabled: empty output
  int p = 0;
  switch (choice_Index(f.w[2], 3)) {
    case 0: p = f.w[0] + 1; break;
    case 1: p = f.w[0] - 1; break;
    // A draw below 1 truncates to 0, which the wrap below turns into 4.
    default: p = static_cast<int>(frand(0.9f, 4.1f)); break;
  }
  // Wraps into 1..4 like adding or taking 4 once, also for a hand-edited
  // whichone far outside the control's range.
  p = ((p - 1) % 4 + 4) % 4 + 1;
  ops::set_Value(f, 0, p);
  ops::show_Values(f);
  if (f.inBulk[p - 1] >= 0) CopyBulk(f, p - 1, 0);
  f.sizesRecorded = true;
}

// Joins the inputs end to end. Both passes use input_Of, so the total counts just the elements
// that are copied and unconnected inputs add none.
void fire_ChainLink(FireLocals& f) {
  int total = 0;
  for (int j = 0; j < 4; ++j) total += static_cast<int>(input_Of(f, j).size());
  const int out = out_Bulk(f, 0);
  if (NewBulk(out, total) != 0) return;
  const auto block = block_Of(out);
  std::size_t at = 0;
  for (int j = 0; j < 4; ++j) {
    for (const std::uint8_t x : input_Of(f, j)) {
      if (at < block.size()) block[at++] = x;
    }
  }
  record_Size(f, out, total);
}

void fire_Clip(FireLocals& f) {
  const int n = f.inSize[0];
  // A negative size would make the fill below end before the block begins.
  if (n <= 0) return;
  const int out = out_Bulk(f, 0);
  const auto block = block_Of(out);
  const int room = static_cast<int>(block.size());
  // With n = 200 and a band of 25 to 75, s is 50 and e is 150. Choice 1 then moves those 100
  // elements to the front, while choice 2 leaves them in place in an output of 200.
  const int s = section_Pos(n, f.w[1]);
  const int e = section_Pos(n, f.w[2]);
  // Choice 2 relies on this for the zeros around its section. A reversed band copies nothing, so
  // its output stays all zeros.
  std::fill(block.begin(), block.begin() + std::min(n, room), std::uint8_t{0});
  auto copy = [&](int from, int to, int count) {
    for (int k = 0; k < count && to + k < room; ++k) block[to + k] = in_At(f, 0, from + k);
  };
  switch (choice_Index(f.w[0], 3)) {
    case 0:
      copy(0, 0, n);
      record_Size(f, out, n);
      break;
    case 1:
      copy(s, 0, e - s);
      record_Size(f, out, std::max(e - s, 0));
      break;
    default:
      copy(s, s, e - s);
      record_Size(f, out, n);
      break;
  }
}

void fire_Delay(FireLocals& f) {
  // A negative shift (hand-edited) would place data before the block.
  const int shift = std::max<int>(f.w[0], 0);
  const int n = std::max<int>(f.inSize[0], 0);
  const int out = out_Bulk(f, 0);
  // With an empty input this is shift zeros.
  if (NewBulk(out, n + shift) != 0) return;
  const auto block = block_Of(out);
  // The first `shift` elements are not written here, so the leading zeros depend on the block
  // NewBulk provides.
  for (int i = 0; i < n && static_cast<std::size_t>(shift + i) < block.size(); ++i)
    block[shift + i] = in_At(f, 0, i);
  record_Size(f, out, n + shift);
}

// Needs all three inputs. At each position input 0 selects: zero takes input 1's element, non-zero
// takes input 2's.
void fire_DynSwitch(FireLocals& f) {
  for (int j = 0; j < 3; ++j) {
    if (f.inBulk[j] < 0) return;
  }
  const int n = f.inSize[0];
  for (int i = 0; i < n; ++i) put_Out(f, in_At(f, 0, i) != 0 ? in_At(f, 2, i) : in_At(f, 1, i));
}

void fire_Fade(FireLocals& f) {
  const int n = f.inSize[0];
  const bool fadeIn = choice_Index(f.w[0], 2) == 0;
  const int s = section_Pos(n, f.w[1]);
  const int e = section_Pos(n, f.w[2]);
  // An empty or reversed band has no ramp: the output steps at s between 0 and the input.
  const float g = e > s ? static_cast<float>(1.0 / (e - s)) : 0.0f;
  const auto in = input_Span(f, 0);
  put_Run(f, std::min(n, static_cast<int>(in.size())), [&](int i) {
    const int x = in[static_cast<std::size_t>(i)];
    int v = 0;
    if (i < s) {
      v = fadeIn ? 0 : x;
    } else if (i < e) {
      // For a band of 128 elements g is 1/128, so 32 elements in, an input of 200 fades in to 50
      // or fades out to 150.
      v = static_cast<int>(x * ((fadeIn ? i - s : e - i) * static_cast<double>(g)));
    } else {
      v = fadeIn ? x : 0;
    }
    return clamp_Byte(v);
  });
}

// Resamples each path to the same size by picking elements, without interpolation. From 100 to 200
// elements the ratio is 0.5, so k = 2 and k = 3 both read element 1.
void fire_FitX(FireLocals& f) {
  f.sizesRecorded = true;
  // A hand-edited size below 0 gives empty outputs.
  const int size = std::max<int>(f.w[0], 0);
  for (int j = 0; j < 4; ++j) {
    int in = -1;
    int out = -1;
    if (!PortPath(f, j, &in, &out)) continue;
    if (NewBulk(out, size) != 0) return;
    if (f.inSize[j] == size) {
      CopyBulk(f, j, j);
      continue;
    }
    const auto block = block_Of(out);
    if (size > 0) {
      const float ratio = static_cast<float>(static_cast<double>(f.inSize[j]) / size);
      for (int k = 0; k < size && static_cast<std::size_t>(k) < block.size(); ++k)
        block[k] = in_At(f, j, static_cast<int>(k * static_cast<double>(ratio)));
    }
    set_OutSize(out, size);
  }
}

void fire_Gap(FireLocals& f) {
  const int n = f.inSize[0];
  const int s = section_Pos(n, f.w[0]);
  const int e = section_Pos(n, f.w[1]);
  const auto rest = out_Rest(f);
  const int count = std::clamp(n, 0, static_cast<int>(rest.size()));
  map_Into(rest.data(), input_Span(f, 0), count, [](std::uint8_t x) { return x; });
  // Both ends are blanked: in 100 elements, 20 to 40 clears 21 of them. A percentage of 100 gives
  // e = n, hence the cut at count.
  if (s < count && s <= e) std::fill(rest.begin() + s, rest.begin() + std::min(e + 1, count), std::uint8_t{0});
  // The elements went straight into the rest of the output, so the counter has to be moved on by
  // hand.
  f.counter += count;
}

// The limits are element positions, not percentages, and the upper one is excluded: 10 and 20 keep
// elements 10 to 19.
void fire_IClipX(FireLocals& f) {
  const int from = std::max<int>(f.w[0], 0);
  const int to = std::min<int>(f.w[1], f.inSize[0]);
  if (from >= to) return;
  put_Map(f, input_Span(f, 0).subspan(static_cast<std::size_t>(from)), to - from, [](std::uint8_t x) { return x; });
}

// The two buffers must not overlap, as __restrict promises. map_Paths also calls this on a single
// 0 to get the value for elements the input lacks, here 255.
TES_KERNEL_CLONES void map_Invert(std::uint8_t* __restrict out, const std::uint8_t* __restrict in, int n,
                                  const WidgetValues&) {
  map_Exact(out, in, n, [](std::uint8_t x) { return static_cast<std::uint8_t>(255 - x); });
}

void fire_Invert(FireLocals& f) { ops::map_Paths(f, map_Invert); }

// Stretches each path's own spread to the width w[1] - w[0]. For data from 50 to 100 and controls
// 0 and 100 the factor is 2, giving 100 to 200.
void fire_IScaleY(FireLocals& f) {
  f.sizesRecorded = true;
  const int range = std::max(f.w[1] - f.w[0], 1);
  for (int j = 0; j < 4; ++j) {
    int in = -1;
    int out = -1;
    if (!PortPath(f, j, &in, &out)) continue;
    const auto data = input_Of(f, j);
    if (data.empty()) {
      set_OutSize(out, 0);
      continue;
    }
    const auto [lo, hi] = std::minmax_element(data.begin(), data.end());
    const int low = *lo;
    // A constant input has no spread; counting it as 1 avoids a division by zero.
    const int high = *hi == *lo ? low + 1 : *hi;
    const float factor = static_cast<float>(static_cast<double>(range) / (high - low));
    // The smallest element is not taken off before scaling.
    ops::scale_Path(f, j, out, factor, f.w[0]);
  }
}

// Rotates path 0 only, by a plain element count: a shift of 1 turns a b c into c a b.
void fire_IShiftXY(FireLocals& f) {
  f.sizesRecorded = true;
  int in = -1;
  int out = -1;
  if (PortPath(f, 0, &in, &out)) ops::shift_Path(f, 0, out, f.w[0], f.w[1]);
}

// Repeats each element in place: a b with 3 becomes a a a b b b. A count of 0 or less gives an
// empty output.
void fire_IZoomX(FireLocals& f) {
  f.sizesRecorded = true;
  ops::repeat_Into(f, 0, out_Bulk(f, 0), f.w[0], false);
}

void fire_Juggle(FireLocals& f) {
  // Sections are numbered in bytes; a hand-edited count outside 1..255
  // is held to it (0 would divide by zero).
  const int sections = std::clamp<int>(f.w[0], 1, 255);
  const bool varSize = choice_Index(f.w[2], 2) == 1;
  const int n = f.inSize[0];
  // Seed before the first draw: the swaps and the variable lengths share one random sequence, so
  // adding or reordering draws changes the result for a given seed.
  seed_FromModule(f.w[1]);
  std::array<std::uint8_t, 256> order{};
  for (int k = 0; k < sections; ++k) order[k] = static_cast<std::uint8_t>(k);
  for (int swap = 0; swap < 64; ++swap) {
    // The upper bound keeps the index valid should the draw come out as `sections` itself.
    const int a = std::min(static_cast<int>(frand(0.0f, static_cast<float>(sections))), sections - 1);
    const int b = std::min(static_cast<int>(frand(0.0f, static_cast<float>(sections))), sections - 1);
    std::swap(order[a], order[b]);
  }
  const int out = out_Bulk(f, 0);
  const auto block = block_Of(out);
  const long room = std::min<long>(n, static_cast<long>(block.size()));
  int sectionSize = n / sections;
  int i = 0;
  for (int v = 0; v < sections && i < n; ++v) {
    // A section lands where the previous section's length puts it.
    const long place = static_cast<long>(order[v]) * sectionSize;
    sectionSize = n / sections;
    if (varSize) {
      // Varies the length by up to half either way: 25 becomes 13 to 37.
      sectionSize += static_cast<int>(
          frand(static_cast<float>(-0.5 * sectionSize), static_cast<float>(0.5 * sectionSize)));
    }
    for (int m = 0; m < sectionSize && i < n; ++m, ++i) {
      if (place + m < room) block[place + m] = in_At(f, 0, i);
    }
  }
  record_Size(f, out, n);
}

}  // namespace tes
