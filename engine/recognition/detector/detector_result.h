// What one detection request answers, and the optional trace of its decoding stages.
#pragma once

#include <cstdint>
#include <vector>

#include "recognition/detector/letterbox.h"
#include "recognition/detector/model_route.h"

namespace tallyrig::detector {

// Centre and size as fractions of the model input canvas.
struct RawDetection {
  float cx = 0.0f;
  float cy = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
  float score = 0.0f;
  int32_t classId = 0;
};

// One trace entry; class and score come first, unlike RawDetection.
struct DetectorCandidate {
  int32_t classId = 0;
  float score = 0.0f;
  float cx = 0.0f;
  float cy = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
};

struct DetectorResult {
  std::vector<RawDetection> detections;
  Letterbox letterbox;
  ModelRouteKind routeKind = ModelRouteKind::LegacyFull;  // the route whose model ran
  int64_t inferenceMs = 0;  // left 0 here; the pipeline stores the detection stage's time
  double inputDiff = 0.0;   // the session's last input difference, 0..1
  bool outputReused = false;
};

struct DetectorTrace {
  std::vector<DetectorCandidate> candidates;  // every position that has a class
  std::vector<DetectorCandidate> aboveThreshold;
  std::vector<DetectorCandidate> kept;
  std::vector<DetectorCandidate> suppressed;
  float confThreshold = 0.0f;
  float nmsIouThreshold = 0.0f;
  int32_t maxDetections = 0;
};

}  // namespace tallyrig::detector
