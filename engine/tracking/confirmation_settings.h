// Confirmation parameters the card-tracking script sees under "runtime_config":
// the vote count a play needs and, when the pipeline measured them, the inference
// time statistics of the current window.
#pragma once

#include <cstdint>
#include <string>

namespace tallyrig::tracking {

struct ConfirmationSettings {
  int32_t minConfirmVotes = 0;
  std::string reason;
  bool hasWindowStats = false;
  // Meaningful only while hasWindowStats is set.
  int64_t windowStart = 0;
  double avg320Ms = 0.0;
  double avg640Ms = 0.0;
  double sumAvgMs = 0.0;
  int32_t count320 = 0;
  int32_t count640 = 0;
};

}  // namespace tallyrig::tracking
