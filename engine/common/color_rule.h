// One pixel colour test and the built-in rules made from it. The preprocessing
// script's rule lists and the lists region analysis tests sample points with hold
// this same record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tallyrig {

struct ColorRule {
  std::string id;
  // Channel bounds, inclusive; -1 when not given (an unset maximum admits nothing).
  int32_t r_min = -1;
  int32_t r_max = -1;
  int32_t g_min = -1;
  int32_t g_max = -1;
  int32_t b_min = -1;
  int32_t b_max = -1;
  std::optional<int32_t> max_channel_delta;
  std::optional<int32_t> dominant_channel;  // 0 red, 1 green, 2 blue
  std::optional<int32_t> min_dominance;
  std::optional<int32_t> r_minus_g_min;
  std::optional<int32_t> r_minus_g_max;
  std::optional<int32_t> r_minus_b_min;
  std::optional<int32_t> r_minus_b_max;
  std::optional<int32_t> g_minus_b_min;
  std::optional<int32_t> g_minus_b_max;

  bool matches(int32_t r, int32_t g, int32_t b) const;
};

// Smallest channel above 180 and a channel spread below 31.
bool isNearWhite(int32_t r, int32_t g, int32_t b);

// The dark-glyph and red-glyph rules, in this order, both without id.
std::vector<ColorRule> defaultEvidenceRules();

// The rule list region analysis tests; the script's and the native lists share
// one record, so this is an ordered copy.
std::vector<ColorRule> toNativeColorRules(const std::vector<ColorRule>& rules);

// Evidence rule for the dark glyphs printed on cards of the given bright colour.
ColorRule deriveDarkGlyphRule(const ColorRule& rule);

}  // namespace tallyrig
