// What the turn-prompt capsule probe reports: the capsule-shaped buttons it found in
// one frame and the rectangle it searched. Plain records, free of image types, so
// that the detector and the frame pipeline can hold them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/pixel_rect.h"

namespace tallyrig::pipeline {

struct CapsuleCandidate {
  int32_t x = 0;  // frame pixels once the probe returns; searched-rectangle pixels inside it
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
  int32_t area = 0;  // colour: foreground pixels at full resolution; edge: the outline's area, truncated
  double aspect = 0.0;
  double fill = 0.0;       // colour: foreground share of the box; edge: area over box area
  double thickness = 0.0;  // colour: largest inner distance over the shorter side; edge: 0
  std::string kind;        // "color" or "edge"
  double score = 0.0;      // 0.6 x fill + 0.4 x thickness
};

struct CapsuleProbeResult {
  bool present = false;
  std::string reason;  // "disabled", "degenerate", "no_candidate" or "present"
  std::string source;  // "roi", "roi_fallback", or empty when disabled
  bool roiTight = false;
  PixelRect roi;  // the searched rectangle, margin included
  std::vector<CapsuleCandidate> candidates;
};

}  // namespace tallyrig::pipeline
