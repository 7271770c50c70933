#include "recognition/postprocess/postprocess_duplicates.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tallyrig::postprocess {
namespace {

// A NaN would break the ordering the sort relies on.
float sortKey(const CardDetection& d) {
  return std::isnan(d.confidence) ? -std::numeric_limits<float>::infinity() : d.confidence;
}

float intersection(const CardDetection& a, const CardDetection& b) {
  const float width = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
  const float height = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
  return std::max(0.0f, width) * std::max(0.0f, height);
}

bool isDuplicateOf(const CardDetection& candidate, const CardDetection& kept, float iouThreshold,
                   float containmentThreshold) {
  const float shared = intersection(candidate, kept);
  const float ownArea = candidate.w * candidate.h;
  const float unionArea = kept.w * kept.h + ownArea - shared;
  if (unionArea > 0.0f && shared / unionArea >= iouThreshold) return true;
  return ownArea > 0.0f && shared / ownArea >= containmentThreshold;
}

}  // namespace

std::vector<CardDetection> suppressDuplicateDetections(const std::vector<CardDetection>& detections,
                                                       float iouThreshold,
                                                       float containmentThreshold) {
  std::vector<const CardDetection*> order;
  order.reserve(detections.size());
  for (const CardDetection& d : detections) order.push_back(&d);
  std::stable_sort(order.begin(), order.end(), [](const CardDetection* a, const CardDetection* b) {
    return sortKey(*a) > sortKey(*b);
  });

  std::vector<CardDetection> kept;
  for (const CardDetection* candidate : order) {
    const bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const CardDetection& k) {
      return isDuplicateOf(*candidate, k, iouThreshold, containmentThreshold);
    });
    if (!duplicate) kept.push_back(*candidate);
  }
  return kept;
}

}  // namespace tallyrig::postprocess
