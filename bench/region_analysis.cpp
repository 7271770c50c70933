// Sampling, classification, ring-mark and raw-region stages of region analysis
// on a 1920 x 1080 table: a hand row, two play groups and three ring timers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "regions/raw_region.h"
#include "regions/region_analysis_state.h"
#include "regions/ring_collection.h"
#include "scripting/color_rule.h"

namespace {

using namespace tallyrig::preprocess;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kStride = 4 * kWidth;

struct Rgb {
  uint8_t r, g, b;
};

class TableFrame {
 public:
  TableFrame() : pixels_(static_cast<size_t>(kStride) * kHeight) {
    fill(0, 0, kWidth, kHeight, {30, 110, 60});
    for (int i = 0; i < 17; ++i) card(380 + i * 62, 880);  // the hand row
    for (int i = 0; i < 5; ++i) card(480 + i * 35, 420);   // play group one
    for (int i = 0; i < 3; ++i) card(1200 + i * 35, 380);  // play group two
    ring(300, 250, 56, {240, 140, 20});
    ring(1620, 250, 56, {240, 140, 20});
    ring(960, 700, 48, {240, 140, 20});
  }
  const uint8_t* data() const { return pixels_.data(); }

 private:
  void set(int x, int y, Rgb c) {
    uint8_t* p = &pixels_[static_cast<size_t>(y) * kStride + 4 * static_cast<size_t>(x)];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
  }
  void fill(int x, int y, int w, int h, Rgb c) {
    for (int py = y; py < y + h && py < kHeight; ++py) {
      for (int px = x; px < x + w && px < kWidth; ++px) set(px, py, c);
    }
  }
  void card(int x, int y) {
    fill(x, y, 110, 160, {245, 245, 240});
    fill(x + 8, y + 8, 18, 30, {20, 20, 25});
    fill(x + 8, y + 44, 18, 18, {200, 30, 40});
  }
  void ring(int cx, int cy, int radius, Rgb c) {
    for (int y = cy - radius - 6; y <= cy + radius + 6; ++y) {
      for (int x = cx - radius - 6; x <= cx + radius + 6; ++x) {
        const double d = std::hypot(x - cx, y - cy);
        if (d >= radius - 4 && d <= radius + 4) set(x, y, c);
      }
    }
  }
  std::vector<uint8_t> pixels_;
};

ColorRule timerOrange() {
  ColorRule rule;
  rule.id = "timer_orange";
  rule.r_min = 200, rule.r_max = 255, rule.g_min = 100, rule.g_max = 180;
  rule.b_min = 0, rule.b_max = 60;
  return rule;
}

ColorRule cardCream() {
  ColorRule rule;
  rule.id = "card_cream";
  rule.r_min = 225, rule.r_max = 255, rule.g_min = 215, rule.g_max = 250;
  rule.b_min = 170, rule.b_max = 215;
  return rule;
}

struct Fixture {
  TableFrame frame;
  tallyrig::config::PreprocessSettings settings;
  RegionAnalysisState state;
  std::vector<ColorRule> activeRules = {cardCream()};
  std::vector<ColorRule> evidenceRules = defaultEvidenceRules();
  std::vector<ColorRule> ringRules = {timerOrange()};

  Fixture() {
    settings.evidenceMinPoints = 1;
    state.grid = buildSampleGrid(kWidth, kHeight, settings.sampleLongSidePoints, kStride);
    classify();
  }
  // dt 0 keeps every seed young, so each iteration sees the same table.
  void classify() {
    classifySamplePoints(state.grid, frame.data(), settings, activeRules, evidenceRules, true, 0.0,
                         state.previous, state.current);
  }
  RingFitResult rings() {
    collectRingComponents(state.grid, state.current, settings, ringRules, kWidth, kHeight,
                          state.ringScratch);
    return fitGlobalRings(state.ringFit, state.ringScratch.components,
                          state.ringScratch.componentNames, state.ringScratch.ringMask,
                          state.current, state.grid.columns, state.grid.rows, kWidth, kHeight);
  }
  void rawRegions() {
    state.rawRegionNotes.clear();
    extractRawRegions(state.grid, state.current, settings, true, kWidth, kHeight,
                      state.rawRegions, &state.rawRegionNotes, &state.regionScratch);
  }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

void BM_SampleGrid(benchmark::State& s) {
  for (auto _ : s) {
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
      f.state.previous = f.state.current;
    }
    benchmark::DoNotOptimize(f.rings());
    f.rawRegions();
  }
}

constexpr int kRepetitions = 15;

void medianOfRepetitions(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_SampleGrid)->Apply(medianOfRepetitions);
BENCHMARK(BM_Classify)->Apply(medianOfRepetitions);
BENCHMARK(BM_RingFit)->Apply(medianOfRepetitions);
BENCHMARK(BM_RawRegions)->Apply(medianOfRepetitions);
BENCHMARK(BM_FirstHalf)->Apply(medianOfRepetitions);

}  // namespace

BENCHMARK_MAIN();
