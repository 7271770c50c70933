/*
 * Checks what tallyrig_init and tallyrig_set_game leave behind in the handle's own detector and
 * text reader, using the embedded models. One test runs a real detection on a stored image,
 * because a loaded model shows only in its results. The others read parameters or availability
 * directly.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "api/engine_handle.h"
#include "recognition/detector/card_labels.h"
#include "tallyrig.h"

namespace {
using tallyrig::api::EngineHandle;
using tallyrig::detector::ModelRouteKind;

// A successful init must leave the handle's detector with the three embedded
// routes: a generated packed canvas (tests/data/cards) comes back with its cards.
TEST(InitDetector, InitLoadsTheEmbeddedRoutesIntoTheHandlesDetector) {
  // The handle is deleted directly as an EngineHandle, which needs the complete type from
  // engine_handle.h.
  std::unique_ptr<EngineHandle> handle(tallyrig_create());
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(tallyrig_init(handle.get(), R"({"schemaVersion":1,"inference":{"numThreads":2}})"), 0);
  EXPECT_EQ(handle->detector->params().numThreads, 2);

  const std::string dir = std::string(TALLYRIG_TEST_DATA_DIR) + "/cards/";
  const cv::Mat bgr = cv::imread(dir + "packed_320.png", cv::IMREAD_COLOR);
  ASSERT_FALSE(bgr.empty());
  cv::Mat rgba;
  // imread delivers three channels in BGR order, while the frame below is handed over as
  // four-channel RGBA.
  cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
  std::ifstream labelFile(dir + "packed_320.json");
  std::set<std::string> expected;
  for (const auto& entry : nlohmann::json::parse(labelFile)) expected.insert(entry.at("label").get<std::string>());

  // The frame only points at the pixels of rgba, which must therefore outlive the detect call. The
  // stride is in bytes, not pixels: a packed RGBA row of 320 pixels takes 1280.
  const tallyrig::FrameInput frame{rgba.data, rgba.cols, rgba.rows, static_cast<int32_t>(rgba.step), 100};
  const auto result = handle->detector->detect(frame, ModelRouteKind::Packed320, nullptr);
  EXPECT_EQ(result.routeKind, ModelRouteKind::Packed320);
  ASSERT_FALSE(result.detections.empty());
  for (const auto& d : result.detections) {
    // The check runs one way: a card that is not on the canvas fails, a missed card does not. The
    // preceding ASSERT keeps an empty result from passing unnoticed.
    EXPECT_TRUE(expected.count(tallyrig::detector::cardLabelOf(d.classId))) << tallyrig::detector::cardLabelOf(d.classId);
  }
}

TEST(InitDetector, SetGameHandsTheInputReuseValuesToTheDetector) {
  std::unique_ptr<EngineHandle> handle(tallyrig_create());
  ASSERT_EQ(tallyrig_init(handle.get(), "{}"), 0);
  ASSERT_EQ(tallyrig_set_game(handle.get(), R"({"inference":{"inputReuseEps":0.25,"inputReuseMaxMs":40}})"), 0);
  EXPECT_FLOAT_EQ(handle->detector->params().inputReuseEps, 0.25f);
  EXPECT_EQ(handle->detector->params().inputReuseMaxMs, 40);
}

}  // namespace

namespace {

TEST(InitTextReader, InitLoadsTheEmbeddedTextModels) {
  std::unique_ptr<EngineHandle> handle(tallyrig_create());
  ASSERT_NE(handle, nullptr);
  // The service object exists before init but is not yet available, so the later true can only
  // come from init.
  EXPECT_FALSE(handle->ocrService->isAvailable());
  ASSERT_EQ(tallyrig_init(handle.get(), "{}"), 0);
  EXPECT_TRUE(handle->ocrService->isAvailable());
}

}  // namespace
