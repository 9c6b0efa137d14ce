// The sampler's source of randomness: a uniform 32-bit float in [0, bound). Generation takes one
// for a whole call; tests hand in their own to steer the choices.
#pragma once

#include <functional>

namespace zarvi::reword {

using UniformDraw = std::function<float(float bound)>;

// Draws from the calling thread's own generator, seeded once per thread from the operating
// system's random source. The returned function must stay on the thread that made it.
[[nodiscard]] UniformDraw thread_uniform_draw();

}  // namespace zarvi::reword
