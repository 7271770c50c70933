// The special areas of a frame: the cadence sync, the dealer-hand connection, the
// scans of the due probes, the show-card merge, and at the end of a frame with a
// successful card-tracking step the acknowledgement of what was scanned.
#include <algorithm>

#include "pipeline/area_sample_summaries.h"
#include "pipeline/decide_trace.h"
#include "pipeline/frame_work.h"
#include "config/game_config.h"
#include "config/game_kind.h"
#include "pipeline/pipeline_orchestrator.h"
#include "regions/region_analysis_state.h"
#include "regions/show_card_merge.h"
#include "regions/watched_area_scan.h"

namespace tallyrig::pipeline {
namespace {

// Fills only what identifies a probe: its id becomes the area name and its name the probe source.
// The scan uses it like this, while mergeShowCards adds the sampling outcome and the observations.
regions::SpecialAreaProbe areaProbeOf(const ActiveRegionProbe& probe) {
  regions::SpecialAreaProbe areaProbe;
  areaProbe.areaName = probe.id;
  areaProbe.probeSource = probe.name;
  areaProbe.rect = probe.rect;
  return areaProbe;
}

std::vector<ProbeTraceEntry> traceEntries(const std::vector<RegionSampleStatus>& outcomes) {
  std::vector<ProbeTraceEntry> entries;
  for (const RegionSampleStatus& status : outcomes) {
    entries.push_back({status.regionId, status.sampled, status.regions.size()});
  }
  return entries;
}

}  // namespace

// Runs the cadence for each probe and leaves one outcome per probe in work.probeOutcomes, sampled
// or not. mergeShowCards pairs probes and outcomes by index, so probes_ must keep its order and
// content between the two calls.
void PipelineOrchestrator::scanSpecialAreas(FrameWork& work, const config::GameConfig& config) {
  std::vector<std::string> ids;
  for (const ActiveRegionProbe& probe : probes_) ids.push_back(probe.id);
  // std::unique drops only adjacent duplicates, hence the sort: b, a, b becomes a, b, b and then
  // a, b.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  cadence_.syncRegions(ids);

  // A reference into context_: what the connection check stores there is read back in the loop
  // below as connected and reason.
  DealerHandFrameContext& dealerHand = context_.dealerHand;
  evaluateDealerHandConnection(config, work.frame, dealerHand);
  for (const ActiveRegionProbe& probe : probes_) cadence_.registerRegion(probe.id, probe.name, probe.rect);

  const bool fixedRateGame = config::isGanDengYanGame(config.gameName, config.gameMode);
  const int64_t timestamp = work.frame.timestampMs;
  work.probeOutcomes.clear();
  work.probeOutcomes.reserve(probes_.size());
  for (const ActiveRegionProbe& probe : probes_) {
    const bool isHand = probe.id == kDealerHandRegionId;
    // Only the dealer-hand probe can be forced, and only while the hand counts as connected; other
    // probes depend on their cadence alone.
    const bool forced = isHand && dealerHand.connected;
    const std::string forcedReason = forced ? dealerHand.reason : std::string();
    // A probe that is not due keeps this status from the cadence; a due one has it replaced by the
    // result of its scan.
    RegionSampleStatus status = cadence_.regionStatus(probe.id);
    if (cadence_.isDue(probe.id, forced, timestamp)) {
      const regions::SpecialAreaScan scan = regions::scanSpecialAreaRegions(
          regionAnalysisState_->grid, regionAnalysisState_->current, areaProbeOf(probe), work.settings,
          work.evidenceEnabled, context_.frameIndex, work.frame.width, work.frame.height);
      status = cadence_.recordSample(probe.id, timestamp, forced, forcedReason, fixedRateGame, scan.observations);
    }
    // The count is taken from a sampled status only, and before the move below empties status.
    if (isHand && status.sampled) {
      dealerHand.handRegionCount = static_cast<int32_t>(status.regions.size());
      dealerHand.handRegionCountSet = true;
    }
    work.probeOutcomes.push_back(std::move(status));
  }

  // Written before mergeShowCards replaces work.pass.regions, so the trace shows the regions as
  // they were without the merge.
  if (decideTraceEnabled()) {
    writeDecideTrace(preMergeTraceText(context_.frameIndex, work.pass.regions, traceEntries(work.probeOutcomes)));
  }
}

// Rebuilds the frame's region list from its current regions and the probe outcomes, so it has to
// follow scanSpecialAreas.
void PipelineOrchestrator::mergeShowCards(FrameWork& work) {
  std::vector<regions::SpecialAreaProbe> areaProbes;
  areaProbes.reserve(probes_.size());
  // The second bound keeps the index valid when there are fewer outcomes than probes, for instance
  // when none were recorded.
  for (size_t i = 0; i < probes_.size() && i < work.probeOutcomes.size(); ++i) {
    const RegionSampleStatus& status = work.probeOutcomes[i];
    regions::SpecialAreaProbe areaProbe = areaProbeOf(probes_[i]);
    areaProbe.fullScanned = status.sampled && status.fullScan;
    // Depends on the regions alone, so a probe not sampled in this frame still counts as observed
    // if its status carries regions.
    areaProbe.observed = !status.regions.empty();
    areaProbe.observations = status.regions;
    areaProbes.push_back(std::move(areaProbe));
  }
  regions::ShowCardMergeResult merged =
      regions::mergeShowCardRegions(work.pass.regions, areaProbes, work.frame.width, work.frame.height,
                                    context_.frameIndex, work.pass.samplePointCount);
  work.pass.regions = std::move(merged.regions);
}

// Reads work.pass.regions and out.detections, so it belongs after the merge and after the
// detections are in. Every summary is acknowledged under the frame's own timestamp, the same one
// the scan used for its due checks.
void PipelineOrchestrator::acknowledgeAreaSamples(FrameWork& work, const FrameResult& out) {
  const int64_t timestamp = work.frame.timestampMs;
  const std::vector<AreaSampleSummary> summaries =
      buildAreaSampleSummaries(work.probeOutcomes, work.pass.regions, timestamp);
  for (const AreaSampleSummary& summary : summaries) {
    cadence_.acknowledge({summary.regionId}, timestamp);
    if (summary.regionId != kDealerHandRegionId) continue;
    // Only the dealer hand has a baseline. The card count goes into a copy, because the summaries
    // are const here.
    AreaSampleSummary counted = copyAreaSampleSummary(summary);
    counted.cardCount = countSummaryCards(out.detections, counted, work.frame.width, work.frame.height, work.inputPlan);
    cadence_.updateDealerHandBaseline(counted);
  }
}

}  // namespace tallyrig::pipeline
