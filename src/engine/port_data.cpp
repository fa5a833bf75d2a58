// Input gathering, output allocation and the element access of behaviours.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "core/catalogue.h"
#include "core/module_store.h"
#include "engine/behaviour_dispatch.h"
#include "engine/bulk_store.h"
#include "engine/fire_locals.h"

namespace tes {

namespace {

bool valid_Bulk(int bulk) { return bulk >= 0 && bulk < kBulks; }

// The bulk of a source's output port, or -1 when the word names no usable
// output: a free slot, a port number beyond 3 or an output without a block.
int source_Bulk(std::int16_t word) {
  const ModuleRecord& src = module(link_Slot(word));
  const int port = link_Port(word);
  if (src.t == -1 || port >= kMaxPorts || port >= src.opNum) return -1;
  const int bulk = src.bp[port];
  if (!valid_Bulk(bulk) || bulkData[bulk] == nullptr) return -1;
  return bulk;
}

void report_BadSize(int port, int slot, int size) {
  // The name shown is the module's type name.
  const std::string_view name = module(slot).t >= kTypeCount ? std::string_view("user module") : type_Name(module(slot).t);
  char text[160];
  std::snprintf(text, sizeof text, "bad input port[%d] size\n module %d (%.*s)\n size %d", port, slot,
                static_cast<int>(name.size()), name.data(), size);
  showError(text);
}

}  // namespace

void refresh_OutView(FireLocals& f) {
  f.cachedBulk = f.outBulk;
  f.cachedStamp = bulkStamp;
  if (valid_Bulk(f.outBulk) && bulkData[f.outBulk] != nullptr) {
    f.cachedData = bulkData[f.outBulk];
    f.cachedRoom = bulk_Capacity(f.outBulk);
  } else {
    f.cachedData = nullptr;
    f.cachedRoom = 0;
  }
}

std::span<std::uint8_t> out_Rest(FireLocals& f) {
  if (f.outBulk != f.cachedBulk || f.cachedStamp != bulkStamp ||
      (valid_Bulk(f.outBulk) && bulkData[f.outBulk] != f.cachedData)) {
    refresh_OutView(f);
  }
  if (f.counter < 0) f.counter = 0;
  if (f.cachedData == nullptr || f.counter >= f.cachedRoom) return {};
  return {f.cachedData + f.counter, static_cast<std::size_t>(f.cachedRoom - f.counter)};
}

void CopyBulk(FireLocals& f, int inPort, int outPort) {
  const int out = out_Bulk(f, outPort);
  if (out < 0 || inPort < 0 || inPort >= kMaxPorts) return;
  const int in = f.inBulk[inPort];
  const int n = valid_Bulk(in) && bulkData[in] != nullptr ? std::max<int>(f.inSize[inPort], 0) : 0;
  if (in == out) {  // already in place
    set_OutSize(out, n);
    return;
  }
  if (NewBulk(out, n) != 0) return;
  if (n > 0) std::memcpy(bulkData[out], bulkData[in], static_cast<std::size_t>(n));
  set_OutSize(out, n);
}

int GatherInputs(int slot, bool allocateOutputs, FireLocals& f) {
  f.slot = slot;
  f.inBulk.fill(-1);
  f.inSize.fill(0);
  if (slot < 0 || slot >= kSlots || moduleStore == nullptr) return 1;
  const ModuleRecord& m = module(slot);
  const int inputs = std::clamp<int>(m.ipNum, 0, kMaxPorts);
  const int outputs = std::clamp<int>(m.opNum, 0, kMaxPorts);

  int result = 0;
  bool anyInput = false;
  for (int j = 0; j < inputs; ++j) {
    const std::int16_t word = m.ipP[j];
    if (link_Port(word) == 255) continue;
    const int bulk = source_Bulk(word);
    f.inBulk[j] = static_cast<std::int16_t>(bulk);
    if (bulk < 0) continue;
    anyInput = true;
    const int size = bulkSize != nullptr ? bulkSize[bulk] : 0;
    if (size >= kInvalidBulkSize) {
      report_BadSize(j, slot, size);
      result = 1;
      continue;
    }
    // A size the block cannot back (or a negative one) is read as far as the
    // block goes, never further.
    f.inSize[j] = static_cast<std::int16_t>(std::clamp(size, 0, bulk_Capacity(bulk)));
  }
  if (result != 0) return result;

  const bool wholeWriter = writes_WholeOutputs(m.t);
  for (int k = 0; k < outputs; ++k) {
    const int bulk = m.bp[k];
    if (!valid_Bulk(bulk)) {
      showError("illegal input port");
      return 1;
    }
    if (!allocateOutputs) continue;
    int n = inputs > 0 ? f.inSize[std::min(k, inputs - 1)] : 0;
    if (n < 1) n = 256;
    if (reuse_OwnBlock(bulk, n, !wholeWriter)) continue;
    if ((wholeWriter ? ReserveBulk(bulk, n) : NewBulk(bulk, n)) != 0) return 1;
  }

  // An input read from one of the module's own outputs (a module wired to
  // itself) lost its data to the allocation: it counts as empty.
  if (allocateOutputs && anyInput) {
    for (int j = 0; j < inputs; ++j) {
      if (f.inBulk[j] < 0) continue;
      for (int k = 0; k < outputs; ++k) {
        if (f.inBulk[j] == m.bp[k]) {
          f.inBulk[j] = -1;
          f.inSize[j] = 0;
        }
      }
    }
  }
  return 0;
}

// The ports for which PortPath holds, read from the record once.
std::int16_t common_Size(const FireLocals& f) {
  std::int16_t size = kInvalidBulkSize;
  if (f.slot < 0 || f.slot >= kSlots) return size;
  const ModuleRecord& m = module(f.slot);
  const int ports = std::min({static_cast<int>(m.ipNum), static_cast<int>(m.opNum), kMaxPorts});
  for (int j = 0; j < ports; ++j) {
    if (m.ipP[j] == kNoLink || !valid_Bulk(m.bp[j]) || !valid_Bulk(f.inBulk[j])) continue;
    size = std::min(size, f.inSize[j]);
  }
  return size;
}

}  // namespace tes
