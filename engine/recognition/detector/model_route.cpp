/*
 * Maps each route kind to its fixed name; a number cast to the enum without a matching case
 * reaches the null return.
 */
#include "recognition/detector/model_route.h"

namespace tallyrig::detector {

const char* modelRouteName(ModelRouteKind kind) {
  switch (kind) {
    case ModelRouteKind::Packed320: return "packed_320";
    case ModelRouteKind::Packed640: return "packed_640";
    case ModelRouteKind::FullFallback: return "full_fallback";
    case ModelRouteKind::LegacyFull: return "legacy_full";
  }
  return nullptr;
}

}  // namespace tallyrig::detector
