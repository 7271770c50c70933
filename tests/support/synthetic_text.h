// Text and turn-prompt button rows drawn into a SyntheticFrame with Debian's Noto
// Sans CJK font (fonts-noto-cjk) through OpenCV's FreeType renderer, so that the text
// reader has real glyphs to read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/freetype.hpp>
#include <opencv2/imgproc.hpp>

#include "support/synthetic_frame.h"

namespace tallyrig::testing {

inline constexpr const char* kCjkFontPath = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// One renderer per thread: loading the font collection takes a while.
inline cv::freetype::FreeType2& cjkFont() {
  thread_local cv::Ptr<cv::freetype::FreeType2> font = [] {
    cv::Ptr<cv::freetype::FreeType2> loaded = cv::freetype::createFreeType2();
    loaded->loadFontData(kCjkFontPath, 0);
    return loaded;
  }();
  return *font;
}

// text centred on (centreX, centreY), glyphs heightPx tall, anti-aliased.
inline void drawCentredText(SyntheticFrame& frame, const std::string& text, int centreX, int centreY, int heightPx,
                            Rgb colour) {
  cv::Mat rgba(frame.height(), frame.width(), CV_8UC4, frame.mutablePixels(), static_cast<size_t>(frame.stride()));
  int baseline = 0;
  const cv::Size size = cjkFont().getTextSize(text, heightPx, -1, &baseline);
  // The renderer draws on three-channel pictures only: draw on an RGB copy of the
  // text's box and put it back.
  cv::Rect box(centreX - size.width / 2 - 2, centreY - heightPx, size.width + 4, 2 * heightPx);
  box &= cv::Rect(0, 0, frame.width(), frame.height());
  if (box.empty()) return;
  cv::Mat rgb;
  cv::cvtColor(rgba(box), rgb, cv::COLOR_RGBA2RGB);
  const cv::Point origin(centreX - box.x - size.width / 2, centreY - box.y + size.height / 2);
  cjkFont().putText(rgb, text, origin, heightPx, cv::Scalar(colour.r, colour.g, colour.b), -1, cv::LINE_AA, true);
  cv::Mat back;
  cv::cvtColor(rgb, back, cv::COLOR_RGB2RGBA);
  back.copyTo(rgba(box));
}

struct Button {
  std::string label;
  Rgb colour;
};

// The drawn buttons' boxes in frame pixels, left to right.
struct ButtonBox {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

// A row of capsule buttons of w x h pixels starting at (x, y), gap pixels apart (0:
// touching), each with its white label.
inline std::vector<ButtonBox> drawButtonRow(SyntheticFrame& frame, int x, int y, int w, int h, int gap,
                                            const std::vector<Button>& buttons) {
  std::vector<ButtonBox> boxes;
  for (const Button& button : buttons) {
    frame.fillCapsule(x, y, w, h, button.colour);
    if (!button.label.empty()) {
      drawCentredText(frame, button.label, x + w / 2, y + h / 2, h * 9 / 20, Rgb{255, 255, 255});
    }
    boxes.push_back({x, y, w, h});
    x += w + gap;
  }
  return boxes;
}

}  // namespace tallyrig::testing
