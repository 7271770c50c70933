/*
 * Tests a pixel against a colour rule and derives new rules from given ones. A pixel matches when
 * it passes the channel bounds, then the spread, the dominance and the pairwise differences; an
 * optional limit that is unset tests nothing. The derived rule is an ordinary record, so it goes
 * through the same test as the rule it came from.
 */
#include "common/color_rule.h"

#include <algorithm>

namespace tallyrig {

namespace {

bool outside(int32_t value, const std::optional<int32_t>& low, const std::optional<int32_t>& high) {
  // Both limits are inclusive, and either one may be missing on its own.
  return (low && value < *low) || (high && value > *high);
}

bool passesDominance(const ColorRule& rule, int32_t r, int32_t g, int32_t b) {
  // Dominance needs both the channel and the margin; with one of them unset the test passes.
  if (!rule.dominant_channel || !rule.min_dominance) return true;
  int32_t named = 0;
  int32_t others = 0;
  switch (*rule.dominant_channel) {
    case 0: named = r; others = std::max(g, b); break;
    case 1: named = g; others = std::max(r, b); break;
    case 2: named = b; others = std::max(r, g); break;
    default: return true;  // an unknown channel tests nothing
  }
  // For channel 0, margin 45 and the pixel (150, 100, 110), 150 - 110 = 40 fails; red 155 would
  // just pass.
  return named - others >= *rule.min_dominance;
}

// New maximum of the red or green channel: bright sources get a fixed dark band.
int32_t darkGlyphRedGreenMax(int32_t sourceMax) {
  // The three bands join without a jump: 160 gives 90, 161 gives 91, 220 gives 150 and 221 stays
  // at 150.
  if (sourceMax >= 221) return 150;
  if (sourceMax >= 161) return sourceMax - 70;
  return 90;
}

int32_t darkGlyphBlueMax(int32_t sourceMax) {
  if (sourceMax >= 181) return 130;
  if (sourceMax >= 121) return sourceMax - 50;
  return 70;
}

int32_t darkGlyphMin(int32_t sourceMin, int32_t drop, int32_t newMax) {
  // std::clamp needs its low bound not above its high one, hence the inner max. A minimum of 200
  // with drop 190 gives 10; an unset -1 falls below zero and becomes 0.
  return std::clamp(sourceMin - drop, 0, std::max(newMax, 0));
}

}  // namespace

bool ColorRule::matches(int32_t r, int32_t g, int32_t b) const {
  if (r < r_min || r > r_max || g < g_min || g > g_max || b < b_min || b > b_max) return false;
  if (max_channel_delta) {
    const int32_t spread = std::max({r, g, b}) - std::min({r, g, b});
    if (spread > *max_channel_delta) return false;
  }
  if (!passesDominance(*this, r, g, b)) return false;
  if (outside(r - g, r_minus_g_min, r_minus_g_max)) return false;
  if (outside(r - b, r_minus_b_min, r_minus_b_max)) return false;
  if (outside(g - b, g_minus_b_min, g_minus_b_max)) return false;
  return true;
}

bool isNearWhite(int32_t r, int32_t g, int32_t b) {
  const int32_t low = std::min({r, g, b});
  const int32_t high = std::max({r, g, b});
  return low > 180 && high - low < 31;
}

std::vector<ColorRule> defaultEvidenceRules() {
  ColorRule dark;
  dark.r_min = 0, dark.r_max = 75;
  dark.g_min = 0, dark.g_max = 75;
  dark.b_min = 0, dark.b_max = 75;
  dark.max_channel_delta = 45;

  ColorRule red;
  red.r_min = 140, red.r_max = 255;
  red.g_min = 0, red.g_max = 100;
  red.b_min = 0, red.b_max = 110;
  red.dominant_channel = 0;
  red.min_dominance = 45;
  return {dark, red};
}

std::vector<ColorRule> toNativeColorRules(const std::vector<ColorRule>& rules) { return rules; }

ColorRule deriveDarkGlyphRule(const ColorRule& rule) {
  ColorRule dark;
  dark.id = rule.id + "_dark_glyph_evidence";
  dark.r_max = darkGlyphRedGreenMax(rule.r_max);
  dark.g_max = darkGlyphRedGreenMax(rule.g_max);
  dark.b_max = darkGlyphBlueMax(rule.b_max);
  dark.r_min = darkGlyphMin(rule.r_min, 190, dark.r_max);
  dark.g_min = darkGlyphMin(rule.g_min, 190, dark.g_max);
  dark.b_min = darkGlyphMin(rule.b_min, 140, dark.b_max);
  // Glyph edges may spread more than the card colour: a limit of 45 becomes 80, and the result
  // stops at 150.
  dark.max_channel_delta =
      rule.max_channel_delta ? std::min(*rule.max_channel_delta + 35, 150) : 125;
  // The source limit is first held to a bound, then widened, so a strict rule still leaves room
  // for dark pixels: a red minus green minimum of 10 becomes -30, and one of -100 becomes -80.
  dark.r_minus_g_min = rule.r_minus_g_min ? std::max(*rule.r_minus_g_min, -40) - 40 : -80;
  dark.r_minus_g_max = rule.r_minus_g_max ? std::min(*rule.r_minus_g_max, 50) + 30 : 70;
  dark.r_minus_b_min = rule.r_minus_b_min ? std::max(*rule.r_minus_b_min, 35) - 70 : -35;
  dark.r_minus_b_max = rule.r_minus_b_max ? std::min(*rule.r_minus_b_max, 110) + 45 : 150;
  dark.g_minus_b_min = rule.g_minus_b_min ? std::max(*rule.g_minus_b_min, 25) - 45 : -20;
  dark.g_minus_b_max = rule.g_minus_b_max ? std::min(*rule.g_minus_b_max, 95) + 35 : 130;
  // The dominance fields stay unset, so a dark glyph need not keep the leading channel of its
  // card.
  return dark;
}

}  // namespace tallyrig
