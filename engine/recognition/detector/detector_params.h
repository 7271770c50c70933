// Settings of the card detector: decoding thresholds, worker threads and input reuse.
#pragma once

#include <cstdint>

namespace tallyrig::detector {

struct DetectorParams {
  float confThreshold = 0.5f;
  float nmsIouThreshold = 0.1f;
  int32_t maxDetections = 100;
  int32_t numThreads = 0;  // 0: the smaller of the hardware thread count and 8
  float inputReuseEps = 0.005f;
  int32_t inputReuseMaxMs = 500;
};

}  // namespace tallyrig::detector
