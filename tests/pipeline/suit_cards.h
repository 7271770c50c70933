// Card pictures of every suit for the end-to-end runs, made from the red ace the embedded
// models read (tests/data/cards/card_RA.png): its corner heart is painted over and the
// wanted mark drawn in its place with the shared suit-mark shapes, and black cards are
// the same picture with its red ink turned black.
#pragma once

#include <algorithm>
#include <cmath>

#include "support/suit_marks.h"
#include "table_frames.h"

namespace table_frames {

struct PixelBand {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // inclusive
};

inline bool isRedInk(const cv::Vec3b& bgr) { return bgr[2] > 120 && bgr[2] - std::max(bgr[1], bgr[0]) > 60; }

// The corner mark: the second run of rows with red ink in the card's left strip (the
// first is the rank glyph).
inline PixelBand cornerMarkOf(const cv::Mat& card) {
  const int strip = card.cols / 3;
  PixelBand band{strip, 0, -1, -1};
  int runs = 0;
  bool previousRed = false;
  for (int row = 0; row < card.rows / 2; ++row) {
    bool red = false;
    for (int col = 0; col < strip; ++col) {
      if (!isRedInk(card.at<cv::Vec3b>(row, col))) continue;
      if (!red && !previousRed) ++runs;
      red = true;
      if (runs != 2) continue;
      if (band.y2 < 0) band.y1 = row;
      band.x1 = std::min(band.x1, col), band.x2 = std::max(band.x2, col), band.y2 = row;
    }
    if (runs == 2 && !red && band.y2 >= 0) break;
    previousRed = red;
  }
  return band;
}

// The red ace as a frame of its own, with `mark` in its corner; black marks come on a
// black card, the wild-joker emblem in its orange.
inline tallyrig::testing::SyntheticFrame suitCard(tallyrig::testing::SuitMark mark) {
  using namespace tallyrig::testing;
  const cv::Mat& card = redAceCard();
  const bool black = mark == SuitMark::Spade || mark == SuitMark::Club;
  const cv::Vec3b face = card.at<cv::Vec3b>(card.rows / 8, card.cols / 2);
  const Rgb faceRgb{face[2], face[1], face[0]};
  SyntheticFrame out(card.cols, card.rows, kTableGreen);
  for (int row = 0; row < card.rows; ++row) {
    for (int col = 0; col < card.cols; ++col) {
      const cv::Vec3b bgr = card.at<cv::Vec3b>(row, col);
      Rgb colour{bgr[2], bgr[1], bgr[0]};
      if (black && bgr[2] > bgr[1] + 20) {
        // Ink share from how far green has fallen from the face's.
        const double ink = std::clamp((face[1] - bgr[1]) / static_cast<double>(std::max(face[1] - 20, 1)), 0.0, 1.0);
        const auto mix = [ink](uint8_t f, uint8_t i) { return static_cast<uint8_t>(std::lround(f * (1 - ink) + i * ink)); };
        colour = {mix(faceRgb.r, kGlyphBlack.r), mix(faceRgb.g, kGlyphBlack.g), mix(faceRgb.b, kGlyphBlack.b)};
      }
      out.setPixel(col, row, colour);
    }
  }
  const PixelBand heart = cornerMarkOf(card);
  out.fillRect(heart.x1 - 1, heart.y1 - 1, heart.x2 - heart.x1 + 3, heart.y2 - heart.y1 + 3, faceRgb);
  const double size = std::max(heart.x2 - heart.x1, heart.y2 - heart.y1) + 1;
  const double centreX = (heart.x1 + heart.x2 + 1) / 2.0;
  const Rgb ink = black ? kGlyphBlack : mark == SuitMark::WildEmblem ? kWildOrange : Rgb{230, 20, 20};
  drawSuitMark(out, mark, MarkFace::Generator, centreX - size / 2, heart.y1, size, ink);
  return out;
}

inline void pasteCard(tallyrig::testing::SyntheticFrame& frame, const tallyrig::testing::SyntheticFrame& card, int x,
                      int y) {
  for (int row = 0; row < card.height(); ++row) {
    for (int col = 0; col < card.width(); ++col) frame.setPixel(x + col, y + row, card.pixelAt(col, row));
  }
}

}  // namespace table_frames
