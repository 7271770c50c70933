// The hand-colour bootstrap on a 1920 x 1080 table with a 17-card hand whose first
// card has a teal edge, testing twelve candidate rules: once reading the points'
// colours from the frame, once from the region pass's classification of the same grid.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "regions/hand_color_bootstrap.h"
#include "regions/point_classification.h"
#include "regions/sample_grid.h"
#include "support/table_frame.h"

namespace {

using namespace tallyrig;
using namespace tallyrig::regions;
using tallyrig::bench::kTableHeight;
using tallyrig::bench::kTableStride;
using tallyrig::bench::kTableWidth;

// Both benchmarks build the same picture, rules and point colours here, before their timed loops.
// frame points into this object's own pixels, so a copied Fixture would still refer to the
// original's buffer.
struct Fixture {
  Fixture() {
    table = bench::TableFrame::typical();
    for (int i = 0; i < 12; ++i) {
      ColorRule rule;
      rule.id = "candidate_" + std::to_string(i);
      // The red ranges step by 12: 90 to 110, 102 to 122, up to 222 to 242. The edge colour 100,
      // 180, 170 fits the green and blue ranges of all twelve but the red range of candidate_0
      // alone.
      rule.r_min = 90 + 12 * i, rule.r_max = 110 + 12 * i;
      rule.g_min = 170, rule.g_max = 190, rule.b_min = 160, rule.b_max = 180;
      rules.push_back(rule);
      ids.push_back(rule.id);
    }
    frame = table.input(0);
    // The teal edge left of the first hand card.
    pixels.assign(table.data(), table.data() + static_cast<size_t>(kTableStride) * kTableHeight);
    // A strip 14 pixels wide and 150 high, inside the hand rectangle.
    for (int y = 885; y < 1035; ++y) {
      for (int x = 366; x < 380; ++x) {
        uint8_t* p = &pixels[static_cast<size_t>(y) * kTableStride + 4 * x];
        p[0] = 100, p[1] = 180, p[2] = 170;
      }
    }
    // The frame described the table's own pixels until here; it must now show the edited copy, or
    // the edge would be missing.
    frame.pixels = pixels.data();
    const SampleGrid grid = buildSampleGrid(kTableWidth, kTableHeight, 378, kTableStride);
    // Sampled after the edge is painted and in grid order, so both benchmarks see the same
    // colours.
    for (int i = 0; i < grid.pointCount(); ++i) {
      const uint8_t* p = pixels.data() + grid.byteOffset[i];
      classification.r.push_back(p[0]);
      classification.g.push_back(p[1]);
      classification.b.push_back(p[2]);
    }
  }
  bench::TableFrame table;
  std::vector<uint8_t> pixels;
  FrameInput frame;
  std::vector<ColorRule> rules;
  std::vector<std::string> ids;
  PointClassification classification;
  // Fractions of 1920 x 1080, rounded: 0.68 * 1080 = 734.4 gives 734 and 0.32 * 1080 = 345.6 gives
  // 346, so the rectangle ends exactly at the bottom row.
  const PixelRect hand{96, 734, 1728, 346};  // dealerHand 0.05, 0.68, 0.90, 0.32
};

void BM_BootstrapFromFrame(benchmark::State& state) {
  const Fixture f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(detectHandColorCandidates(f.frame, f.hand, f.rules, f.ids, HandColorBootstrapParams{}, 1,
                                                       nullptr, nullptr));
  }
}

// Differs from the run above only in the last argument, so the gap between the two times is the
// effect of passing the classification.
void BM_BootstrapFromClassification(benchmark::State& state) {
  const Fixture f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(detectHandColorCandidates(f.frame, f.hand, f.rules, f.ids, HandColorBootstrapParams{}, 1,
                                                       nullptr, &f.classification));
  }
}

constexpr int kRepetitions = 15;

// Shared by both benchmarks to keep their figures comparable; only the aggregates of the 15
// repetitions are reported.
void medianOfRepetitions(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_BootstrapFromFrame)->Apply(medianOfRepetitions);
BENCHMARK(BM_BootstrapFromClassification)->Apply(medianOfRepetitions);

}  // namespace

BENCHMARK_MAIN();
