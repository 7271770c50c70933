// Sampling, classification, ring-mark and raw-region stages of region analysis
// on a 1920 x 1080 table: a hand row, two play groups and three ring timers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "common/color_rule.h"
#include "regions/raw_region.h"
#include "regions/region_analysis_state.h"
#include "regions/ring_collection.h"
#include "support/table_frame.h"

namespace {

using namespace tallyrig;
using namespace tallyrig::regions;

using tallyrig::bench::cardCreamRule;
using tallyrig::bench::kTableHeight;
using tallyrig::bench::kTableStride;
using tallyrig::bench::kTableWidth;
using tallyrig::bench::TableFrame;
using tallyrig::bench::timerOrangeRule;

// Times the stages of region analysis one by one and then chained, on one drawn table. The fixture
// owns the picture, the settings, the rules and the analysis state through which the stages pass
// their results: the grid feeds classification, and the classified points feed both the ring fit
// and the raw regions. Its constructor classifies once, so the later stages can be timed alone.
// The stage benchmarks, apart from the grid one, share this single instance and the state it
// carries.
constexpr int kWidth = kTableWidth;
constexpr int kHeight = kTableHeight;
constexpr int kStride = kTableStride;

// The typical table with three ring timers.
TableFrame benchTable() {
  TableFrame frame = TableFrame::typical();
  frame.ring(300, 250, 56);
  frame.ring(1620, 250, 56);
  frame.ring(960, 700, 48);
  return frame;
}

struct Fixture {
  // Members are initialised before the constructor body runs, so the picture and the rules are
  // ready for the classify() call there.
  TableFrame frame = benchTable();
  tallyrig::config::PreprocessSettings settings;
  RegionAnalysisState state;
  std::vector<ColorRule> activeRules = {cardCreamRule()};
  std::vector<ColorRule> evidenceRules = defaultEvidenceRules();
  std::vector<ColorRule> ringRules = {timerOrangeRule()};

  Fixture() {
    settings.evidenceMinPoints = 1;
    // The grid must exist before classify(), which samples the picture at its points. It is built
    // once, as the picture's size and stride stay fixed.
    state.grid = buildSampleGrid(kWidth, kHeight, settings.sampleLongSidePoints, kStride);
    classify();
  }
  // dt 0 keeps every seed young, so each iteration sees the same table.
  void classify() {
    classifySamplePoints(state.grid, frame.data(), settings, activeRules, evidenceRules, true, 0.0,
                         state.previous, state.current);
  }
  // Needs a classified state.current. The first call leaves the components, their names and the
  // ring mask in ringScratch, and the fit then reads them from there, so the two calls cannot be
  // swapped.
  RingFitResult rings() {
    collectRingComponents(state.grid, state.current, settings, ringRules, kWidth, kHeight,
                          state.ringScratch);
    return fitGlobalRings(state.ringFit, state.ringScratch.components,
                          state.ringScratch.componentNames, state.ringScratch.ringMask,
                          state.current, state.grid.columns, state.grid.rows, kWidth, kHeight);
  }
  void rawRegions() {
    // Each call starts with an empty note list, whatever the previous iteration left in it.
    state.rawRegionNotes.clear();
    extractRawRegions(state.grid, state.current, settings, true, kWidth, kHeight,
                      state.rawRegions, &state.rawRegionNotes, &state.regionScratch);
  }
};

Fixture& fixture() {
  // Built on first use and kept for every later benchmark and repetition, so what one of them
  // leaves in the state is what the next one starts from.
  static Fixture instance;
  return instance;
}

void BM_SampleGrid(benchmark::State& s) {
  for (auto _ : s) {
    // Builds and frees a grid in every iteration, so its allocations are part of the time. It
    // takes a literal 378 and leaves the fixture's grid alone.
    SampleGrid grid = buildSampleGrid(kWidth, kHeight, 378, kStride);
    benchmark::DoNotOptimize(grid.x.data());
  }
}

void BM_Classify(benchmark::State& s) {
  Fixture& f = fixture();
  for (auto _ : s) {
    f.classify();
    benchmark::DoNotOptimize(f.state.current.seed.data());
  }
  s.counters["points"] = f.state.current.pointCount;
}

void BM_RingFit(benchmark::State& s) {
  Fixture& f = fixture();
  size_t rings = 0;
  // Classification is not repeated here: each fit reads the points left by the last classify().
  for (auto _ : s) rings = f.rings().matches.size();
  s.counters["rings"] = static_cast<double>(rings);
}

void BM_RawRegions(benchmark::State& s) {
  Fixture& f = fixture();
  for (auto _ : s) {
    f.rawRegions();
    benchmark::DoNotOptimize(f.state.rawRegions.data());
  }
  s.counters["regions"] = static_cast<double>(f.state.rawRegions.size());
}

// The whole first half as the pass runs it on a frame of unchanged geometry.
void BM_FirstHalf(benchmark::State& s) {
  Fixture& f = fixture();
  for (auto _ : s) {
    f.classify();
    if (f.state.current.suppressionNeeded) {
      suppressStaticSeeds(f.state.current, f.state.grid, f.settings);
      // Suppression works on current, while the next classify() is given previous. Copying the
      // state over lets the next iteration start from the suppressed seeds, and the cost of the
      // copy is part of the measured time.
      f.state.previous = f.state.current;
    }
    benchmark::DoNotOptimize(f.rings());
    f.rawRegions();
  }
}

constexpr int kRepetitions = 15;

void medianOfRepetitions(benchmark::internal::Benchmark* b) {
  // Each benchmark runs 15 times and only the aggregates, the median among them, are printed.
  b->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_SampleGrid)->Apply(medianOfRepetitions);
BENCHMARK(BM_Classify)->Apply(medianOfRepetitions);
BENCHMARK(BM_RingFit)->Apply(medianOfRepetitions);
BENCHMARK(BM_RawRegions)->Apply(medianOfRepetitions);
BENCHMARK(BM_FirstHalf)->Apply(medianOfRepetitions);

}  // namespace

BENCHMARK_MAIN();
