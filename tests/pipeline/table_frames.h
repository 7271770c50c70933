// Card tables drawn for the end-to-end runs: red aces on green felt. The card picture
// (tests/data/cards/card_RA.png, drawn by tools/make_detector_test_frames.py) is what the
// embedded detector models read as "RA".
#pragma once

#include <string>

#include <opencv2/imgcodecs.hpp>

#include "support/synthetic_frame.h"

namespace table_frames {

inline constexpr tallyrig::testing::Rgb kFaceRed{230, 20, 20};

inline const cv::Mat& redAceCard() {
  static const cv::Mat card = cv::imread(std::string(TALLYRIG_TEST_DATA_DIR) + "/cards/card_RA.png", cv::IMREAD_COLOR);
  return card;
}

// Red ace cards side by side from (x, y), `step` pixels apart; the card picture is 92 x 126
// (cardW and cardH are kept for the callers and must not be smaller than the picture).
inline void drawCards(tallyrig::testing::SyntheticFrame& frame, int x, int y, int count, int cardW = 90,
                      int cardH = 124, int step = 100) {
  (void)cardW;
  (void)cardH;
  const cv::Mat& card = redAceCard();
  for (int i = 0; i < count; ++i) {
    for (int row = 0; row < card.rows; ++row) {
      for (int col = 0; col < card.cols; ++col) {
        const cv::Vec3b bgr = card.at<cv::Vec3b>(row, col);
        frame.setPixel(x + i * step + col, y + row, {bgr[2], bgr[1], bgr[0]});
      }
    }
  }
}

}  // namespace table_frames
