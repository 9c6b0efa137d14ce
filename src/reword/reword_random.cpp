#include "reword/reword_random.h"

#include <cmath>
#include <random>

namespace zarvi::reword {

namespace {

std::mt19937& thread_generator() {
  thread_local std::mt19937 generator = [] {
    std::random_device os_source;
    std::seed_seq seed{os_source(), os_source(), os_source(), os_source(), os_source(), os_source()};
    return std::mt19937(seed);
  }();
  return generator;
}

}  // namespace

UniformDraw thread_uniform_draw() {
  std::mt19937* generator = &thread_generator();
  return [generator](float bound) {
    // 24 random bits are every float in [0, 1) with equal spacing.
    const float unit = static_cast<float>((*generator)() >> 8) * 0x1.0p-24f;
    const float drawn = unit * bound;
    // The product can round up to the bound itself.
    return drawn < bound ? drawn : std::nextafter(bound, 0.0f);
  };
}

}  // namespace zarvi::reword
