// The text reader on the embedded models and a drawn game table
// (tests/data/ocr/game_buttons.png, made by tools/ocr/make_ocr_test_picture.py).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "recognition/text/ocr_embedded_models.h"
#include "recognition/text/ocr_service.h"
#include "recognition/text/ocr_test_picture.h"

namespace {
using tallyrig::text::OcrRoi;
using tallyrig::text::OcrService;
using tallyrig::FrameInput;

// Pixel rectangles of the picture, each a button with a margin of felt around it.
struct PixelRect {
  int left, top, width, height;
};
constexpr PixelRect kCallLandlord{90, 540, 240, 104};  // 叫地主
constexpr PixelRect kPass{390, 540, 200, 104};          // 不出
constexpr PixelRect kPlay{670, 540, 200, 104};          // 出牌
constexpr PixelRect kCannotBeat{930, 540, 240, 104};    // 要不起
constexpr PixelRect kEmptyFelt{40, 400, 300, 120};

class OcrEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    picture_ = new ocr_test::GamePicture();
    ASSERT_TRUE(picture_->loaded());
    service_ = new OcrService(tallyrig::text::makeEmbeddedOcrModelSource());
    std::string detail;
    std::string code;
    ASSERT_TRUE(service_->init(&detail, &code)) << code << ": " << detail;
  }
  static void TearDownTestSuite() {
    delete service_;
    delete picture_;
    service_ = nullptr;
    picture_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(picture_, nullptr);
    frame_ = picture_->frame();
    service_->setFrame(&frame_);
  }

  OcrRoi roiOf(const PixelRect& rect) const {
    return OcrRoi{static_cast<float>(rect.left) / frame_.width,
                  static_cast<float>(rect.top) / frame_.height,
                  static_cast<float>(rect.width) / frame_.width,
                  static_cast<float>(rect.height) / frame_.height, true};
  }

  static ocr_test::GamePicture* picture_;
  static OcrService* service_;
  FrameInput frame_;
};

ocr_test::GamePicture* OcrEndToEnd::picture_ = nullptr;
OcrService* OcrEndToEnd::service_ = nullptr;

TEST_F(OcrEndToEnd, ButtonRectanglesAnswerTheirOwnTextOnly) {
  struct Case {
    const char* name;
    PixelRect rect;
    std::vector<std::string> keywords;
    bool found;
  };
  const std::vector<Case> cases = {
      {"call landlord", kCallLandlord, {"叫地主"}, true},
      {"second keyword of the list", kCallLandlord, {"抢地主", "叫地主"}, true},
      {"pass", kPass, {"不出"}, true},
      {"play", kPlay, {"出牌"}, true},
      {"cannot beat", kCannotBeat, {"要不起"}, true},
      {"play is not in pass", kPass, {"出牌"}, false},
      {"pass is not in cannot beat", kCannotBeat, {"不出"}, false},
      {"call landlord is not in play", kPlay, {"叫地主", "要不起"}, false},
      {"keyword with a space", kPlay, {"出 牌"}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(service_->recognizeKeywords(c.keywords, roiOf(c.rect)), c.found)
        << c.name << ": read \"" << service_->lastResult().text << "\"";
    EXPECT_TRUE(service_->lastResult().ok) << c.name;
    EXPECT_EQ(service_->lastError(), "") << c.name;
  }
}

TEST_F(OcrEndToEnd, WholeFrameReadsAllButtonsLeftToRight) {
  EXPECT_TRUE(service_->recognizeKeywords({"要不起"}, OcrRoi{}));
  const tallyrig::text::OcrResult result = service_->lastResult();
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.lineCount, 1) << result.text;
  EXPECT_NE(result.text.find("叫地主 不出 出牌 要不起"), std::string::npos) << result.text;
  EXPECT_GT(service_->lastOcrMs(), 0.0F);
}

TEST_F(OcrEndToEnd, RectanglesPastTheFrameEdgesAreCut) {
  // 要不起 spans x 960..1140 of 1280: a rectangle from 0.7 of width 0.5 ends at the edge.
  EXPECT_TRUE(service_->recognizeKeywords({"要不起"}, OcrRoi{0.7F, 0.75F, 0.5F, 0.15F, true}))
      << service_->lastResult().text;
  // 叫地主 spans x 120..300: a negative x is read as 0 and keeps the width of 320 pixels.
  EXPECT_TRUE(service_->recognizeKeywords({"叫地主"}, OcrRoi{-0.05F, 0.75F, 0.25F, 0.15F, true}))
      << service_->lastResult().text;
}

// The recognition model runs one line image at a time (its input is fixed at one
// image), so the first batch of lines latches the session and every query reads line
// by line from then on.
TEST_F(OcrEndToEnd, BatchRefusalFallsBackToOneLineAtATime) {
  ASSERT_TRUE(service_->recognizeKeywords({"叫地主"}, OcrRoi{}));
  EXPECT_TRUE(service_->recognitionBatchUnsupported());
  EXPECT_EQ(service_->lastResult().boxes.size(), 4U);
  for (const tallyrig::text::OcrTextBox& box : service_->lastResult().boxes) {
    EXPECT_FALSE(box.text.empty());
  }
  EXPECT_TRUE(service_->recognizeKeywords({"要不起"}, OcrRoi{}));
  EXPECT_TRUE(service_->recognizeKeywords({"出牌"}, roiOf(kPlay)));
}

TEST_F(OcrEndToEnd, FeltWithoutTextFindsNoBox) {
  EXPECT_FALSE(service_->recognizeKeywords({"出牌"}, roiOf(kEmptyFelt)));
  EXPECT_FALSE(service_->lastResult().ok);
  EXPECT_TRUE(service_->lastResult().boxes.empty());
  EXPECT_EQ(service_->lastError(), "");
  EXPECT_GT(service_->lastOcrMs(), 0.0F);
}

}  // namespace
