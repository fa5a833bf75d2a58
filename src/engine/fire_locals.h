// What a behaviour gets when its module fires: the gathered inputs, the
// widget values, the current output and the element counter.
//
// Missing elements: a behaviour may ask for an element its input does not
// have (the input is not connected, or the index is at or beyond its size
// because the length comes from another input or from commonSize). Such an
// element reads as 0: a rest for melodic data, silence for levels. Outputs
// never grow beyond the block they were given: writes past it are dropped.
#pragma once

#include <array>
#include <cstdint>

#include "engine/bulk_store.h"

namespace tes {

struct FireLocals {
  int slot = -1;
  std::array<std::int16_t, 4> inBulk{-1, -1, -1, -1};  // -1: not connected or no bulk
  std::array<std::int16_t, 4> inSize{};                // 0 when not connected
  std::int16_t commonSize = 32767;
  std::array<std::int16_t, 10> w{};  // low 16 bits of the module's wvals
  std::int16_t outBulk = -1;         // current output; starts as output 0's bulk
  int counter = 0;                   // element counter of the current output
  bool sizesRecorded = false;        // set by behaviours that record sizes themselves

  // put_Out's view of the current output, renewed whenever outBulk or the
  // bulk's block changes.
  std::int16_t cachedBulk = -1;
  std::uint32_t cachedStamp = 0;
  std::uint8_t* cachedData = nullptr;
  int cachedRoom = 0;
};

using Behaviour = void (*)(FireLocals&);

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
// The output bulk of port k of the firing module, or -1.
int out_Bulk(const FireLocals& f, int port);
// Sets the size of an output bulk, never beyond its block.
void set_OutSize(int bulk, int size);

// True when input `port` is connected, the module has an output of the same
// number and the gathered input is valid; gives both bulk numbers.
bool PortPath(const FireLocals& f, int port, int* inBulk, int* outBulk);
// Copies the whole gathered input into the output (NewBulk, copy, size).
void CopyBulk(FireLocals& f, int inPort, int outPort);

// Finds the bulks feeding the module's inputs and their sizes, and with
// allocateOutputs (re)allocates every output: as large as the matching
// input (the last input for extra outputs), 256 elements when that input is
// empty or the module has none. 0 when the module may run; non-zero after
// an error box ("bad input port[%d] size ...", "illegal input port",
// "bad NewBulk alloc").
int GatherInputs(int slot, bool allocateOutputs, FireLocals& f);
// The smallest input size over the parallel paths (PortPath), 32767 when
// there is none.
std::int16_t common_Size(const FireLocals& f);

}  // namespace tes
