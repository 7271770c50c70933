// Median time of drawing a 640 packed canvas from a 2560 x 1440 frame: tiles copied at scale 1,
// and the same tiles shrunk to 0.6 (sampled bilinearly), each filling most of the canvas.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "recognition/planning/region_packing_canvas.h"
#include "support/synthetic_frame.h"

namespace {
using tallyrig::planning::composePackedCanvas;
using tallyrig::planning::PackedLayout;
using tallyrig::planning::PlanTile;
using tallyrig::testing::SyntheticFrame;
using tallyrig::FrameInput;

// Every pixel its own colour, so that no two source pixels blend to what a copy would give.
const SyntheticFrame& benchFrame() {
  static const SyntheticFrame frame = [] {
    SyntheticFrame picture(2560, 1440, {});
    picture.drawCapturePattern(42);
    return picture;
  }();
  return frame;
}

// Four shelves of two tiles whose packed size at `scale` is 300 x 140 pixels.
PackedLayout layoutAt(double scale) {
  PackedLayout layout;
  layout.canvasSize = 640;
  const int32_t sourceWidth = static_cast<int32_t>(std::lround(300 / scale));
  const int32_t sourceHeight = static_cast<int32_t>(std::lround(140 / scale));
  for (int32_t shelf = 0; shelf < 4; ++shelf)
    for (int32_t column = 0; column < 2; ++column) {
      PlanTile tile;
      tile.srcX1 = column * (sourceWidth + 40);
      tile.srcY1 = shelf * (sourceHeight + 20);
      tile.srcX2 = tile.srcX1 + sourceWidth;
      tile.srcY2 = tile.srcY1 + sourceHeight;
      tile.packedX1 = 8 + column * 308;
      tile.packedY1 = 8 + shelf * 148;
      tile.packedX2 = tile.packedX1 + 300;
      tile.packedY2 = tile.packedY1 + 140;
      tile.scale = scale;
      layout.tiles.push_back(tile);
    }
  return layout;
}

void compose(benchmark::State& state, double scale) {
  const FrameInput frame = benchFrame().input();
  const PackedLayout layout = layoutAt(scale);
  for (auto _ : state) benchmark::DoNotOptimize(composePackedCanvas(frame, layout).buffer.data());
}

BENCHMARK_CAPTURE(compose, copied_at_scale_1, 1.0)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(compose, shrunk_to_0_6, 0.6)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
