// The whole native preprocessing pass on a 1920 x 1080 table: a hand row, two
// play groups and three ring timers, one of them over a played card. Prints the
// median pass time and the median of each stage's time.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#include "regions/preprocess_pass.h"
#include "scripting/color_rule.h"

namespace {

using namespace tallyrig::preprocess;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kStride = 4 * kWidth;
constexpr int64_t kTimestampMs = 100000;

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
    card(1565, 170);                                        // a card under a timer
    ring(300, 250, 56, {240, 140, 20});
    ring(1620, 250, 92, {240, 140, 20});
    ring(960, 700, 48, {240, 140, 20});
  }
  FrameInput input() const { return {pixels_.data(), kWidth, kHeight, kStride, kTimestampMs}; }

 private:
  void set(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    uint8_t* p = &pixels_[static_cast<size_t>(y) * kStride + 4 * static_cast<size_t>(x)];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
  }
  void fill(int x, int y, int w, int h, Rgb c) {
    for (int py = y; py < y + h; ++py) {
      for (int px = x; px < x + w; ++px) set(px, py, c);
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

constexpr std::array<const char*, kPassStageCount> kStageNames = {
    "ppSampleMs", "ppClassifyMs", "ppSuppressMs", "ppRingFitMs", "ppRegionsMs",
    "ppSplitMs",  "ppMergeMs",    "ppSnapshotMs", "ppTrackMs",   "ppAssembleMs"};

// Every frame carries the same timestamp, so no seed ages and each pass sees the
// table in the same steady state: tracks confirmed, regions emitted.
void BM_PreprocessPass(benchmark::State& s) {
  const TableFrame frame;
  tallyrig::config::PreprocessSettings settings;
  settings.evidenceMinPoints = 1;
  const std::vector<ColorRule> activeRules = {cardCream()};
  const std::vector<ColorRule> evidenceRules = defaultEvidenceRules();
  const std::vector<ColorRule> ringRules = {timerOrange()};
  RegionAnalysisState state;
  PreprocessPassResult result;
  const FrameInput input = frame.input();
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
