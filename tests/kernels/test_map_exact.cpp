// The element loop behaviours share: every length goes through its wide
// blocks, its short blocks and its tail; each must write exactly the first
// n elements, in place of the plain loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/fire_locals.h"

using namespace tes;

namespace {

constexpr int kGuard = 64;  // bytes after the n written ones that must stay

TEST(MapExact, EveryLengthWritesExactlyItsElements) {
  const auto op = [](std::uint8_t x) { return static_cast<std::uint8_t>(x * 7 + 3); };
  for (const int n : {-5, 0, 1, 31, 32, 33, 63, 127, 128, 129, 159, 160, 161, 255, 256, 257, 288, 300, 383, 1000}) {
    const int length = n > 0 ? n : 0;
    std::vector<std::uint8_t> in(static_cast<std::size_t>(length + kGuard));
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i * 31 + 5);
    std::vector<std::uint8_t> out(in.size(), 0xA5);
    map_Exact(out.data(), in.data(), n, op);
    std::vector<std::uint8_t> expected(in.size(), 0xA5);
    for (int i = 0; i < length; ++i) expected[i] = op(in[i]);
    EXPECT_EQ(out, expected) << "n " << n;
  }
}

}  // namespace
