// The sine, random and key tables shared by the generators, the operators
// and the plot worlds.
#pragma once

#include <array>
#include <cstdint>

namespace tes {

// Entry i = sin(i * 6.28318 / 256), single precision.
extern std::array<float, 256> sinTable;
// frand(0, 1) values; filled at start-up and refilled by every NoiseFill.
extern std::array<float, 256> randTable;

// Row r maps a pitch class 0..11 to the pitch class of the scale degree the
// row assigns to it. Rows follow the choices of "keyinton.asc".
constexpr int kKeyRows = 10;
inline constexpr std::array<std::array<std::int16_t, 12>, kKeyRows> keyTable{{
    {0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11},
    {0, 0, 2, 3, 3, 5, 5, 7, 7, 9, 9, 11},
    {0, 0, 2, 3, 3, 5, 5, 7, 8, 8, 10, 10},
    {0, 0, 2, 3, 3, 5, 5, 7, 7, 9, 10, 10},
    {0, 1, 1, 3, 3, 5, 5, 6, 6, 8, 8, 10},
    {0, 0, 2, 2, 4, 6, 6, 7, 7, 9, 9, 11},
    {0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 10},
    {0, 1, 1, 3, 3, 5, 5, 7, 7, 8, 8, 10},
    {0, 0, 1, 1, 2, 2, 8, 8, 9, 9, 10, 10},
    {0, 1, 3, 5, 5, 6, 6, 6, 7, 7, 9, 11},
}};

// Builds sinTable and fills randTable from the generator. Called once at
// start-up, before any network fires.
void build_Tables();

}  // namespace tes
