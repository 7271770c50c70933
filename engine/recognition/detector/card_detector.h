// The card detector: one model session per model route. Given a frame (the whole frame
// or a packed canvas) and a route, it letterboxes the picture into that route's model,
// runs it (or reuses the last output) and decodes the cards found.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/frame_input.h"
#include "recognition/detector/detector_params.h"
#include "recognition/detector/detector_result.h"
#include "recognition/detector/model_route.h"

namespace tallyrig::detector {

class CardDetector {
 public:
  CardDetector();
  ~CardDetector();
  CardDetector(CardDetector&&) noexcept;
  CardDetector& operator=(CardDetector&&) noexcept;
  CardDetector(const CardDetector&) = delete;
  CardDetector& operator=(const CardDetector&) = delete;

  // A new detector with default parameters, no routes, not loaded.
  static std::unique_ptr<CardDetector> create();

  // Drops every session and spec; the detector is no longer loaded.
  void clear();

  // Validates the list (all three production routes or none; identifiers; input sizes)
  // and loads each route in order. On failure `error` (may be null) names the route and
  // the reason; routes loaded before it stay.
  bool loadRoutes(const std::vector<ModelRoute>& routes, const DetectorParams& params, std::string* error);

  // Never fails: without a usable model the result has no detections, and routeKind
  // legacy_full when no model ran. `trace` may be null.
  DetectorResult detect(const FrameInput& frame, ModelRouteKind routeKind, DetectorTrace* trace);

  // Stores the reuse settings and hands them to every session.
  void setInputReuse(float eps, int32_t maxMs);

  DetectorParams params() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tallyrig::detector
