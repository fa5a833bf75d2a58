#include "engine/tables.h"

#include <cmath>

#include "engine/random.h"

namespace tes {

std::array<float, 256> sinTable{};
std::array<float, 256> randTable{};

void build_Tables() {
  // The constant is a float; the argument is formed and the sine taken in
  // double precision, and only the result is rounded to float.
  constexpr float twoPi = 6.28318f;
  for (int i = 0; i < 256; ++i) {
    sinTable[i] = static_cast<float>(std::sin(i * static_cast<double>(twoPi) / 256.0));
  }
  for (float& r : randTable) r = frand(0.0f, 1.0f);
}

}  // namespace tes
