/*
 * Reads the inference settings leniently, then forces them into range, so an odd number is
 * adjusted and never fails the document.
 */
#include "config/inference_settings.h"

#include <algorithm>

#include "config/member_readers.h"

namespace tallyrig::config {

void parseInferenceSettings(const nlohmann::json& root, InferenceSettings& settings) {
  auto it = root.find("inference");
  if (it == root.end() || !it->is_object()) return;
  const nlohmann::json& inference = *it;
  readIntMember(inference, "numThreads", settings.numThreads);
  readDoubleMember(inference, "inputReuseEps", settings.inputReuseEps);
  readIntMember(inference, "inputReuseMaxMs", settings.inputReuseMaxMs);
  // Out-of-range counts move to the nearer bound: -4 threads become 0 and 1000 become 256.
  settings.numThreads = std::clamp(settings.numThreads, 0, 256);
  settings.inputReuseEps = std::clamp(settings.inputReuseEps, 0.0, 1.0);
  settings.inputReuseMaxMs = std::clamp(settings.inputReuseMaxMs, 0, 60000);
}

}  // namespace tallyrig::config
