// RGBA frames drawn by the tests and the benchmarks: a table colour, filled
// rectangles, rings and pictures painted pixel by pixel. The one drawing library for
// test pictures; extend it rather than writing another. Blended pixels make
// antialiased shapes (support/suit_marks.h draws the suit marks with them).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "common/frame_input.h"

namespace tallyrig::testing {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
};

inline constexpr Rgb kTableGreen{30, 110, 60};
inline constexpr Rgb kCardWhite{245, 245, 240};
inline constexpr Rgb kGlyphBlack{20, 20, 25};
inline constexpr Rgb kHandGrey{170, 168, 165};
inline constexpr Rgb kTimerOrange{240, 140, 20};
// Button colours of game clients' turn prompts, and a dark backdrop behind them.
inline constexpr Rgb kButtonOrange{245, 150, 30};
inline constexpr Rgb kButtonGreen{40, 175, 80};
inline constexpr Rgb kButtonBlue{45, 120, 225};
inline constexpr Rgb kButtonGrey{150, 150, 155};
inline constexpr Rgb kBackdropDark{28, 40, 52};

class SyntheticFrame {
 public:
  SyntheticFrame(int width, int height, Rgb background, int padding = 0)
      : SyntheticFrame(width, height, 4 * width + padding, static_cast<size_t>(4 * width + padding) * height,
                       background) {}

  // A frame whose buffer ends right after the last row's pixels, as a view into a
  // larger picture does, so that reading a whole row stride past the last row is caught
  // by AddressSanitizer. A rowStride of 0 means 4 x width.
  static SyntheticFrame tight(int width, int height, int rowStride = 0, Rgb background = {}) {
    const int stride = rowStride > 0 ? rowStride : 4 * width;
    const size_t bytes = height > 0 ? static_cast<size_t>(height - 1) * stride + 4 * static_cast<size_t>(width) : 0;
    return SyntheticFrame(width, height, stride, bytes, background);
  }

  // Every pixel painted with the colour paint(x, y) gives.
  void paint(const std::function<Rgb(int, int)>& paint) {
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) setPixel(x, y, paint(x, y));
    }
  }

  void setPixel(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = &pixels_[static_cast<size_t>(y) * stride_ + 4 * static_cast<size_t>(x)];
    p[0] = colour.r, p[1] = colour.g, p[2] = colour.b, p[3] = 255;
  }

  Rgb pixelAt(int x, int y) const {
    const uint8_t* p = &pixels_[static_cast<size_t>(y) * stride_ + 4 * static_cast<size_t>(x)];
    return {p[0], p[1], p[2]};
  }

  // The pixels of the rectangle that `match` accepts painted with `colour`: a card
  // face of another tint, say, with its glyphs kept.
  void recolour(int x, int y, int w, int h, const std::function<bool(Rgb)>& match, Rgb colour) {
    for (int py = std::max(y, 0); py < std::min(y + h, height_); ++py) {
      for (int px = std::max(x, 0); px < std::min(x + w, width_); ++px) {
        if (match(pixelAt(px, py))) setPixel(px, py, colour);
      }
    }
  }

  // Mixes `colour` over the pixel by `coverage` (0..1), as an antialiased edge does.
  void blendPixel(int x, int y, Rgb colour, double coverage) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0.0) return;
    const Rgb under = pixelAt(x, y);
    const auto mix = [coverage](uint8_t a, uint8_t b) {
      return static_cast<uint8_t>(std::lround(a * (1.0 - coverage) + b * coverage));
    };
    setPixel(x, y, {mix(under.r, colour.r), mix(under.g, colour.g), mix(under.b, colour.b)});
  }

  void fillRect(int x, int y, int w, int h, Rgb colour) {
    for (int py = y; py < y + h; ++py) {
      for (int px = x; px < x + w; ++px) setPixel(px, py, colour);
    }
  }

  // Plain card faces side by side from (x, y), `step` pixels apart (overlapping like
  // a fanned hand when step < cardW), each with a dark corner glyph where its
  // visible strip begins: the mark evidence rules look for on a card.
  void drawCardRow(int x, int y, int count, int cardW, int cardH, int step) {
    for (int i = 0; i < count; ++i) fillRect(x + i * step, y, cardW, cardH, kCardWhite);
    const int glyphW = std::max(2, std::min(step, cardW) / 3);
    const int glyphH = std::max(3, cardH / 4);
    for (int i = 0; i < count; ++i) fillRect(x + i * step + 2, y + 3, glyphW, glyphH, kGlyphBlack);
  }

  // Annulus between the two radii; angles from gapStart over gapLength radians
  // (measured like atan2 on image coordinates) are left undrawn.
  void drawRing(double cx, double cy, double innerRadius, double outerRadius, Rgb colour,
                double gapStart = 0.0, double gapLength = 0.0) {
    const int x0 = static_cast<int>(std::floor(cx - outerRadius - 1));
    const int x1 = static_cast<int>(std::ceil(cx + outerRadius + 1));
    const int y0 = static_cast<int>(std::floor(cy - outerRadius - 1));
    const int y1 = static_cast<int>(std::ceil(cy + outerRadius + 1));
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        const double d = std::hypot(x - cx, y - cy);
        if (d < innerRadius || d > outerRadius) continue;
        double angle = std::atan2(y - cy, x - cx);
        if (angle < 0) angle += 2 * std::numbers::pi;
        double offset = angle - gapStart;
        if (offset < 0) offset += 2 * std::numbers::pi;
        if (gapLength > 0 && offset < gapLength) continue;
        setPixel(x, y, colour);
      }
    }
  }

  // A capsule (a rectangle whose ends are half circles of radius h / 2) filling the
  // box x <= px < x + w, y <= py < y + h; a pixel is painted when its centre is inside.
  void fillCapsule(int x, int y, int w, int h, Rgb colour) {
    const double radius = h / 2.0;
    const double centreY = y + radius;
    const double leftCentre = x + radius;
    const double rightCentre = x + w - radius;
    for (int py = y; py < y + h; ++py) {
      for (int px = x; px < x + w; ++px) {
        const double cx = px + 0.5;
        const double cy = py + 0.5;
        const double nearest = cx < leftCentre ? leftCentre : (cx > rightCentre ? rightCentre : cx);
        if (std::hypot(cx - nearest, cy - centreY) <= radius) setPixel(px, py, colour);
      }
    }
  }

  uint8_t* mutablePixels() { return pixels_.data(); }

  // Every pixel its own colour, a hash of its position and the seed, so that a picture
  // shifted, cropped wrongly or mixed with another window's shows mismatches.
  void drawCapturePattern(uint32_t seed) {
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) setPixel(x, y, capturePatternColour(x, y, seed));
    }
  }

  static Rgb capturePatternColour(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^ seed * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return {static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h >> 16)};
  }

  FrameInput input(int64_t timestampMs = 0) const {
    return {pixels_.data(), width_, height_, stride_, timestampMs};
  }

  const uint8_t* pixels() const { return pixels_.data(); }
  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return stride_; }

 private:
  SyntheticFrame(int width, int height, int stride, size_t bytes, Rgb background)
      : width_(width), height_(height), stride_(stride), pixels_(bytes, 0) {
    fillRect(0, 0, width, height, background);
  }

  int width_;
  int height_;
  int stride_;
  std::vector<uint8_t> pixels_;
};

}  // namespace tallyrig::testing
