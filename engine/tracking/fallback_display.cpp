/*
 * Builds a display straight from the frame's detections, without the script: each label becomes
 * one display text, repeats included, so two equal cards give two entries.
 */
#include "tracking/fallback_display.h"

#include "recognition/detector/card_labels.h"

namespace tallyrig::tracking {

DisplayModel makeFallbackDisplay(const BusinessFrameRequest& request) {
  DisplayModel display;
  std::vector<std::string> labels;
  labels.reserve(request.detections.size());
  for (const auto& detection : request.detections) {
    labels.emplace_back(detector::cardDisplayText(detection.label.c_str()));
  }
  display.available_card_labels_override = std::move(labels);
  return display;
}

}  // namespace tallyrig::tracking
