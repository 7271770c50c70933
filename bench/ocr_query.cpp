// Time of one keyword query of the text reader at 4 threads, on a 400 x 120 button
// rectangle and on a 960 x 540 rectangle of the drawn game table
// (tests/data/ocr/game_buttons.png). Medians over repetitions; never pass/fail.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "recognition/text/ocr_embedded_models.h"
#include "recognition/text/ocr_service.h"

namespace {
using tallyrig::text::OcrRoi;
using tallyrig::text::OcrService;

// Times repeated keyword queries against one decoded picture and one initialised reader. The
// constructor reads the picture, converts it to RGBA, describes it as a frame, starts the service
// and hands it that frame; a failed read or start throws. Each benchmark gets its rectangle from
// roi(), which turns pixels into fractions of the frame, and query() runs one untimed query before
// its timed loop. Both benchmarks share the one instance behind table().
struct Table {
  Table() {
    const cv::Mat bgr =
        cv::imread(std::string(TALLYRIG_SOURCE_DIR) + "/tests/data/ocr/game_buttons.png");
    if (bgr.empty()) throw std::runtime_error("tests/data/ocr/game_buttons.png is missing");
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    // The frame describes rgba's own buffer rather than a second copy, so rgba must not be
    // reallocated while the frame is in use. The stride is the row step in bytes.
    frame = {rgba.ptr<uint8_t>(), rgba.cols, rgba.rows, static_cast<int32_t>(rgba.step[0]), 0};
    tallyrig::text::OcrModelSource source = tallyrig::text::makeEmbeddedOcrModelSource();
    source.numThreads = 4;
    service = std::make_unique<OcrService>(std::move(source));
    std::string detail;
    std::string code;
    if (!service->init(&detail, &code)) throw std::runtime_error(code + ": " + detail);
    service->setFrame(&frame);
  }
  OcrRoi roi(int left, int top, int width, int height) const {
    return OcrRoi{static_cast<float>(left) / frame.width, static_cast<float>(top) / frame.height,
                  static_cast<float>(width) / frame.width,
                  static_cast<float>(height) / frame.height, true};
  }
  cv::Mat rgba;
  tallyrig::FrameInput frame;
  // Declared last, so it is destroyed first, while frame and rgba still exist.
  std::unique_ptr<OcrService> service;
};

Table& table() {
  // Built on the first call, which happens before any timed loop, so loading the models is not
  // measured.
  static Table instance;
  return instance;
}

void query(benchmark::State& state, const OcrRoi& roi) {
  OcrService& service = *table().service;
  bool found = service.recognizeKeywords({"出牌"}, roi);  // warms the nets for this shape
  double ocrMs = 0.0;
  for (auto _ : state) {
    found = service.recognizeKeywords({"出牌"}, roi);
    benchmark::DoNotOptimize(found);
    ocrMs += service.lastOcrMs();
  }
  state.counters["found"] = found ? 1 : 0;
  // Mean per timed query; the warm-up query is not in the sum.
  state.counters["ocrMs"] = ocrMs / static_cast<double>(state.iterations());
}

void BM_OcrQueryButton400x120(benchmark::State& state) {
  query(state, table().roi(570, 532, 400, 120));  // around 出牌
}

void BM_OcrQuery960x540(benchmark::State& state) {
  query(state, table().roi(160, 120, 960, 540));  // cards and the button row
}

BENCHMARK(BM_OcrQueryButton400x120)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_OcrQuery960x540)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
