/*
 * Defines the shell's shared handles, names and sizes; handles start at 0, which the message code
 * treats as no window.
 */
#include "base/shell_state.h"

namespace tes {

plat::Hwnd hWndMain = 0;
plat::Hwnd hWndPalette = 0;
plat::Hwnd hWndDog = 0;
std::array<char, 256> netFname{};
std::array<char, 256> netName{};
std::array<char, 256> homeDir{};
std::array<char, 128> browserPath{};
std::int16_t clientW = 450;
std::int16_t clientH = 300;
std::int16_t paletteW = 120;

}  // namespace tes
