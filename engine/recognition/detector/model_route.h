// The detector's model routes: which model a detection request runs, and the route
// entries handed to CardDetector::loadRoutes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "recognition/detector/model_spec.h"

namespace tallyrig::detector {

// 0..2 are the production routes; legacy_full is only a fallback slot, and the kind a
// detection result reports when no model ran.
enum class ModelRouteKind : int32_t {
  Packed320 = 0,
  Packed640 = 1,
  FullFallback = 2,
  LegacyFull = 3,
};

// "packed_320", "packed_640", "full_fallback", "legacy_full"; null for any other value.
const char* modelRouteName(ModelRouteKind kind);

struct ModelRoute {
  ModelRouteKind kind = ModelRouteKind::LegacyFull;
  ModelSpec spec;
  const void* modelBytes = nullptr;  // borrowed; wins over modelPath when set with a size
  size_t modelSize = 0;
  std::string modelPath;
};

}  // namespace tallyrig::detector
