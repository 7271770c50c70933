// The turn-prompt capsule probe on a 1920 x 1080 frame: a row of three labelled
// buttons in the default turn-prompt rectangle (0.2, 0.5, 0.6, 0.2), found by colour
// and by outline; and the same rectangle without buttons.
#include <benchmark/benchmark.h>

#include <vector>

#include "pipeline/capsule_probe.h"
#include "support/synthetic_text.h"

namespace {

using namespace tallyrig::testing;

tallyrig::config::TurnPromptConfig promptSettings() {
  tallyrig::config::TurnPromptConfig settings;
  settings.roi = {0.2, 0.5, 0.6, 0.2};
  return settings;
}

SyntheticFrame buttonFrame() {
  SyntheticFrame frame(1920, 1080, kBackdropDark);
  drawButtonRow(frame, 664, 629, 172, 80, 38,
                {{"不出", kButtonGrey}, {"提示", kButtonBlue}, {"出牌", kButtonOrange}});
  return frame;
}

void runProbe(benchmark::State& state, const SyntheticFrame& frame, size_t expected) {
  const tallyrig::config::TurnPromptConfig settings = promptSettings();
  for (auto _ : state) {
    const tallyrig::pipeline::CapsuleProbeResult result = tallyrig::pipeline::probeCapsules(frame.input(), settings);
    if (result.candidates.size() != expected) state.SkipWithError("unexpected candidate count");
    benchmark::DoNotOptimize(result.candidates.data());
  }
}

void BM_CapsuleProbeButtonRow(benchmark::State& state) {
  static const SyntheticFrame frame = buttonFrame();
  runProbe(state, frame, 3);
}

void BM_CapsuleProbeEmpty(benchmark::State& state) {
  static const SyntheticFrame frame(1920, 1080, kBackdropDark);
  runProbe(state, frame, 0);
}

}  // namespace

BENCHMARK(BM_CapsuleProbeButtonRow)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_CapsuleProbeEmpty)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
