// The whole engine on generated 1920 x 1080 table frames fed through tallyrig_feed
// at 15 frames a second with 4 detector threads: cards are dealt into two play areas
// and taken away again, the hand row stays. Prints the median and the 95th percentile
// of the frame time and of every stage time the frame result reports, over the frames
// that were processed (not the frame-rate skips).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/synthetic_frame.h"
#include "tallyrig.h"

namespace {

// Feeds a drawn sequence of table frames through the C interface and gathers the stage times from
// the JSON each call returns. TableFrame repaints its one picture for every index and lends it out
// as a frame; the benchmark frees each returned text and files the times by stage name. Warm-up
// and dropped frames advance the sequence and the clock but add no samples. After the loop,
// percentile() reduces each list to the printed table and the counters.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 150;
constexpr int kWarmUpFrames = 10;
// 1000 / 15 is 66.7, rounded up to whole milliseconds.
constexpr int64_t kFrameIntervalMs = 67;

class TableFrame {
 public:
  TableFrame() : frame_(kWidth, kHeight, tallyrig::testing::kTableGreen) {}

  // Frame `index` of the dealt sequence: the play groups grow and empty in turns.
  void draw(int index) {
    // Repainting the whole table removes the cards of the previous index, so a frame depends on
    // its index alone.
    frame_.fillRect(0, 0, kWidth, kHeight, tallyrig::testing::kTableGreen);
    for (int i = 0; i < 17; ++i) card(380 + i * 62, 880);  // the hand row
    // In a cycle of 60 frames, group one gains a card every 5 frames, has five from phase 20 and
    // vanishes at 30. Group two starts at phase 20, gains a card every 6 frames, has three from 32
    // and vanishes at 50. Both show in phases 20 to 29, neither in 50 to 59.
    const int phase = index % 60;
    const int groupOne = phase < 30 ? std::min(5, phase / 5 + 1) : 0;
    const int groupTwo = phase >= 20 && phase < 50 ? std::min(3, (phase - 20) / 6 + 1) : 0;
    for (int i = 0; i < groupOne; ++i) card(480 + i * 35, 420);
    for (int i = 0; i < groupTwo; ++i) card(1200 + i * 35, 380);
  }
  // Lends the picture's pixels without copying them, so the view must be used before the next
  // draw() and while this object lives.
  tallyrig_frame view(int64_t timestampMs) const {
    return {frame_.pixels(), frame_.width(), frame_.height(), frame_.stride(), timestampMs};
  }

 private:
  void card(int x, int y) {
    frame_.fillRect(x, y, 110, 160, tallyrig::testing::kCardWhite);
    frame_.fillRect(x + 8, y + 8, 18, 30, tallyrig::testing::kGlyphBlack);
    frame_.fillRect(x + 8, y + 44, 60, 70, {200, 30, 40});
  }
  tallyrig::testing::SyntheticFrame frame_;
};

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  // Rounds to the nearest rank without interpolating: for 150 values, 0.95 gives 0.95 * 149 + 0.5
  // = 142.05, so index 142 of the sorted list.
  const size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

const char* const kStages[] = {"frameMs",      "preprocessMs",  "luaResolveMs", "specialAreaMs", "inferenceMs",
                               "postprocessMs", "turnPromptMs", "luaMs",        "ackMs",         "ocrMs",
                               "serializeMs",  "ppSampleMs",    "ppClassifyMs", "ppSuppressMs",  "ppRingFitMs",
                               "ppRegionsMs",  "ppSplitMs",     "ppMergeMs",    "ppSnapshotMs",  "ppTrackMs",
                               "ppAssembleMs"};

void BM_PipelineEndToEnd(benchmark::State& s) {
  // The deleter destroys the engine on the early return as well.
  std::unique_ptr<tallyrig_handle, decltype(&tallyrig_destroy)> handle(tallyrig_create(), &tallyrig_destroy);
  if (tallyrig_init(handle.get(), R"({"inference": {"numThreads": 4}})") != 0 ||
      tallyrig_set_game(handle.get(), R"({"game": {"name": "斗地主", "mode": "经典"}})") != 0) {
    s.SkipWithError("engine set-up failed");
    return;
  }
  TableFrame frame;
  std::map<std::string, std::vector<double>> times;
  std::map<std::string, int> routes;
  int64_t timestampMs = 1000;
  for (auto _ : s) {
    for (int index = 0; index < kWarmUpFrames + kFrames; ++index) {
      frame.draw(index);
      const tallyrig_frame view = frame.view(timestampMs);
      timestampMs += kFrameIntervalMs;
      char* text = tallyrig_feed(handle.get(), &view);
      if (text == nullptr) continue;
      const nlohmann::json result = nlohmann::json::parse(text);
      // The parsed document holds its own copy, so the text can be released here, before the skip
      // below.
      tallyrig_free_string(text);
      if (index < kWarmUpFrames || result["plan"]["type"] == "dropped") continue;
      routes[result["plan"].value("routeKey", "")] += 1;
      const nlohmann::json& timings = result["diagnostic"]["timings"];
      // A stage absent from the timings counts as 0, which keeps all lists the same length but
      // pulls that stage's median down.
      for (const char* stage : kStages) times[stage].push_back(timings.value(stage, 0.0));
    }
  }
  std::printf("\n%-16s %10s %10s   (%zu processed frames)\n", "stage", "median ms", "p95 ms", times["frameMs"].size());
  for (const char* stage : kStages) {
    const double median = percentile(times[stage], 0.5);
    const double p95 = percentile(times[stage], 0.95);
    std::printf("%-16s %10.3f %10.3f\n", stage, median, p95);
    s.counters[std::string(stage) + "_p50"] = median;
    s.counters[std::string(stage) + "_p95"] = p95;
  }
  for (const auto& [route, count] : routes) std::printf("route %-14s %d frames\n", route.c_str(), count);
}

// One iteration is already the whole sequence of 160 frames. The time the library reports for it
// includes drawing and JSON parsing; the per-frame figures are in the counters.
BENCHMARK(BM_PipelineEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
