/*
 * Keeps, per region id, when an area may be scanned again and what became of its last scan. A
 * region is registered first; the caller then asks isDue, scans, and hands the observed regions to
 * recordSample, which normally leaves the region waiting until acknowledge clears it. The dealer's
 * hand also passes through a ScanCadence, which compares the scan's support with a baseline that
 * updateDealerHandBaseline sets from accepted summaries. Probes and states live in two maps under
 * the same ids.
 */
#include "pipeline/region_cadence_tracker.h"

#include <algorithm>
#include <set>

namespace tallyrig::pipeline {
namespace {

constexpr int64_t kSampleIntervalMs = 1000;

// An empty id counts as blank too, because all_of holds for an empty range; 9 to 13 are the
// control characters from tab to carriage return.
bool isBlankId(const std::string& id) {
  return std::all_of(id.begin(), id.end(), [](char c) { return c == ' ' || (c >= 9 && c <= 13); });
}

int32_t sumSamplePoints(const std::vector<ActiveRegion>& regions) {
  // Wraps like the int32 sum it is; the counts of one area never come near that.
  uint32_t sum = 0;
  for (const ActiveRegion& region : regions) sum += static_cast<uint32_t>(region.samplePointCount);
  return static_cast<int32_t>(sum);
}

}  // namespace

// The first matching case wins, and only the last one clears fullScan, which starts out true. The
// periodic probe alone moves lastFullProbeAtMs, so a forced scan does not postpone it.
ScanDecision ScanCadence::decideFullScan(int64_t nowMs, int32_t support, bool fastScanBypass, bool fixedRateGame) {
  ScanDecision decision;
  decision.support = std::max(support, 0);
  decision.baselineSupport = baselineSupport >= 0 ? baselineSupport : -1;
  decision.supportDelta = baselineSupport >= 0 ? decision.support - baselineSupport : kNoSupportDelta;
  decision.fastScanBypass = fastScanBypass;

  // Until a periodic probe has run, the interval counts from the baseline: one taken at 10000
  // makes the probe due at 15000. After that it counts from the last probe, even if the baseline
  // is renewed in between.
  const int64_t probeStart = lastFullProbeAtMs >= 0 ? lastFullProbeAtMs : baselineAtMs;
  if (fastScanBypass) {
    decision.reason = "fast_scan_bypass";
  } else if (fixedRateGame) {
    decision.reason = "fixed_1fps_game_bypass";
  } else if (baselineSupport < 0) {
    decision.reason = "no_baseline";
  } else if (probeStart >= 0 && nowMs - probeStart >= fullProbeIntervalMs) {
    decision.reason = "full_probe_5s";
    lastFullProbeAtMs = nowMs;
  } else if (int64_t{decision.support} > int64_t{baselineSupport} + supportGrowthMargin) {
    decision.reason = "support_growth";
  } else {
    decision.reason = "support_not_grown";
    decision.fullScan = false;
  }
  return decision;
}

// A rejected summary leaves the previous baseline and its time in force.
bool ScanCadence::updateBaseline(int64_t atMs, bool valid, int32_t support, int32_t cardCount) {
  if (cardCount <= 0 || !valid) return false;
  baselineSupport = std::max(support, 0);
  baselineAtMs = atMs;
  return true;
}

void ScanCadence::resetMarkers() {
  baselineSupport = -1;
  baselineAtMs = -1;
  lastFullProbeAtMs = -1;
}

void RegionCadenceTracker::reset() {
  states_.clear();
  probes_.clear();
  dealerHandCadence_.resetMarkers();
}

void RegionCadenceTracker::syncRegions(const std::vector<std::string>& ids) {
  const std::set<std::string> keep(ids.begin(), ids.end());
  std::erase_if(probes_, [&keep](const auto& entry) { return !keep.contains(entry.first); });
  std::erase_if(states_, [&keep](const auto& entry) { return !keep.contains(entry.first); });
  // The hand's markers lie outside the two maps, so they have to be cleared separately.
  if (!keep.contains(kDealerHandRegionId)) dealerHandCadence_.resetMarkers();
}

void RegionCadenceTracker::registerRegion(const std::string& id, const std::string& name,
                                          const config::NormRect& rect) {
  probes_.insert_or_assign(id, ActiveRegionProbe{id, name, rect});
  // Registering an id again refreshes its name and rectangle but keeps its state, so a pending
  // acknowledgement and the timing survive.
  states_.try_emplace(id);
}

void RegionCadenceTracker::fillProbeFields(const std::string& id, RegionSampleStatus& status) const {
  if (const auto probe = probes_.find(id); probe != probes_.end()) {
    status.regionId = probe->second.id;
    status.probeName = probe->second.name;
    status.rect = probe->second.rect;
  } else {
    status.regionId = id;
  }
}

RegionSampleStatus RegionCadenceTracker::regionStatus(const std::string& id) const {
  RegionSampleStatus status;
  fillProbeFields(id, status);
  return status;
}

bool RegionCadenceTracker::isDue(const std::string& id, bool force, int64_t nowMs) const {
  // Without a probe there is no area to scan, so even force does not make the id due.
  if (!probes_.contains(id)) return false;
  const auto found = states_.find(id);
  if (found == states_.end()) return true;
  if (force) return true;
  const RegionSampleState& state = found->second;
  if (state.awaitingAck) return true;
  if (state.lastAckMs < 0 && state.lastSkipMs < 0) return true;
  // A skip can follow an acknowledgement and leave both times set; the later one counts. With 2000
  // and 2600, the next scan is due at 3600.
  const int64_t last = std::max(state.lastAckMs, state.lastSkipMs);
  return nowMs - last >= kSampleIntervalMs;
}

RegionSampleStatus RegionCadenceTracker::recordSample(const std::string& id, int64_t nowMs, bool force,
                                                      const std::string& forceReason, bool fixedRateGame,
                                                      const std::vector<ActiveRegion>& regions) {
  RegionSampleStatus status;
  fillProbeFields(id, status);
  RegionSampleState& state = states_[id];
  // Read before the state is overwritten, since it decides both the reason and whether attempts
  // continues: a first scan gives 1, an unacknowledged retry 2.
  const bool wasWaiting = state.awaitingAck;

  if (force) {
    status.reason = forceReason.empty() ? "forced_scan" : forceReason;
  } else {
    status.reason = wasWaiting ? "awaiting_ack_retry" : "scanned";
  }
  const int32_t support = sumSamplePoints(regions);
  // Regions other than the dealer's hand keep this decision: a full scan with no baseline to
  // compare.
  ScanDecision decision{true, status.reason, support, -1, kNoSupportDelta, false};

  bool waits = true;
  if (id == kDealerHandRegionId) {
    decision = dealerHandCadence_.decideFullScan(nowMs, support, force, fixedRateGame);
    // A hand scan that changes nothing, or sees nothing, has nothing to confirm.
    waits = decision.fullScan && !regions.empty();
  }
  if (waits) {
    state.attempts = wasWaiting ? state.attempts + 1 : 1;
    state.awaitingAck = true;
    state.lastSkipMs = -1;
  } else {
    // This also ends an earlier wait, so the hand returns to the one-second interval, counted from
    // this scan.
    state.awaitingAck = false;
    state.attempts = 0;
    state.lastSkipMs = nowMs;
  }

  status.sampled = true;
  status.fullScan = decision.fullScan;
  status.decisionReason = decision.reason;
  status.support = decision.support;
  status.baselineSupport = decision.baselineSupport;
  status.supportDelta = decision.supportDelta;
  status.fastScanBypass = decision.fastScanBypass;
  status.awaitingAck = state.awaitingAck;
  status.attempts = state.attempts;
  status.regions = regions;
  return status;
}

void RegionCadenceTracker::acknowledge(const std::vector<std::string>& ids, int64_t nowMs) {
  std::set<std::string> seen;
  for (const std::string& id : ids) {
    if (isBlankId(id) || !seen.insert(id).second) continue;
    // An id with no state gets one here, though isDue stays false until a probe is registered for
    // it.
    RegionSampleState& state = states_[id];
    state.awaitingAck = false;
    state.lastAckMs = nowMs;
    state.lastSkipMs = -1;
    state.attempts = 0;
  }
}

bool RegionCadenceTracker::updateDealerHandBaseline(const AreaSampleSummary& summary) {
  if (summary.regionId != kDealerHandRegionId) return false;
  return dealerHandCadence_.updateBaseline(summary.timestampMs, summary.valid != 0, summary.support, summary.cardCount);
}

// Null when the id has no state. The pointer leads into the map, so it must not be kept across
// reset or a syncRegions that drops the id.
const RegionSampleState* RegionCadenceTracker::state(const std::string& id) const {
  const auto found = states_.find(id);
  return found != states_.end() ? &found->second : nullptr;
}

}  // namespace tallyrig::pipeline
