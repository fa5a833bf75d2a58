// The program's one random generator: a 32-bit linear congruential
// generator whose draws are 15-bit numbers, and frand on top of it. Module
// behaviours, widget randomisation, workspace colours and the plot worlds
// all draw from it, so a seed fixes everything drawn after it.
#pragma once

#include <cstdint>

namespace tes {

constexpr std::uint32_t kRandomMultiplier = 22695477u;
constexpr int kRandomMax = 32767;

// State = seed, high half 0.
void seed_Random(std::uint16_t seed);
// state = state * 22695477 + 1 (mod 2^32); returns bits 16..30: 0..32767.
int next_Random();
// lo + (hi - lo) * (draw / 32767), each step rounded to single precision
// where the value is kept; both bounds are reachable.
float frand(float lo, float hi);

// The seed a module's Seed control s stands for: (s * 10000 + 1234) mod 65536.
std::uint16_t module_Seed(int s);
// A seed from the clock: (seconds + 20466) mod 65536.
std::uint16_t time_Seed(std::int64_t seconds);
void seed_FromModule(int s);
void seed_FromTime();  // with the current time in seconds

// For tests and for code that must not disturb the sequence.
std::uint32_t random_State();
void set_RandomState(std::uint32_t state);

}  // namespace tes
