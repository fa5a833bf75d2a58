// Program-wide state of the application shell.
#pragma once

#include <array>
#include <cstdint>

#include "platform/types.h"

namespace tes {

extern plat::Hwnd hWndMain;
extern plat::Hwnd hWndPalette;
extern plat::Hwnd hWndDog;
extern std::array<char, 256> netFname;
extern std::array<char, 256> netName;
extern std::array<char, 256> homeDir;
extern std::array<char, 128> browserPath;
extern std::int16_t clientW;   // 450 before the first size message
extern std::int16_t clientH;   // 300 before the first size message
extern std::int16_t paletteW;  // 120

}  // namespace tes
