// A 1920 x 1080 card table drawn for the region-analysis benchmarks: green felt,
// cream cards with a dark rank glyph and a red suit mark, orange ring timers.
#pragma once

#include <cstdint>

#include "common/color_rule.h"
#include "common/frame_input.h"
#include "support/synthetic_frame.h"

namespace tallyrig::bench {

constexpr int kTableWidth = 1920;
constexpr int kTableHeight = 1080;
constexpr int kTableStride = 4 * kTableWidth;

class TableFrame {
 public:
  TableFrame() : frame_(kTableWidth, kTableHeight, testing::kTableGreen) {}

  // The usual table: a 17-card hand row and two play groups.
  static TableFrame typical() {
    TableFrame table;
    for (int i = 0; i < 17; ++i) table.card(380 + i * 62, 880);
    for (int i = 0; i < 5; ++i) table.card(480 + i * 35, 420);
    for (int i = 0; i < 3; ++i) table.card(1200 + i * 35, 380);
    return table;
  }

  const uint8_t* data() const { return frame_.pixels(); }
  FrameInput input(int64_t timestampMs) const { return frame_.input(timestampMs); }

  void card(int x, int y) {
    frame_.fillRect(x, y, 110, 160, testing::kCardWhite);
    frame_.fillRect(x + 8, y + 8, 18, 30, testing::kGlyphBlack);
    frame_.fillRect(x + 8, y + 44, 18, 18, kSuitRed);
  }
  void ring(int cx, int cy, int radius, testing::Rgb colour = testing::kTimerOrange) {
    frame_.drawRing(cx, cy, radius - 4, radius + 4, colour);
  }

 private:
  static constexpr testing::Rgb kSuitRed{200, 30, 40};
  testing::SyntheticFrame frame_;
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
