/*
 * Builds one-line texts from a frame's regions, probe outcomes and point marks, and passes
 * finished lines to the debug log. The text builders only read their arguments and do not test the
 * switch themselves, so a caller that wants to avoid the formatting cost has to ask
 * decideTraceEnabled first.
 */
#include "pipeline/decide_trace.h"

#include <algorithm>
#include <cstdlib>

#include "common/format_string.h"
#include "common/log.h"

namespace tallyrig::pipeline {
namespace {

// Records carry this name as their origin, not that of writeDecideTrace.
constexpr const char* kTraceFunction = "tallyrig::pipeline::PipelineOrchestrator::processFrame";

long long countSet(const std::vector<uint8_t>& marks) {
  return static_cast<long long>(std::count_if(marks.begin(), marks.end(), [](uint8_t mark) { return mark != 0; }));
}

}  // namespace

bool decideTraceEnabled() { return std::getenv("TALLYRIG_DECIDE_TRACE") != nullptr; }

std::string preMergeTraceText(int64_t frameIndex, const std::vector<ActiveRegion>& passRegions,
                              const std::vector<ProbeTraceEntry>& outcomes) {
  // The cast matches %lld on platforms where int64_t is a plain long.
  std::string text = formatString("[pre-own] f=%lld normal=%zu outcomes=%zu |", static_cast<long long>(frameIndex),
                                  passRegions.size(), outcomes.size());
  for (const ActiveRegion& region : passRegions) {
    // The numbers after spp are x, y, width and height, as in n[a,b,spp=9,4,5,60,20] for a 60 by
    // 20 region at (4, 5).
    text += formatString(" n[%s,%s,spp=%d,%d,%d,%d,%d]", region.regionId.c_str(), region.recordState.c_str(),
                         region.samplePointCount, region.x, region.y, region.w, region.h);
  }
  for (const ProbeTraceEntry& outcome : outcomes) {
    text += formatString(" o[%s,trig=%d,regions=%zu]", outcome.regionId.c_str(), outcome.sampled ? 1 : 0,
                         outcome.regionCount);
  }
  return text;
}

// Both figures count non-zero marks, whatever their value, not the sum of the marks.
std::string masksTraceText(int64_t frameIndex, const regions::PointClassification& points, bool applyToHand) {
  return formatString("[masks] f=%lld active=%d evidence=%d applyToHand=%d", static_cast<long long>(frameIndex),
                      static_cast<int>(countSet(points.active)), static_cast<int>(countSet(points.evidence)),
                      applyToHand ? 1 : 0);
}

std::string decideTraceText(int64_t frameIndex, const std::string& planType, int32_t minSamplePoints,
                            const std::vector<ActiveRegion>& passRegions, bool eligible) {
  std::string text = formatString("[decide] f=%lld lua=%s minSpp=%d regions=%zu eligible=%d |",
                                  static_cast<long long>(frameIndex), planType.c_str(), minSamplePoints,
                                  passRegions.size(), eligible ? 1 : 0);
  for (const ActiveRegion& region : passRegions) {
    // Unlike the pre-merge line, the region id stands before the bracket and the area type is
    // included.
    text += formatString(" %s[%s,%s,spp=%d,%d,%d,%d,%d]", region.regionId.c_str(), region.recordState.c_str(),
                         region.areaType.c_str(), region.samplePointCount, region.x, region.y, region.w, region.h);
  }
  return text;
}

// The text goes in as an argument, not as the format, so braces inside a region id are printed as
// they are.
void writeDecideTrace(const std::string& text) { TR_LOG_DEBUG(kTraceFunction, "{}", text); }

}  // namespace tallyrig::pipeline
