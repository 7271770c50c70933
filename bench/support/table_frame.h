// A 1920 x 1080 card table drawn for the region-analysis benchmarks: green felt,
// cream cards with a dark rank glyph and a red suit mark, orange ring timers.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/color_rule.h"
#include "common/frame_input.h"

namespace tallyrig::bench {

constexpr int kTableWidth = 1920;
constexpr int kTableHeight = 1080;
constexpr int kTableStride = 4 * kTableWidth;

struct Rgb {
  uint8_t r, g, b;
};

class TableFrame {
 public:
  TableFrame() : pixels_(static_cast<size_t>(kTableStride) * kTableHeight) {
    fill(0, 0, kTableWidth, kTableHeight, {30, 110, 60});
  }

  // The usual table: a 17-card hand row and two play groups.
  static TableFrame typical() {
    TableFrame frame;
    for (int i = 0; i < 17; ++i) frame.card(380 + i * 62, 880);
    for (int i = 0; i < 5; ++i) frame.card(480 + i * 35, 420);
    for (int i = 0; i < 3; ++i) frame.card(1200 + i * 35, 380);
    return frame;
  }

  const uint8_t* data() const { return pixels_.data(); }
  FrameInput input(int64_t timestampMs) const {
    return {pixels_.data(), kTableWidth, kTableHeight, kTableStride, timestampMs};
  }

  void card(int x, int y) {
    fill(x, y, 110, 160, {245, 245, 240});
    fill(x + 8, y + 8, 18, 30, {20, 20, 25});
    fill(x + 8, y + 44, 18, 18, {200, 30, 40});
  }
  void ring(int cx, int cy, int radius, Rgb c = {240, 140, 20}) {
    for (int y = cy - radius - 6; y <= cy + radius + 6; ++y) {
      for (int x = cx - radius - 6; x <= cx + radius + 6; ++x) {
        const double d = std::hypot(x - cx, y - cy);
        if (d >= radius - 4 && d <= radius + 4) set(x, y, c);
      }
    }
  }

 private:
  void set(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= kTableWidth || y >= kTableHeight) return;
    uint8_t* p = &pixels_[static_cast<size_t>(y) * kTableStride + 4 * static_cast<size_t>(x)];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
  }
  void fill(int x, int y, int w, int h, Rgb c) {
    for (int py = y; py < y + h; ++py) {
      for (int px = x; px < x + w; ++px) set(px, py, c);
    }
  }
  std::vector<uint8_t> pixels_;
};

inline ColorRule timerOrangeRule() {
  ColorRule rule;
  rule.id = "timer_orange";
  rule.r_min = 200, rule.r_max = 255, rule.g_min = 100, rule.g_max = 180;
  rule.b_min = 0, rule.b_max = 60;
  return rule;
}

inline ColorRule cardCreamRule() {
  ColorRule rule;
  rule.id = "card_cream";
  rule.r_min = 225, rule.r_max = 255, rule.g_min = 215, rule.g_max = 250;
  rule.b_min = 170, rule.b_max = 215;
  return rule;
}

}  // namespace tallyrig::bench
