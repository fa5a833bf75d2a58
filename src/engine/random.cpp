/*
 * Steps one file-wide 32-bit state by multiply-and-add. The seeding functions and set_RandomState
 * overwrite that state, and each frand call uses up one draw, so the order of calls decides the
 * values.
 */
#include "engine/random.h"

#include "platform/system.h"

namespace tes {

namespace {
// The C runtime's generators start as if seeded with 1; so does ours.
std::uint32_t state = 1;
}  // namespace

void seed_Random(std::uint16_t seed) { state = seed; }

int next_Random() {
  // Unsigned arithmetic wraps modulo 2^32. From state 1 the new state is 22695478, so the draw is
  // 346.
  state = state * kRandomMultiplier + 1u;
  return static_cast<int>((state >> 16) & 0x7FFFu);
}

float frand(float lo, float hi) {
  const int r = next_Random();
  const float q = static_cast<float>(r / 32767.0);
  return static_cast<float>(static_cast<double>(lo) +
                            (static_cast<double>(hi) - static_cast<double>(lo)) * static_cast<double>(q));
}

std::uint16_t module_Seed(int s) {
  // Made unsigned before multiplying, so a large or negative s wraps: 7 gives 71234, kept as 5698.
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(s) * 10000u + 1234u);
}

std::uint16_t time_Seed(std::int64_t seconds) {
  return static_cast<std::uint16_t>(static_cast<std::uint64_t>(seconds) + 20466u);
}

void seed_FromModule(int s) { seed_Random(module_Seed(s)); }

void seed_FromTime() { seed_Random(time_Seed(plat::time_Seconds())); }

std::uint32_t random_State() { return state; }

void set_RandomState(std::uint32_t s) { state = s; }

}  // namespace tes
