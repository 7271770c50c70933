// The sampling cadence of the special areas (the dealer's hand and the show-card
// areas). A probe's area is scanned about once a second while its last scan was
// taken up by a successful card-tracking step, in every frame while it was not, and
// at once when forced. For the dealer's hand a scan counts as a full scan only when
// something may have changed (no baseline, forced, a fixed-rate game, five seconds
// since the last full probe, or grown support), and only a full scan is acknowledged.
// All times are frame timestamps in milliseconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/active_region.h"
#include "common/fnv1a.h"
#include "config/norm_rect.h"
#include "pipeline/active_region_probe.h"
#include "pipeline/area_sample_summary.h"

namespace tallyrig::pipeline {

inline constexpr const char* kDealerHandRegionId = "dealer_hand";
inline constexpr int32_t kNoSupportDelta = INT32_MIN;

struct RegionSampleState {
  bool awaitingAck = false;
  int64_t lastAckMs = -1;
  int64_t lastSkipMs = -1;  // last dealer-hand scan that did not wait for an acknowledgement
  int32_t attempts = 0;
};

struct RegionSampleStatus {
  std::string regionId;
  std::string probeName;  // empty when the id is not registered
  config::NormRect rect;  // zero when the id is not registered
  bool sampled = false;
  bool fullScan = false;  // always true for a scan of any region but the dealer's hand
  std::string reason = "cadence_waiting";
  std::string decisionReason;
  int32_t support = 0;
  int32_t baselineSupport = -1;
  int32_t supportDelta = kNoSupportDelta;
  bool fastScanBypass = false;
  bool awaitingAck = false;
  int32_t attempts = 0;
  std::vector<ActiveRegion> regions;  // what the scan observed
};

struct ScanDecision {
  bool fullScan = true;
  std::string reason;
  int32_t support = 0;
  int32_t baselineSupport = -1;
  int32_t supportDelta = kNoSupportDelta;
  bool fastScanBypass = false;
};

// The dealer hand's full-scan rule.
struct ScanCadence {
  int32_t supportGrowthMargin = 100;
  int64_t fullProbeIntervalMs = 5000;
  int32_t baselineSupport = -1;
  int64_t baselineAtMs = -1;
  int64_t lastFullProbeAtMs = -1;

  ScanDecision decideFullScan(int64_t nowMs, int32_t support, bool fastScanBypass, bool fixedRateGame);
  // Keeps a new baseline only from a valid summary that counted at least one card.
  bool updateBaseline(int64_t atMs, bool valid, int32_t support, int32_t cardCount);
  void resetMarkers();
};

class RegionCadenceTracker {
 public:
  void reset();
  // Drops the probes and states of every id not in the list.
  void syncRegions(const std::vector<std::string>& ids);
  void registerRegion(const std::string& id, const std::string& name, const config::NormRect& rect);
  // The status of a probe that is not scanned in this frame.
  RegionSampleStatus regionStatus(const std::string& id) const;
  bool isDue(const std::string& id, bool force, int64_t nowMs) const;
  RegionSampleStatus recordSample(const std::string& id, int64_t nowMs, bool force, const std::string& forceReason,
                                  bool fixedRateGame, const std::vector<ActiveRegion>& regions);
  void acknowledge(const std::vector<std::string>& ids, int64_t nowMs);
  bool updateDealerHandBaseline(const AreaSampleSummary& summary);

  const ScanCadence& dealerHandCadence() const { return dealerHandCadence_; }
  const RegionSampleState* state(const std::string& id) const;

 private:
  void fillProbeFields(const std::string& id, RegionSampleStatus& status) const;

  StringMap<ActiveRegionProbe> probes_;
  StringMap<RegionSampleState> states_;
  ScanCadence dealerHandCadence_;
};

}  // namespace tallyrig::pipeline
