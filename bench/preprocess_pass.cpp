// The whole native preprocessing pass on a 1920 x 1080 table: a hand row, two
// play groups and three ring timers, one of them over a played card. Prints the
// median pass time and the median of each stage's time.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#include "common/color_rule.h"
#include "regions/preprocess_pass.h"
#include "support/table_frame.h"

namespace {

using namespace tallyrig;
using namespace tallyrig::regions;

using tallyrig::bench::cardCreamRule;
using tallyrig::bench::TableFrame;
using tallyrig::bench::timerOrangeRule;

constexpr int64_t kTimestampMs = 100000;

// The typical table, a card under a wide timer and two more timers.
TableFrame benchTable() {
  TableFrame frame = TableFrame::typical();
  frame.card(1565, 170);
  frame.ring(300, 250, 56);
  frame.ring(1620, 250, 92);
  frame.ring(960, 700, 48);
  return frame;
}

constexpr std::array<const char*, kPassStageCount> kStageNames = {
    "ppSampleMs", "ppClassifyMs", "ppSuppressMs", "ppRingFitMs", "ppRegionsMs",
    "ppSplitMs",  "ppMergeMs",    "ppSnapshotMs", "ppTrackMs",   "ppAssembleMs"};

// Every frame carries the same timestamp, so no seed ages and each pass sees the
// table in the same steady state: tracks confirmed, regions emitted.
void BM_PreprocessPass(benchmark::State& s) {
  const TableFrame frame = benchTable();
  tallyrig::config::PreprocessSettings settings;
  settings.evidenceMinPoints = 1;
  const std::vector<ColorRule> activeRules = {cardCreamRule()};
  const std::vector<ColorRule> evidenceRules = defaultEvidenceRules();
  const std::vector<ColorRule> ringRules = {timerOrangeRule()};
  RegionAnalysisState state;
  PreprocessPassResult result;
  const FrameInput input = frame.input(kTimestampMs);
  for (int i = 0; i < 4; ++i) {
    runPreprocessPass(state, result, input, settings, activeRules, evidenceRules, true, ringRules);
  }

  std::array<double, kPassStageCount> stageSums{};
  for (auto _ : s) {
    runPreprocessPass(state, result, input, settings, activeRules, evidenceRules, true, ringRules);
    benchmark::DoNotOptimize(result.regions.data());
    for (int i = 0; i < kPassStageCount; ++i) stageSums[i] += state.stageTimes[i];
  }
  const double iterations = static_cast<double>(s.iterations());
  for (int i = 0; i < kPassStageCount; ++i) s.counters[kStageNames[i]] = stageSums[i] / iterations;
  s.counters["regions"] = result.regionCount;
  s.counters["rings"] = static_cast<double>(result.ringMatches.size());
  s.counters["points"] = result.samplePointCount;
}

BENCHMARK(BM_PreprocessPass)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
