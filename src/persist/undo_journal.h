// The undo journal: a ring of 32 steps.
#pragma once

#include <string_view>

namespace tes {

void undo_Record(std::string_view name, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0);
int undo_Last();
void undo_SetOff(bool off);
int undo_Init();
void undo_Reset();
void undo_Free();
void undo_DeleteFiles();

}  // namespace tes
