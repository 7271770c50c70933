// The special-area stages on a 1920 x 1080 table: a 27-card hand row and two open
// hands (show-card rows) of other seats. Each stage is timed alone, then the whole
// special-area stage of a frame in which every probe is due: the hand-to-play-area
// connection, the scans of the hand and both show-card areas with their cadence
// records, and the show-card merge.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "pipeline/region_cadence_tracker.h"
#include "regions/hand_play_area_connection.h"
#include "regions/point_classification.h"
#include "regions/show_card_merge.h"
#include "regions/watched_area_scan.h"
#include "common/color_rule.h"
#include "support/table_frame.h"

namespace {

using namespace tallyrig;
using namespace tallyrig::regions;
using tallyrig::bench::kTableHeight;
using tallyrig::bench::kTableStride;
using tallyrig::bench::kTableWidth;
using tallyrig::bench::TableFrame;
using tallyrig::config::NormRect;

// Cards are 110 px wide but drawn 40 px apart, so each one covers all but a 40 px strip of the
// card before it, and that strip still shows the rank glyph and suit mark. The hand therefore runs
// from x = 385 to 385 + 26 * 40 + 110 = 1535.
TableFrame specialAreaTable() {
  TableFrame frame;
  for (int i = 0; i < 27; ++i) frame.card(385 + i * 40, 880);  // the user's hand
  for (int i = 0; i < 8; ++i) frame.card(700 + i * 40, 60);    // the opposite seat's open hand
  for (int i = 0; i < 6; ++i) frame.card(40 + i * 40, 380);    // the left seat's open hand
  for (int i = 0; i < 4; ++i) frame.card(1200 + i * 35, 420);  // a play
  return frame;
}

// Leaves the scan results (observations, fullScanned, observed) at their defaults; scannedProbes
// or the stage benchmark fills them in on a copy.
SpecialAreaProbe probe(const char* area, const char* source, NormRect rect) {
  SpecialAreaProbe p;
  p.areaName = area;
  p.probeSource = source;
  p.rect = rect;
  return p;
}

// The regions built here stand in for the frame's ordinary region pass, which is not run; the
// merge takes them as its input.
ActiveRegion passRegion(const char* id, int x, int y, int w, int h, int points) {
  ActiveRegion r;
  r.regionId = id;
  r.x = x, r.y = y, r.w = w, r.h = h;
  r.samplePointCount = points;
  r.sourceProbe = kNormalRegionSource;
  return r;
}

// Inputs shared by the benchmarks, which read them through const references. The constructor needs
// frame and settings ready, because it samples the pixels and classifies the points once, outside
// the timed loops.
struct Fixture {
  TableFrame frame = specialAreaTable();
  tallyrig::config::PreprocessSettings settings;
  SampleGrid grid;
  PointClassification previous;
  PointClassification current;
  // Order matters: the scan benchmarks pick the hand as element 0 and the opposite seat as element
  // 1. Rectangles are x, y, width and height as fractions of the table, so the hand probe covers x
  // 288 to 1632 and contains the drawn row, 385 to 1535.
  std::vector<SpecialAreaProbe> probes = {
      probe("dealer_hand", kHandProbeSource, {0.15, 0.78, 0.7, 0.22}),
      probe("opposite_show_card", kShowCardProbeSource, {0.3, 0.0, 0.4, 0.25}),
      probe("left1_show_card", kShowCardProbeSource, {0.0, 0.3, 0.25, 0.3}),
  };
  // Repeats the dealer_hand probe's rectangle; change both together, or the connection stage and
  // the scan look at different hands.
  const NormRect handRect{0.15, 0.78, 0.7, 0.22};
  const std::map<std::string, NormRect> seats = {
      {"next", {0.73, 0.3, 0.25, 0.35}}, {"opposite", {0.3, 0.25, 0.4, 0.25}}, {"previous", {0.02, 0.3, 0.25, 0.35}}};
  // Boxes follow the drawn cards with a margin of about 5 px: region-1 spans x 380 to 1540 around
  // a hand at 385 to 1535. Moving cards in specialAreaTable means moving these too.
  std::vector<ActiveRegion> passRegions = {passRegion("region-1", 380, 875, 1160, 170, 9000),
                                           passRegion("region-2", 1195, 415, 220, 170, 1500),
                                           passRegion("region-3", 695, 55, 400, 170, 3000)};

  Fixture() {
    settings.evidenceMinPoints = 1;
    settings.applyToHand = true;
    grid = buildSampleGrid(kTableWidth, kTableHeight, settings.sampleLongSidePoints, kTableStride);
    classifySamplePoints(grid, frame.data(), settings, {tallyrig::bench::cardCreamRule()}, defaultEvidenceRules(), true,
                         0.0, previous, current);
  }
  SpecialAreaScan scan(const SpecialAreaProbe& p) const {
    return scanSpecialAreaRegions(grid, current, p, settings, true, 42, kTableWidth, kTableHeight);
  }
};

// Built on the first call. Benchmarks call it ahead of their loop, so the set-up cost stays out of
// the timings.
Fixture& fixture() {
  static Fixture instance;
  return instance;
}

void BM_ScanDealerHand(benchmark::State& s) {
  const Fixture& f = fixture();
  for (auto _ : s) benchmark::DoNotOptimize(f.scan(f.probes[0]));
}

void BM_ScanShowCardArea(benchmark::State& s) {
  const Fixture& f = fixture();
  for (auto _ : s) benchmark::DoNotOptimize(f.scan(f.probes[1]));
}

void BM_HandPlayAreaConnection(benchmark::State& s) {
  const Fixture& f = fixture();
  // One hold serves the whole run, as it would from frame to frame.
  HandConnectionHold hold;
  for (auto _ : s) {
    const auto connections =
        findWhiteComponentConnections(f.grid, f.current, kTableWidth, kTableHeight, f.handRect, f.seats);
    benchmark::DoNotOptimize(decideHandPlayAreaConnection(hold, &connections, "掼蛋", 4));
  }
}

// Works on a copy, so the shared fixture keeps its unscanned probes.
std::vector<SpecialAreaProbe> scannedProbes(const Fixture& f) {
  std::vector<SpecialAreaProbe> probes = f.probes;
  for (SpecialAreaProbe& p : probes) {
    p.observations = f.scan(p).observations;
    p.fullScanned = true;
    p.observed = !p.observations.empty();
  }
  return probes;
}

void BM_ShowCardMerge(benchmark::State& s) {
  const Fixture& f = fixture();
  const std::vector<SpecialAreaProbe> probes = scannedProbes(f);
  for (auto _ : s) {
    benchmark::DoNotOptimize(
        mergeShowCardRegions(f.passRegions, probes, kTableWidth, kTableHeight, 42, f.current.pointCount));
  }
}

void BM_SpecialAreaStage(benchmark::State& s) {
  const Fixture& f = fixture();
  tallyrig::pipeline::RegionCadenceTracker cadence;
  HandConnectionHold hold;
  int64_t nowMs = 0;
  for (auto _ : s) {
    // A simulated clock, so the cadence sees the same times on any machine: 67, 134, 201 ms and so
    // on.
    nowMs += 67;
    const auto connections =
        findWhiteComponentConnections(f.grid, f.current, kTableWidth, kTableHeight, f.handRect, f.seats);
    benchmark::DoNotOptimize(decideHandPlayAreaConnection(hold, &connections, "掼蛋", 4));
    // A fresh copy per iteration keeps one frame's results out of the next; the copying is part of
    // the measured time.
    std::vector<SpecialAreaProbe> probes = f.probes;
    for (SpecialAreaProbe& p : probes) {
      cadence.registerRegion(p.areaName, p.probeSource, p.rect);
      // A probe that is not due would skip its scan and reach the merge without observations.
      if (!cadence.isDue(p.areaName, true, nowMs)) continue;
      const SpecialAreaScan scan = f.scan(p);
      const tallyrig::pipeline::RegionSampleStatus status =
          cadence.recordSample(p.areaName, nowMs, true, "", false, scan.observations);
      p.fullScanned = status.sampled && status.fullScan;
      p.observed = !status.regions.empty();
      // The merge receives the regions the cadence record returns, not the raw scan observations.
      p.observations = status.regions;
    }
    benchmark::DoNotOptimize(
        mergeShowCardRegions(f.passRegions, probes, kTableWidth, kTableHeight, 42, f.current.pointCount));
  }
}

// With an odd count the median is a real run: the 8th of 15 in sorted order.
constexpr int kRepetitions = 15;

void medianOfRepetitions(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_ScanDealerHand)->Apply(medianOfRepetitions);
BENCHMARK(BM_ScanShowCardArea)->Apply(medianOfRepetitions);
BENCHMARK(BM_HandPlayAreaConnection)->Apply(medianOfRepetitions);
BENCHMARK(BM_ShowCardMerge)->Apply(medianOfRepetitions);
BENCHMARK(BM_SpecialAreaStage)->Apply(medianOfRepetitions);

}  // namespace

BENCHMARK_MAIN();
