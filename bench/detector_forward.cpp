// Median detector forward time per model route at 1, 4 and 8 worker threads, and the
// median time of turning a 1280 x 720 frame into each route's input. Uses the embedded
// models; input reuse is off so every iteration runs the model.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "recognition/detector/embedded_model_routes.h"
#include "recognition/detector/letterbox.h"
#include "recognition/detector/mnn_session.h"

namespace {
using tallyrig::detector::computeLetterbox;
using tallyrig::detector::defaultModelRoutes;
using tallyrig::detector::MnnSession;
using tallyrig::detector::ModelRoute;

// A noise picture with four bytes per pixel, 1280 * 720 * 4 = 3,686,400 bytes. width and height
// must stay declared before pixels, whose size is computed from them during initialisation. The
// fixed seed repeats the picture in every run.
struct Frame {
  int32_t width = 1280;
  int32_t height = 720;
  std::vector<uint8_t> pixels;
  Frame() : pixels(static_cast<size_t>(width) * height * 4) {
    std::mt19937 random(42);
    for (uint8_t& byte : pixels) byte = static_cast<uint8_t>(random());
  }
  // The view points into pixels, so it is valid only while this Frame lives.
  tallyrig::FrameInput view() const { return {pixels.data(), width, height, 4 * width, 0}; }
};

// Built on the first call and then shared, so filling it stays out of the timed loops.
const Frame& benchFrame() {
  static const Frame frame;
  return frame;
}

// On failure the benchmark is marked as skipped with the loader's message, and the caller must
// return without touching the session.
bool loadRoute(benchmark::State& state, const ModelRoute& route, int32_t threads, MnnSession& session) {
  std::string error;
  if (!session.loadFromBytes(route.modelBytes, route.modelSize, route.spec, threads, &error)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  return true;
}

// The route is taken by value because the list walked in registerAll is gone by the time the
// benchmarks run. The input is prepared once, so the loop times run alone.
void forward(benchmark::State& state, ModelRoute route, int32_t threads) {
  MnnSession session;
  if (!loadRoute(state, route, threads, session)) return;
  const auto frame = benchFrame().view();
  const float* input = session.prepareInput(frame, computeLetterbox(frame.width, frame.height, route.spec));
  session.run(input);  // the first forward sets the network up
  for (auto _ : state) benchmark::DoNotOptimize(session.run(input).data);
}

void prepareInput(benchmark::State& state, ModelRoute route) {
  MnnSession session;
  // One thread is enough here, as the model is loaded but never run. The letterbox is computed
  // outside the loop and not timed.
  if (!loadRoute(state, route, 1, session)) return;
  const auto frame = benchFrame().view();
  const auto letterbox = computeLetterbox(frame.width, frame.height, route.spec);
  for (auto _ : state) benchmark::DoNotOptimize(session.prepareInput(frame, letterbox));
}

// Any input width other than 320 or 640 is labelled full_fallback.
const char* routeLabel(const ModelRoute& route) {
  return route.spec.inputWidth == 320 ? "packed_320" : route.spec.inputWidth == 640 ? "packed_640" : "full_fallback";
}

void registerAll() {
  for (const ModelRoute& route : defaultModelRoutes()) {
    for (int32_t threads : {1, 4, 8}) {
      // Gives names such as forward/packed_320/threads:4, which a benchmark filter can select.
      const std::string name = std::string("forward/") + routeLabel(route) + "/threads:" + std::to_string(threads);
      benchmark::RegisterBenchmark(name.c_str(), forward, route, threads)
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(9)
          ->ReportAggregatesOnly(true);
    }
    const std::string name = std::string("prepare_input_1280x720/") + routeLabel(route);
    benchmark::RegisterBenchmark(name.c_str(), prepareInput, route)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(9)
        ->ReportAggregatesOnly(true);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Initialize takes the library's own flags out of argv; registration has to come before the run,
  // which sees only what is registered by then.
  benchmark::Initialize(&argc, argv);
  registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
