// The "inference" section both configuration documents carry: worker threads and
// the card detector's input-reuse tolerance and age limit.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

namespace tallyrig::config {

struct InferenceSettings {
  int32_t numThreads = 0;         // 0..256
  double inputReuseEps = 0.005;   // 0..1
  int32_t inputReuseMaxMs = 500;  // 0..60000
};

// Reads root."inference" into settings; without an "inference" object nothing
// changes, otherwise all three values are clamped whether read or not.
void parseInferenceSettings(const nlohmann::json& root, InferenceSettings& settings);

}  // namespace tallyrig::config
