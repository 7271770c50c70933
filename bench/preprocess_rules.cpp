// Per-frame cost of the preprocessing script: the planner's "main" and the colour
// rules with the built-in script's cache against the same script as a replacement.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/active_region.h"
#include "prepro/preprocess_planner.h"
#include "prepro/preprocess_rules_engine.h"

namespace {

using tallyrig::ActiveRegion;
using tallyrig::prepro::PreprocessGameContext;
using tallyrig::prepro::PreprocessRulesEngine;

// Measures the planner, the colour rules and the native parameters, each on an engine set up
// outside the timed loop. engineFor() applies the override text, loads the parameters for a fixed
// game and then refreshes, so the loops see only the repeated calls. An empty override selects the
// built-in script, while the replacement benchmark passes that script's own text as the override.
std::unique_ptr<PreprocessRulesEngine> engineFor(const std::string& overrideText) {
  auto engine = tallyrig::prepro::createPreprocessRulesEngine("");
  PreprocessGameContext context;
  context.game_name = "微乐";
  context.game_mode = "经典";
  engine->configure(overrideText);
  engine->loadNativeParams(context);
  engine->refreshForGame();
  return engine;
}

std::vector<ActiveRegion> regions(int count) {
  std::vector<ActiveRegion> list(count);
  for (int i = 0; i < count; ++i) {
    list[i].regionId = "region-" + std::to_string(i);
    list[i].trackId = "track-" + std::to_string(i);
    // Neighbours overlap: they start 40 pixels apart but are 120 wide. With 32 regions the last
    // spans 1240 to 1360, still inside the 2412 pixel frame.
    list[i].x = 40 * i;
    list[i].w = 120;
    list[i].h = 160;
    list[i].samplePointCount = 250 + 20 * i;
    list[i].recordState = "active";
  }
  return list;
}

void BM_PlannerBuiltin(benchmark::State& state) {
  auto engine = engineFor("");
  const auto list = regions(static_cast<int>(state.range(0)));
  int64_t frame = 0;
  for (auto _ : state) {
    ++frame;
    // The frame number and the time both advance, 66 ms a frame, so no two calls in a run get the
    // same inputs.
    auto plan = tallyrig::prepro::runPreprocessPlanner(*engine, 2412, 1080, frame, frame * 66, list, false);
    benchmark::DoNotOptimize(plan);
  }
}
// The argument is the number of regions; 0 times the planner with an empty list.
BENCHMARK(BM_PlannerBuiltin)->Arg(0)->Arg(8)->Arg(32);

void BM_ColorRulesBuiltinCached(benchmark::State& state) {
  auto engine = engineFor("");
  for (auto _ : state) benchmark::DoNotOptimize(engine->activeRegionColorRules());
}
BENCHMARK(BM_ColorRulesBuiltinCached);

void BM_ColorRulesReplacementUncached(benchmark::State& state) {
  auto engine = engineFor(std::string(tallyrig::prepro::builtinPreprocessScript()));
  for (auto _ : state) benchmark::DoNotOptimize(engine->activeRegionColorRules());
}
BENCHMARK(BM_ColorRulesReplacementUncached);

void BM_NativeParamsBuiltinCached(benchmark::State& state) {
  auto engine = engineFor("");
  for (auto _ : state) benchmark::DoNotOptimize(engine->nativeParams());
}
BENCHMARK(BM_NativeParamsBuiltinCached);

}  // namespace

BENCHMARK_MAIN();
