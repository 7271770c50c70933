// Text reader failures that need no working model.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "recognition/text/ocr_embedded_models.h"
#include "recognition/text/ocr_service.h"
#include "recognition/text/ocr_test_picture.h"

namespace {
using tallyrig::text::OcrModelSource;
using tallyrig::text::OcrRoi;
using tallyrig::text::OcrService;
using tallyrig::FrameInput;

// Each row starts from the working embedded source and breaks one model, so the failure has to
// come from that model while the others stay loadable. The garbage text is 11 bytes long, which is
// the size=11 in both expected details.
TEST(OcrServiceInit, EitherModelFailingLeavesTheReaderUnavailable) {
  const std::string garbage = "not a model";
  struct Case {
    const char* name;
    bool breakDetection;
    bool breakRecognition;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {"detection", true, false, "Module::load(buffer) returned nullptr (size=11)"},
      {"recognition bucket", false, true, "Module::load(buffer) returned nullptr (size=11)"},
  };
  for (const Case& c : cases) {
    OcrModelSource source = tallyrig::text::makeEmbeddedOcrModelSource();
    if (c.breakDetection) {
      // The source takes a bare pointer and a size, so garbage is declared outside the loop and
      // outlives each service that reads from it.
      source.detBytes = garbage.data();
      source.detSize = garbage.size();
    }
    if (c.breakRecognition) {
      // The last bucket, 640 wide in the embedded list, is broken while the narrower ones stay
      // good, so init has to fail even when only one of several buckets cannot be loaded.
      source.recWidthBuckets.back().bytes = garbage.data();
      source.recWidthBuckets.back().size = garbage.size();
    }
    OcrService service(std::move(source));
    std::string detail;
    std::string code;
    EXPECT_FALSE(service.init(&detail, &code)) << c.name;
    EXPECT_EQ(code, "ocr_model_load_failed") << c.name;
    EXPECT_EQ(detail, c.detail) << c.name;
    EXPECT_FALSE(service.isAvailable()) << c.name;
  }
}

// With no model bytes set, the name is used as a file path. The detail then ends in that path,
// where the buffer form of the message gives a size.
TEST(OcrServiceInit, MissingModelFileNamesThePath) {
  OcrModelSource source;
  source.detModelName = "/no/such/det.onnx";
  OcrService service(std::move(source));
  std::string detail;
  std::string code;
  EXPECT_FALSE(service.init(&detail, &code));
  EXPECT_EQ(code, "ocr_model_load_failed");
  EXPECT_EQ(detail, "Module::load returned nullptr: /no/such/det.onnx");
}

TEST(OcrServiceInit, EmbeddedSourceListsEveryStoredModel) {
  const OcrModelSource source = tallyrig::text::makeEmbeddedOcrModelSource();
  EXPECT_EQ(source.detModelName, "src/model/ppocrv4_det.onnx");
  EXPECT_EQ(source.numThreads, 0);
  EXPECT_NE(source.detBytes, nullptr);
  // Only a lower bound is checked for the stored models, so replacing one by a file of another
  // size above a million bytes keeps this test valid.
  EXPECT_GT(source.detSize, 1000000U);
  // The loop below indexes three buckets, so a shorter list has to stop the test here.
  ASSERT_EQ(source.recWidthBuckets.size(), 3U);
  const int widths[] = {160, 320, 640};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(source.recWidthBuckets[i].inputWidth, widths[i]);
    EXPECT_EQ(source.recWidthBuckets[i].name,
              "src/model/ppocrv4_rec_w" + std::to_string(widths[i]) + ".onnx");
    EXPECT_NE(source.recWidthBuckets[i].bytes, nullptr);
    EXPECT_GT(source.recWidthBuckets[i].size, 1000000U);
  }
}

// Failures that come before any model runs, on a reader whose models are not loaded
// or not needed.
TEST(OcrServiceQuery, AnswersFalseWithTheReason) {
  // This reader never gets an init call and has no frame either. The first answer is about the
  // frame, which shows that the frame is checked before the models.
  OcrService unloaded(tallyrig::text::makeEmbeddedOcrModelSource());
  EXPECT_FALSE(unloaded.recognizeKeywords({"出牌"}, OcrRoi{}));
  EXPECT_EQ(unloaded.lastError(), "ocr_no_frame");

  std::vector<uint8_t> pixels(16 * 8 * 4, 0);
  // The row stride of 64 is 4 bytes times 16 pixels, so the frame itself is valid and the missing
  // models are the one reason left to fail.
  const FrameInput frame{pixels.data(), 16, 8, 64, 0};
  unloaded.setFrame(&frame);
  EXPECT_FALSE(unloaded.recognizeKeywords({"出牌"}, OcrRoi{}));
  EXPECT_EQ(unloaded.lastError(), "ocr_unavailable");
  EXPECT_FALSE(unloaded.lastResult().ok);
  EXPECT_FALSE(unloaded.isAvailable());
}

// Loads the embedded models once for the whole suite, as each test only needs a ready reader. The
// reader keeps its frame, last result and timing between tests, so each test sets its own frame
// before it asks for keywords.
class LoadedService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new OcrService(tallyrig::text::makeEmbeddedOcrModelSource());
    std::string detail;
    std::string code;
    ASSERT_TRUE(service_->init(&detail, &code)) << detail;
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  // Owned by the suite: created before the first test of the fixture and deleted after the last
  // one.
  static OcrService* service_;
};
OcrService* LoadedService::service_ = nullptr;

// Every row must fail with no time spent in a model, on a reader whose models are loaded, so that
// a missing model cannot be the cause.
TEST_F(LoadedService, BadFramesAndRectanglesAreRefusedBeforeAnyModelRuns) {
  std::vector<uint8_t> pixels(100 * 50 * 4, 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    FrameInput frame;
    OcrRoi roi;
    std::string error;
  };
  // A valid frame for the rows that test the rectangle: 100 x 50 pixels with a stride of exactly 4
  // x 100 bytes. A stride of 399 is the first one too short.
  const FrameInput good{pixels.data(), 100, 50, 400, 0};
  // Rectangles are given as fractions of the frame. A width of 0.009 is 0.9 of a pixel here, and x
  // = 1.0 lands on column 100, one past the last. The value 1e30 does not fit an int, so it must
  // be refused before any conversion, which would be undefined behaviour.
  const std::vector<Case> cases = {
      {"null pixels", {nullptr, 100, 50, 400, 0}, OcrRoi{}, "ocr_roi_invalid"},
      {"zero width", {pixels.data(), 0, 50, 400, 0}, OcrRoi{}, "ocr_roi_invalid"},
      {"negative height", {pixels.data(), 100, -1, 400, 0}, OcrRoi{}, "ocr_roi_invalid"},
      {"row stride below 4 x width", {pixels.data(), 100, 50, 399, 0}, OcrRoi{}, "ocr_roi_invalid"},
      {"NaN x", good, {nan, 0, 0.5F, 0.5F, true}, "ocr_roi_invalid"},
      {"infinite h", good, {0, 0, 0.5F, inf, true}, "ocr_roi_invalid"},
      {"x at the right edge", good, {1.0F, 0, 0.5F, 0.5F, true}, "ocr_roi_invalid"},
      {"zero height", good, {0, 0.2F, 0.5F, 0.0F, true}, "ocr_roi_invalid"},
      {"width under a pixel", good, {0, 0, 0.009F, 0.5F, true}, "ocr_roi_invalid"},
      {"huge x", good, {1e30F, 0, 0.5F, 0.5F, true}, "ocr_roi_invalid"},
  };
  for (const Case& c : cases) {
    service_->setFrame(&c.frame);
    EXPECT_FALSE(service_->recognizeKeywords({"出牌"}, c.roi)) << c.name;
    EXPECT_EQ(service_->lastError(), c.error) << c.name;
    // The reader is shared, so this also shows that no time from an earlier query is left over.
    EXPECT_EQ(service_->lastOcrMs(), 0.0F) << c.name;
  }
}

// The frame is valid and the models are loaded, so the zero time can only come from the empty list
// ending the query early.
TEST_F(LoadedService, EmptyKeywordListRunsNoModel) {
  std::vector<uint8_t> pixels(100 * 50 * 4, 0);
  const FrameInput frame{pixels.data(), 100, 50, 400, 0};
  service_->setFrame(&frame);
  EXPECT_FALSE(service_->recognizeKeywords({}, OcrRoi{}));
  EXPECT_EQ(service_->lastError(), "");
  EXPECT_EQ(service_->lastOcrMs(), 0.0F);
  EXPECT_FALSE(service_->lastResult().ok);
}

TEST_F(LoadedService, BlankFrameFindsNoTextAndTimesDetectionOnly) {
  // Each byte is 90, giving a uniform picture with no edges for the detector to find.
  std::vector<uint8_t> pixels(200 * 60 * 4, 90);
  const FrameInput frame{pixels.data(), 200, 60, 800, 0};
  service_->setFrame(&frame);
  EXPECT_FALSE(service_->recognizeKeywords({"出牌"}, OcrRoi{}));
  EXPECT_EQ(service_->lastError(), "");
  EXPECT_FALSE(service_->lastResult().ok);
  // Detection did run, unlike in the refused queries, so its time is above zero although no text
  // was found.
  EXPECT_GT(service_->lastOcrMs(), 0.0F);
  // Setting a frame clears the time even when it is the same frame again.
  service_->setFrame(&frame);
  EXPECT_EQ(service_->lastOcrMs(), 0.0F);
  // A null frame takes the current one away, and the next query fails as on a reader that never
  // had one.
  service_->setFrame(nullptr);
  EXPECT_FALSE(service_->recognizeKeywords({"出牌"}, OcrRoi{}));
  EXPECT_EQ(service_->lastError(), "ocr_no_frame");
}

// A detection model whose output has three dimensions cannot give a probability map.
TEST(OcrServiceQuery, DetectionOutputWithoutFourDimensionsFails) {
  // The recogniser file stands in for the detector. No width buckets are set, so both models are
  // loaded by path.
  OcrModelSource source;
  source.detModelName = ocr_test::fixtureModel("rec_step_major");
  source.recModelName = ocr_test::fixtureModel("rec_step_major");
  OcrService service(std::move(source));
  std::string detail;
  std::string code;
  // Loading succeeds because the file is a valid model; the wrong output shape shows only once the
  // query runs it.
  ASSERT_TRUE(service.init(&detail, &code)) << detail;
  std::vector<uint8_t> pixels(100 * 48 * 4, 0);
  const FrameInput frame{pixels.data(), 100, 48, 400, 0};
  service.setFrame(&frame);
  EXPECT_FALSE(service.recognizeKeywords({"出牌"}, OcrRoi{}));
  EXPECT_EQ(service.lastError(), "ocr_inference_failed");
}

// Two readers on recognisers with the same weights: one runs the four button lines
// as one batch, the other refuses batches of four and reads line by line. Each
// line's scores of the batch begin with that line's own scores (the batch only adds
// padding steps), so each batch text starts with the line-by-line text.
TEST(OcrServiceQuery, BatchTextsMatchLineByLineTexts) {
  // The frame points into this picture's pixels, so the picture has to outlive both readers.
  const ocr_test::GamePicture picture;
  ASSERT_TRUE(picture.loaded());
  const FrameInput frame = picture.frame();
  auto readerOn = [&](const char* recognizer) {
    OcrModelSource source = tallyrig::text::makeEmbeddedOcrModelSource();
    // The embedded buckets are removed so that the fixture named on the next line is the
    // recogniser in use. Detection stays the embedded model, which gives both readers the same
    // lines.
    source.recWidthBuckets.clear();
    source.recModelName = ocr_test::fixtureModel(recognizer);
    auto service = std::make_unique<OcrService>(std::move(source));
    std::string detail;
    std::string code;
    // An ASSERT would not compile here, since it returns without a value and this lambda returns
    // the service.
    EXPECT_TRUE(service->init(&detail, &code)) << detail;
    service->setFrame(&frame);
    // The answer is ignored; the call is made for the boxes it leaves in lastResult().
    service->recognizeKeywords({"出牌"}, OcrRoi{});
    return service;
  };
  const auto batched = readerOn("rec_step_major");
  const auto oneByOne = readerOn("rec_first_three");
  EXPECT_FALSE(batched->recognitionBatchUnsupported());
  EXPECT_TRUE(oneByOne->recognitionBatchUnsupported());
  const auto batchBoxes = batched->lastResult().boxes;
  const auto lineBoxes = oneByOne->lastResult().boxes;
  ASSERT_EQ(batchBoxes.size(), 4U);
  ASSERT_EQ(lineBoxes.size(), 4U);
  std::set<std::string> distinct;
  for (size_t i = 0; i < batchBoxes.size(); ++i) {
    // An empty line text would be a prefix of any batch text and make the next check pass without
    // testing anything.
    EXPECT_FALSE(lineBoxes[i].text.empty()) << i;
    // rfind with start position 0 can match only at the beginning, so a result of 0 means that the
    // batch text starts with the line text.
    EXPECT_EQ(batchBoxes[i].text.rfind(lineBoxes[i].text, 0), 0U)
        << i << ": \"" << batchBoxes[i].text << "\" vs \"" << lineBoxes[i].text << "\"";
    distinct.insert(lineBoxes[i].text);
  }
  EXPECT_GT(distinct.size(), 1U) << "the lines must read differently for the check to bite";
}

}  // namespace
