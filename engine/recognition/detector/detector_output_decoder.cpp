/*
 * Turns the raw score and box rows of the model into a short list of card boxes, best score first.
 * It picks the best class for each cell, converts and clamps the box, drops low scores, then
 * suppresses overlaps greedily and cuts the list to the limit. The optional trace is written
 * alongside these steps and does not influence the result.
 */
#include "recognition/detector/detector_output_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "common/box_overlap.h"
#include "recognition/detector/card_labels.h"

namespace tallyrig::detector {
namespace {

constexpr int32_t kOutputRows = 4 + kCardClassCount;
// Values above this are taken as input pixels, at or below as canvas fractions.
constexpr float kPixelValueThreshold = 1.5f;

// Drops non-positive dimensions and then a leading batch of 1, so [1, 32, 2100] becomes [32,
// 2100]. The size check keeps a plain two-dimensional shape that starts with 1 intact.
std::vector<int32_t> normaliseShape(const std::vector<int32_t>& shape) {
  std::vector<int32_t> kept;
  for (int32_t dim : shape) {
    if (dim > 0) kept.push_back(dim);
  }
  if (kept.size() >= 3 && kept.front() == 1) kept.erase(kept.begin());
  return kept;
}

// With an input size of 640, 320 becomes 0.5, while 1.2 counts as a fraction and is left for
// clampBox to limit.
float toFraction(float value, int32_t inputSize) {
  return value > kPixelValueThreshold ? value / static_cast<float>(std::max(inputSize, 1)) : value;
}

struct BestClass {
  int32_t classId = -1;  // -1: no positive score
  float score = 0.0f;
};

// The best class of every cell, row by row: the scores lie in 28 rows of `count` values
// (12,800 on the full frame), and reading a cell's 28 across the rows strides through memory.
// Strictly greater keeps the lowest class of equal scores.
std::vector<BestClass> bestClasses(const float* data, size_t count) {
  std::vector<float> bestScore(count, 0.0f);
  std::vector<int32_t> bestClass(count, -1);
  for (int32_t c = 0; c < kCardClassCount; ++c) {
    const float* row = data + static_cast<size_t>(4 + c) * count;
    for (size_t i = 0; i < count; ++i) {
      // Evaluated once before either array changes, since both updates depend on the old best
      // score. A NaN score compares false and is never chosen.
      const bool better = row[i] > bestScore[i];
      bestScore[i] = better ? row[i] : bestScore[i];
      bestClass[i] = better ? c : bestClass[i];
    }
  }
  std::vector<BestClass> best(count);
  for (size_t i = 0; i < count; ++i) best[i] = {bestClass[i], bestScore[i]};
  return best;
}

// Clamps a centre-size box through its corners to [0, 1]; false when it is not a box.
bool clampBox(float& cx, float& cy, float& w, float& h) {
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(w) || !std::isfinite(h)) return false;
  if (w <= 0.0f || h <= 0.0f) return false;
  // Clamping the corners rather than the centre keeps the visible part: cx 0.95 with w 0.2 spans
  // 0.85 to 1.05, is cut at 1, and becomes cx 0.925 with w 0.15.
  const float x1 = std::clamp(cx - w / 2.0f, 0.0f, 1.0f);
  const float x2 = std::clamp(cx + w / 2.0f, 0.0f, 1.0f);
  const float y1 = std::clamp(cy - h / 2.0f, 0.0f, 1.0f);
  const float y2 = std::clamp(cy + h / 2.0f, 0.0f, 1.0f);
  cx = (x1 + x2) / 2.0f;
  cy = (y1 + y2) / 2.0f;
  w = std::max(0.0f, x2 - x1);
  h = std::max(0.0f, y2 - y1);
  return true;
}

double overlapOf(const RawDetection& a, const RawDetection& b) {
  return intersectionOverUnion(edgesOfCentred(a.cx, a.cy, a.w, a.h), edgesOfCentred(b.cx, b.cy, b.w, b.h));
}

DetectorCandidate candidateOf(const RawDetection& d) { return {d.classId, d.score, d.cx, d.cy, d.w, d.h}; }

}  // namespace

std::vector<RawDetection> decodeDetections(const float* data, const std::vector<int32_t>& shape,
                                           const ModelSpec& spec, const DetectorParams& params,
                                           DetectorTrace* trace) {
  if (trace != nullptr) {
    *trace = DetectorTrace{};
    trace->confThreshold = params.confThreshold;
    trace->nmsIouThreshold = params.nmsIouThreshold;
    trace->maxDetections = params.maxDetections;
  }
  const std::vector<int32_t> dims = normaliseShape(shape);
  if (data == nullptr || dims.size() != 2 || dims[0] != kOutputRows || dims[1] < 1) return {};
  const size_t count = static_cast<size_t>(dims[1]);

  const std::vector<BestClass> bestOfCells = bestClasses(data, count);
  std::vector<RawDetection> found;
  for (size_t i = 0; i < count; ++i) {
    const BestClass& best = bestOfCells[i];
    if (best.classId < 0) continue;
    // Values are stored row by row, so with 12,800 cells the cx of cell 2 is at 2 and its cy at
    // 12,802.
    const float rawCx = data[i];
    const float rawCy = data[count + i];
    const float rawW = data[2 * count + i];
    const float rawH = data[3 * count + i];
    float cx = toFraction(rawCx, spec.inputWidth);
    float cy = toFraction(rawCy, spec.inputHeight);
    float w = toFraction(rawW, spec.inputWidth);
    float h = toFraction(rawH, spec.inputHeight);
    const bool validBox = clampBox(cx, cy, w, h);
    if (trace != nullptr) {
      // A rejected box is traced with the model's raw numbers, before any scaling.
      trace->candidates.push_back(validBox ? DetectorCandidate{best.classId, best.score, cx, cy, w, h}
                                           : DetectorCandidate{best.classId, best.score, rawCx, rawCy, rawW, rawH});
    }
    // A score equal to the threshold passes.
    if (!validBox || best.score < params.confThreshold) continue;
    found.push_back({cx, cy, w, h, best.score, best.classId});
    if (trace != nullptr) trace->aboveThreshold.push_back(candidateOf(found.back()));
  }

  // Suppression relies on this order, as a box can only be removed by one placed before it. Being
  // stable, the sort leaves equal scores in cell order.
  std::stable_sort(found.begin(), found.end(),
                   [](const RawDetection& a, const RawDetection& b) { return a.score > b.score; });
  std::vector<RawDetection> kept;
  for (const RawDetection& detection : found) {
    // Compares with kept boxes only. If B overlaps both A and C but A and C are apart, scores 0.9
    // (A), 0.8 (B) and 0.7 (C) drop B and keep A and C.
    const bool overlaps = std::any_of(kept.begin(), kept.end(), [&](const RawDetection& k) {
      return overlapOf(detection, k) > params.nmsIouThreshold;
    });
    if (overlaps) {
      if (trace != nullptr) trace->suppressed.push_back(candidateOf(detection));
    } else {
      kept.push_back(detection);
      if (trace != nullptr) trace->kept.push_back(candidateOf(detection));
    }
  }
  // A negative limit becomes 0, which returns nothing; cast directly it would turn into a huge
  // size.
  const size_t limit = static_cast<size_t>(std::max(params.maxDetections, 0));
  if (kept.size() > limit) kept.resize(limit);
  // Cut to the same limit so that the trace matches the returned list; boxes dropped here are not
  // added to suppressed.
  if (trace != nullptr && trace->kept.size() > limit) trace->kept.resize(limit);
  return kept;
}

}  // namespace tallyrig::detector
