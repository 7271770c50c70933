#include "config/norm_rect.h"

#include <cmath>

namespace tallyrig::config {

bool isValidNormRect(const NormRect& rect) {
  if (std::isnan(rect.x) || std::isnan(rect.y) || std::isnan(rect.w) || std::isnan(rect.h)) return false;
  constexpr double kFarEdgeLimit = 1.000001;
  return rect.x >= 0.0 && rect.y >= 0.0 && rect.w > 0.0 && rect.h > 0.0 &&
         rect.x + rect.w <= kFarEdgeLimit && rect.y + rect.h <= kFarEdgeLimit;
}

}  // namespace tallyrig::config
