// Where one output pixel reads along one axis when a picture is shrunk by bilinear sampling:
// its centre mapped back into the source, p = (pos + 0.5) x inverseScale - 0.5 in single
// precision, clamped to 0 .. size - 1, blending source pixels floor(p) and floor(p) + 1 (the
// last pixel at the edge) by the fraction of p. Shrinking by nearest sampling would drop whole
// rows and columns, and with them the one-pixel strokes that tell a small 8 from a 9 or a 6.
#pragma once

#include <algorithm>
#include <cstdint>

namespace tallyrig {

// `first` and `second` are source indexes; the value is first + (second - first) x weight.
// Nearest sampling reads `first` alone (second == first, weight 0).
struct AxisSample {
  int32_t first = 0;
  int32_t second = 0;
  float weight = 0.0f;
};

// `outputPos` counts from the first output pixel of the shrunk picture; sourceSize > 0.
inline AxisSample bilinearAxisSample(int32_t outputPos, float inverseScale, int32_t sourceSize) {
  const float centre = (static_cast<float>(outputPos) + 0.5f) * inverseScale - 0.5f;
  const float limited = std::clamp(centre, 0.0f, static_cast<float>(sourceSize - 1));
  AxisSample sample;
  sample.first = static_cast<int32_t>(limited);
  sample.second = std::min(sample.first + 1, sourceSize - 1);
  sample.weight = limited - static_cast<float>(sample.first);
  return sample;
}

}  // namespace tallyrig
