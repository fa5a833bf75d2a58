// What a behaviour gets when its module fires: the gathered inputs, the
// widget values, the current output and the element counter.
//
// Missing elements: a behaviour may ask for an element its input does not
// have (the input is not connected, or the index is at or beyond its size
// because the length comes from another input or from commonSize). Such an
// element reads as 0: a rest for melodic data, silence for levels. Outputs
// never grow beyond the block they were given: writes past it are dropped.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>

#include "core/module_store.h"
#include "engine/bulk_store.h"

namespace tes {

// The widget values as a behaviour reads them: the low 16 bits of each of
// the module's wvals, signed.
using WidgetValues = std::array<std::int16_t, 10>;

struct FireLocals {
  FireLocals()
      : slot(-1), pathOut{-1, -1, -1, -1}, pathPorts(0), commonSize(32767), w{}, outBulk(-1), hasViews(false),
        pathsViewed(false) {}
  // For a fire, which sets slot, pathOut, pathPorts, commonSize, hasViews
  // and pathsViewed by the gathering, then w and outBulk, before the
  // behaviour runs.
  struct ForFire {};
  explicit FireLocals(ForFire) {}

  int slot;
  std::array<std::int16_t, 4> inBulk{-1, -1, -1, -1};  // -1: not connected or no bulk
  std::array<std::int16_t, 4> inSize{};                // 0 when not connected
  // Output j's bulk where input j is connected and the module has an
  // output j (a parallel path as far as the wiring decides it), else -1.
  // Found by the gathering.
  std::array<std::int16_t, 4> pathOut;
  // The ports j for which PortPath holds (bit j), found by the gathering.
  std::uint8_t pathPorts;
  std::int16_t commonSize;
  WidgetValues w;
  std::int16_t outBulk;            // current output; starts as output 0's bulk
  int counter = 0;                 // element counter of the current output
  bool sizesRecorded = false;      // set by behaviours that record sizes themselves

  // The blocks the gathering found: input j's elements (inSize[j] of them)
  // and output k's block with the elements it holds. They stay good while
  // no block has been made or taken back since (viewStamp == bulkStamp).
  bool hasViews;
  // With the views: every path port's input and output are among them.
  bool pathsViewed;
  std::uint32_t viewStamp = 0;
  // Read only while hasViews is set, so whoever sets it fills all three.
  std::array<const std::uint8_t*, 4> inData;
  std::array<std::uint8_t*, 4> outData;
  std::array<int, 4> outRoom;

  // put_Out's view of the current output, renewed whenever outBulk or the
  // bulk's block changes.
  std::int16_t cachedBulk = -1;
  std::uint32_t cachedStamp = 0;
  std::uint8_t* cachedData = nullptr;
  int cachedRoom = 0;
};

using Behaviour = void (*)(FireLocals&);

// out[i] = op(in[i]) for i < n, op set by the widget values: the element
// map of a parallel-path type that writes each path's output that way and
// gives it the input's size (ops::map_Paths runs it as the behaviour).
// The engine runs it straight from block to block for the usual shape.
using PathMap = void (*)(std::uint8_t* out, const std::uint8_t* in, int n, const WidgetValues& w);

// Renews put_Out's view of the current output.
void refresh_OutView(FireLocals& f);

// in_At and put_Out run once per element, so they are defined here.

// Element i of input j. An element that does not exist (input not connected,
// or i at or beyond its size) reads as 0: a rest, or silence.
inline std::uint8_t in_At(const FireLocals& f, int port, int i) {
  if (port < 0 || port >= 4 || i < 0 || i >= f.inSize[port]) return 0;
  const int bulk = f.inBulk[port];
  if (bulk < 0 || bulk >= kBulks || bulkData[bulk] == nullptr) return 0;
  return bulkData[bulk][i];
}

// Writes value at the element counter of the current output and advances
// the counter; writes beyond the output's block are dropped (the counter
// stops at the block's end).
inline void put_Out(FireLocals& f, std::uint8_t value) {
  if (f.outBulk != f.cachedBulk || f.cachedStamp != bulkStamp ||
      (f.outBulk >= 0 && f.outBulk < kBulks && bulkData[f.outBulk] != f.cachedData)) {
    refresh_OutView(f);
  }
  if (f.counter < 0) f.counter = 0;
  if (f.counter >= f.cachedRoom) return;
  f.cachedData[f.counter++] = value;
}
// ---- kernels -------------------------------------------------------------
// Element loops resolve their pointers and lengths once and then run
// without a check per element. A missing input element reads as 0: the
// loops are split where an input ends rather than testing each index.

// The elements input `port` really has: exactly inSize[port] of them, never
// past its block; empty when the port is not connected. Behaviours ask for
// it per port on every fire, so it is defined here.
inline bool views_Hold(const FireLocals& f) { return f.hasViews && f.viewStamp == bulkStamp; }

inline std::span<const std::uint8_t> input_Span(const FireLocals& f, int port) {
  if (port < 0 || port >= kMaxPorts) return {};
  if (views_Hold(f)) {
    if (f.inData[port] == nullptr || f.inSize[port] <= 0) return {};
    return {f.inData[port], static_cast<std::size_t>(f.inSize[port])};
  }
  const int bulk = f.inBulk[port];
  if (bulk < 0 || bulk >= kBulks || bulkData[bulk] == nullptr || f.inSize[port] <= 0) return {};
  const int n = std::min<int>(f.inSize[port], bulk_Capacity(bulk));
  return {bulkData[bulk], static_cast<std::size_t>(n)};
}

// The current output from the element counter on: where the next element
// goes and how many more fit its block. The counter is not moved.
std::span<std::uint8_t> out_Rest(FireLocals& f);

// Whole blocks of this many elements have a fixed trip count, which the
// compiler turns into vector code at the usual optimisation level. Long
// runs take the wide blocks, which spend less on the loop itself.
constexpr int kKernelBlock = 32;
constexpr int kWideKernelBlock = 128;

// The element loops are also built for AVX2, taken where the processor
// has it: twice the bytes per instruction of the baseline's SSE2. Sanitizer
// builds keep the one plain build, so that what they check is what runs.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define TES_KERNEL_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TES_KERNEL_CLONES
#endif

// out[i] = op(in[i]) for i < n; inlined into a behaviour, which may be
// built for AVX2 as a whole (TES_KERNEL_CLONES), saving the call.
template <typename Op>
[[gnu::always_inline]] inline void map_Exact(std::uint8_t* __restrict out, const std::uint8_t* __restrict in, int n,
                                             Op op) {
  if (n <= 0) return;
  // Counted in blocks, so that the usual short bulk sets up no more than
  // its loop's end.
  const unsigned count = static_cast<unsigned>(n);
  for (unsigned wide = count / kWideKernelBlock; wide != 0; --wide) {
#pragma GCC unroll 8
    for (int k = 0; k < kWideKernelBlock; ++k) out[k] = op(in[k]);
    in += kWideKernelBlock;
    out += kWideKernelBlock;
  }
  for (unsigned blocks = count % kWideKernelBlock / kKernelBlock; blocks != 0; --blocks) {
    for (int k = 0; k < kKernelBlock; ++k) out[k] = op(in[k]);
    in += kKernelBlock;
    out += kKernelBlock;
  }
  for (unsigned i = 0, rest = count % kKernelBlock; i < rest; ++i) out[i] = op(in[i]);
}

// out[i] = op(a[i]) for i < n, with a[i] = 0 past a's end.
template <typename Op>
TES_KERNEL_CLONES void map_Into(std::uint8_t* __restrict out, std::span<const std::uint8_t> a, int n, Op op) {
  const int both = std::min(n, static_cast<int>(a.size()));
  map_Exact(out, a.data(), both, op);
  if (both < n) std::fill(out + both, out + n, op(std::uint8_t{0}));
}

// out[i] = op(a[i], b[i]) for i < n, with either input reading 0 past its end.
template <typename Op>
TES_KERNEL_CLONES void zip_Into(std::uint8_t* __restrict out, std::span<const std::uint8_t> a,
                                std::span<const std::uint8_t> b, int n, Op op) {
  const std::uint8_t* __restrict x = a.data();
  const std::uint8_t* __restrict y = b.data();
  const int na = std::min(n, static_cast<int>(a.size()));
  const int nb = std::min(n, static_cast<int>(b.size()));
  const int both = std::min(na, nb);
  int i = 0;
  for (; i + kKernelBlock <= both; i += kKernelBlock) {
    for (int k = 0; k < kKernelBlock; ++k) out[i + k] = op(x[i + k], y[i + k]);
  }
  for (; i < both; ++i) out[i] = op(x[i], y[i]);
  for (; i < na; ++i) out[i] = op(x[i], std::uint8_t{0});
  for (; i < nb; ++i) out[i] = op(std::uint8_t{0}, y[i]);
  if (i < n) std::fill(out + i, out + n, op(std::uint8_t{0}, std::uint8_t{0}));
}

// n elements through the element counter as put_Out writes them one by one:
// as many as fit the current output; the counter moves past them.
template <typename Op>
void put_Map(FireLocals& f, std::span<const std::uint8_t> a, int n, Op op) {
  const auto rest = out_Rest(f);
  const int count = std::clamp(n, 0, static_cast<int>(rest.size()));
  map_Into(rest.data(), a, count, op);
  f.counter += count;
}
template <typename Op>
void put_Zip(FireLocals& f, std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, int n, Op op) {
  const auto rest = out_Rest(f);
  const int count = std::clamp(n, 0, static_cast<int>(rest.size()));
  zip_Into(rest.data(), a, b, count, op);
  f.counter += count;
}
// n elements element(0), element(1), ... through the counter; element is
// called once for each element that fits, in order.
template <typename Element>
void put_Run(FireLocals& f, int n, Element element) {
  const auto rest = out_Rest(f);
  const int count = std::clamp(n, 0, static_cast<int>(rest.size()));
  std::uint8_t* __restrict out = rest.data();
  for (int i = 0; i < count; ++i) out[i] = element(i);
  f.counter += count;
}

// The output bulk of port k of the firing module, or -1. Behaviours ask
// for it per port on every fire, so it and PortPath are defined here.
inline int out_Bulk(const FireLocals& f, int port) {
  if (f.slot < 0 || f.slot >= kSlots || port < 0 || port >= kMaxPorts) return -1;
  const ModuleRecord& m = module(f.slot);
  if (port >= m.opNum) return -1;
  const int bulk = m.bp[port];
  return bulk >= 0 && bulk < kBulks ? bulk : -1;
}
// Sets the size of an output bulk, never beyond its block.
inline void set_OutSize(int bulk, int size) {
  if (bulk < 0 || bulk >= kBulks || bulkSize == nullptr) return;
  bulkSize[bulk] = static_cast<std::int16_t>(std::clamp(size, 0, bulk_Capacity(bulk)));
}

// The block of output `port` (whose bulk is `bulk`) as far as it holds
// elements; empty when it has none.
inline std::span<std::uint8_t> output_Block(const FireLocals& f, int port, int bulk) {
  if (views_Hold(f) && port >= 0 && port < kMaxPorts && f.outData[port] != nullptr) {
    return {f.outData[port], static_cast<std::size_t>(f.outRoom[port])};
  }
  if (bulk < 0 || bulk >= kBulks || bulkData[bulk] == nullptr) return {};
  return {bulkData[bulk], static_cast<std::size_t>(std::max(bulk_Capacity(bulk), 0))};
}
// set_OutSize for output `port` (whose bulk is `bulk`).
inline void set_OutputSize(const FireLocals& f, int port, int bulk, int size) {
  if (views_Hold(f) && port >= 0 && port < kMaxPorts && f.outData[port] != nullptr && bulkSize != nullptr) {
    bulkSize[bulk] = static_cast<std::int16_t>(std::clamp(size, 0, f.outRoom[port]));
    return;
  }
  set_OutSize(bulk, size);
}

// True when input `port` is connected, the module has an output of the same
// number and the gathered input is valid; gives both bulk numbers.
// A port counts as connected when its word is not -1: words of sources in
// slots 128 and up are negative as 16-bit numbers and are real connections.
inline bool PortPath(const FireLocals& f, int port, int* inBulk, int* outBulk) {
  if (port < 0 || port >= kMaxPorts) return false;
  const int out = f.pathOut[port];
  const int in = f.inBulk[port];
  if (out < 0 || in < 0 || in >= kBulks) return false;
  if (inBulk) *inBulk = in;
  if (outBulk) *outBulk = out;
  return true;
}
// Copies the whole gathered input into the output (NewBulk, copy, size).
void CopyBulk(FireLocals& f, int inPort, int outPort);

// Finds the bulks feeding the module's inputs, their sizes and commonSize, and with
// allocateOutputs (re)allocates every output: as large as the matching
// input (the last input for extra outputs), 256 elements when that input is
// empty or the module has none. 0 when the module may run; non-zero after
// an error box ("bad input port[%d] size ...", "illegal input port",
// "bad NewBulk alloc").
int GatherInputs(int slot, bool allocateOutputs, FireLocals& f);
// The smallest input size over the parallel paths (PortPath), 32767 when
// there is none.
inline std::int16_t common_Size(const FireLocals& f) {
  std::int16_t size = kInvalidBulkSize;
  for (unsigned ports = f.pathPorts; ports != 0; ports &= ports - 1) {
    size = std::min(size, f.inSize[std::countr_zero(ports)]);
  }
  return size;
}

}  // namespace tes
