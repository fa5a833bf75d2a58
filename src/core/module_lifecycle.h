// Creating, destroying and duplicating modules: the only way modules
// appear and disappear.
#pragma once

#include <cstdint>

namespace tes {

// Set during a create_Module call; the module window ignores its own moves
// meanwhile.
extern bool creating;
// The slot made by the latest duplicate_Module; -1 at start.
extern std::int16_t lastDuplicate;

// Creates a module of `type` (0..92) with its window bottom near y + 85 and
// returns its slot, or -1 (playback running, store full, no bulk space).
// `loading` 1 (network or group reader) keeps the window where asked even
// below the bottom of the main window. Records nothing in the journal.
int create_Module(int x, int y, int type, int loading);
// Removes the module and every connection to and from it (inputs through
// disconnect_Port). Does nothing while playback runs or for a free slot.
void destroy_Module(int slot);
// A second module of the same type and values next to `slot`; the new
// slot, or -1.
int duplicate_Module(int slot);

// Forgets lastDuplicate and the counters (after every module is gone).
void reset_ModuleLifecycle();

}  // namespace tes
