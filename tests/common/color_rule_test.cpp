/*
 * Covers colour rules from matching a single pixel to building rule lists and deriving new rules.
 * The helpers at the top make rules for the matching table, where each row sits on or just past
 * one limit. Later tests pin down the default rules, how they are joined with configured ones, and
 * the numbers deriveDarkGlyphRule computes from a source rule. Those numbers are exact, so
 * changing a constant in the derivation shows up here.
 */
#include <gtest/gtest.h>

#include "common/color_rule.h"
#include "config/color_rule_groups.h"

namespace {

using tallyrig::ColorRule;

// Bounds are inclusive. A minimum of -1 lets zero through, but a maximum of -1 admits no pixel, so
// a rule needs all three maxima set before it can match.
ColorRule boundsRule(int rMin, int rMax, int gMin, int gMax, int bMin, int bMax) {
  ColorRule rule;
  rule.r_min = rMin, rule.r_max = rMax;
  rule.g_min = gMin, rule.g_max = gMax;
  rule.b_min = bMin, rule.b_max = bMax;
  return rule;
}

struct MatchCase {
  const char* name;
  ColorRule rule;
  int r, g, b;
  bool expected;
};

// Takes the rule by value and returns the changed copy, so a base rule can serve many rows; the
// next two helpers do the same.
ColorRule withSpread(ColorRule rule, int spread) {
  rule.max_channel_delta = spread;
  return rule;
}

ColorRule withDominance(ColorRule rule, std::optional<int> channel, std::optional<int> margin) {
  rule.dominant_channel = channel;
  rule.min_dominance = margin;
  return rule;
}

// An empty optional leaves that limit off. The rows pass {} for it, so each one tests a single
// channel difference.
ColorRule withDifferences(ColorRule rule, std::optional<int> rgMin, std::optional<int> rgMax,
                          std::optional<int> rbMin, std::optional<int> rbMax,
                          std::optional<int> gbMin, std::optional<int> gbMax) {
  rule.r_minus_g_min = rgMin, rule.r_minus_g_max = rgMax;
  rule.r_minus_b_min = rbMin, rule.r_minus_b_max = rbMax;
  rule.g_minus_b_min = gbMin, rule.g_minus_b_max = gbMax;
  return rule;
}

TEST(ColorRuleMatches, TestsEveryLimitAtItsEdge) {
  const ColorRule box = boundsRule(100, 200, 50, 150, 0, 255);
  const ColorRule noMinima = boundsRule(-1, 120, -1, 120, -1, 120);
  const ColorRule open = boundsRule(-1, 255, -1, 255, -1, 255);
  // Spread is the largest channel minus the smallest: 100,145,120 gives 45. Dominance is the
  // chosen channel minus the larger of the other two: 200 - 155 = 45 passes and 200 - 156 = 44
  // does not. It is tested only when both a known channel (0, 1 or 2) and a margin are set.
  const MatchCase cases[] = {
      {"inside", box, 150, 100, 10, true},
      {"r at min", box, 100, 100, 10, true},
      {"r below min", box, 99, 100, 10, false},
      {"r at max", box, 200, 100, 10, true},
      {"r above max", box, 201, 100, 10, false},
      {"g below min", box, 150, 49, 10, false},
      {"g above max", box, 150, 151, 10, false},
      {"unset maximum admits nothing", boundsRule(0, -1, 0, 255, 0, 255), 0, 0, 0, false},
      {"unset b maximum admits nothing", boundsRule(0, 255, 0, 255, 0, -1), 0, 0, 0, false},
      {"no minima from zero", noMinima, 0, 0, 0, true},
      {"no minima up to the maxima", noMinima, 120, 120, 120, true},
      {"spread at limit", withSpread(open, 45), 100, 145, 120, true},
      {"spread over limit", withSpread(open, 45), 100, 146, 120, false},
      {"red dominance at margin", withDominance(open, 0, 45), 200, 155, 100, true},
      {"red dominance short", withDominance(open, 0, 45), 200, 156, 100, false},
      {"green dominance", withDominance(open, 1, 10), 100, 120, 110, true},
      {"blue dominance short", withDominance(open, 2, 10), 100, 100, 109, false},
      {"margin without channel tests nothing", withDominance(open, std::nullopt, 200), 0, 0, 0,
       true},
      {"channel without margin tests nothing", withDominance(open, 0, std::nullopt), 0, 200, 0,
       true},
      {"unknown channel tests nothing", withDominance(open, 5, 200), 0, 0, 0, true},
      {"r-g at min", withDifferences(open, -10, 10, {}, {}, {}, {}), 90, 100, 0, true},
      {"r-g below min", withDifferences(open, -10, 10, {}, {}, {}, {}), 89, 100, 0, false},
      {"r-g above max", withDifferences(open, -10, 10, {}, {}, {}, {}), 111, 100, 0, false},
      {"r-b below min", withDifferences(open, {}, {}, 5, {}, {}, {}), 104, 0, 100, false},
      {"r-b above max", withDifferences(open, {}, {}, {}, 5, {}, {}), 106, 0, 100, false},
      {"g-b below min", withDifferences(open, {}, {}, {}, {}, 0, {}), 0, 99, 100, false},
      {"g-b above max", withDifferences(open, {}, {}, {}, {}, {}, 0), 0, 101, 100, false},
      {"g-b at max", withDifferences(open, {}, {}, {}, {}, {}, 0), 0, 100, 100, true},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(c.rule.matches(c.r, c.g, c.b), c.expected) << c.name;
  }
}

TEST(ColorRuleMatches, NearWhiteEdges) {
  struct Case {
    int r, g, b;
    bool expected;
  };
  // The rows fit two conditions: each channel above 180, and a spread of at most 30. 190,190,220
  // is just inside; 190,190,221 is not, and 180,200,200 fails on its red.
  const Case cases[] = {
      {181, 181, 211, true},   {180, 200, 200, false}, {190, 190, 221, false},
      {190, 190, 220, true},   {255, 255, 255, true},  {200, 200, 200, true},
      {181, 211, 181, true},   {181, 212, 181, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tallyrig::isNearWhite(c.r, c.g, c.b), c.expected)
        << c.r << "," << c.g << "," << c.b;
  }
}

TEST(DefaultEvidenceRules, DarkThenRedGlyph) {
  const auto rules = tallyrig::defaultEvidenceRules();
  // ASSERT, because the references below would be invalid with fewer than two rules.
  ASSERT_EQ(rules.size(), 2u);
  const ColorRule& dark = rules[0];
  const ColorRule& red = rules[1];
  EXPECT_TRUE(dark.id.empty());
  EXPECT_TRUE(red.id.empty());
  EXPECT_TRUE(dark.matches(75, 75, 75));
  EXPECT_TRUE(dark.matches(0, 45, 0));
  EXPECT_FALSE(dark.matches(0, 46, 0));  // spread limit 45
  // The spread is only 6, so this fails on the red maximum of 75 alone.
  EXPECT_FALSE(dark.matches(76, 70, 70));
  EXPECT_FALSE(dark.dominant_channel.has_value());
  EXPECT_FALSE(dark.r_minus_g_min.has_value());

  EXPECT_TRUE(red.matches(200, 100, 110));
  EXPECT_TRUE(red.matches(255, 0, 0));
  EXPECT_TRUE(red.matches(145, 100, 0));   // dominance exactly 45
  EXPECT_FALSE(red.matches(144, 100, 0));  // dominance 44
  EXPECT_FALSE(red.matches(160, 50, 116)); // b above 110
  EXPECT_FALSE(red.max_channel_delta.has_value());
}

TEST(BuildEvidenceRules, DefaultsFirstOrAsFallback) {
  using tallyrig::config::buildEvidenceRules;
  using tallyrig::config::EvidenceColorRules;
  ColorRule script = boundsRule(1, 2, 3, 4, 5, 6);
  script.id = "script";

  EvidenceColorRules evidence;
  evidence.rules = {script};
  auto rules = buildEvidenceRules(evidence);
  ASSERT_EQ(rules.size(), 3u);
  // The defaults are recognised by one bound each: 75 is the dark rule's red maximum and 140 the
  // red rule's red minimum.
  EXPECT_EQ(rules[0].r_max, 75);
  EXPECT_EQ(rules[1].r_min, 140);
  EXPECT_EQ(rules[2].id, "script");

  evidence.include_defaults = false;
  rules = buildEvidenceRules(evidence);
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].id, "script");

  // With no configured rules left, the defaults come back although they are switched off, so the
  // result is not an empty list.
  evidence.rules.clear();
  rules = buildEvidenceRules(evidence);
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].r_max, 75);

  evidence.include_defaults = true;
  evidence.enabled = false;  // not looked at here
  EXPECT_EQ(buildEvidenceRules(evidence).size(), 2u);
}

TEST(ToNativeColorRules, KeepsOrderAndFields) {
  ColorRule a = boundsRule(1, 2, 3, 4, 5, 6);
  a.id = "a";
  a.g_minus_b_max = -7;
  ColorRule b;
  b.id = "b";
  const auto native = tallyrig::toNativeColorRules({a, b});
  ASSERT_EQ(native.size(), 2u);
  EXPECT_EQ(native[0].id, "a");
  EXPECT_EQ(native[0].b_max, 6);
  EXPECT_EQ(native[0].g_minus_b_max, -7);
  EXPECT_EQ(native[1].id, "b");
  // A maximum that was never set stays -1 through the conversion and is not widened to 255.
  EXPECT_EQ(native[1].r_max, -1);
}

TEST(DeriveDarkGlyphRule, BrightCardExample) {
  ColorRule source = boundsRule(200, 255, 180, 240, 150, 200);
  source.id = "card_white";
  // Dominance is set on the source to show that it is not carried over: the derived rule has
  // neither channel nor margin.
  source.dominant_channel = 0;
  source.min_dominance = 20;
  const ColorRule dark = tallyrig::deriveDarkGlyphRule(source);
  EXPECT_EQ(dark.id, "card_white_dark_glyph_evidence");
  // Minima move down and stop at zero: red 200 - 190 = 10, green 180 - 190 becomes 0, blue 150 -
  // 140 = 10.
  EXPECT_EQ(dark.r_min, 10);
  EXPECT_EQ(dark.r_max, 150);
  EXPECT_EQ(dark.g_min, 0);
  EXPECT_EQ(dark.g_max, 150);
  EXPECT_EQ(dark.b_min, 10);
  EXPECT_EQ(dark.b_max, 130);
  // The source sets no spread or difference limits, so this value and the six below are those used
  // when there is nothing to shift.
  EXPECT_EQ(dark.max_channel_delta, 125);
  EXPECT_EQ(dark.r_minus_g_min, -80);
  EXPECT_EQ(dark.r_minus_g_max, 70);
  EXPECT_EQ(dark.r_minus_b_min, -35);
  EXPECT_EQ(dark.r_minus_b_max, 150);
  EXPECT_EQ(dark.g_minus_b_min, -20);
  EXPECT_EQ(dark.g_minus_b_max, 130);
  EXPECT_FALSE(dark.dominant_channel.has_value());
  EXPECT_FALSE(dark.min_dominance.has_value());
}

TEST(DeriveDarkGlyphRule, MaximumBandsAtTheirEdges) {
  struct Case {
    int sourceMax;
    int redGreenMax;
    int blueMax;
  };
  // The rows fit a shift held within a band. Red and green are the source minus 70, kept in 90 to
  // 150: 181 gives 111, and 121 gives 90. Blue is the source minus 50, kept in 70 to 130: 161
  // gives 111. An unset maximum of -1 lands on the lower ends, 90 and 70.
  const Case cases[] = {
      {255, 150, 130}, {221, 150, 130}, {220, 150, 130}, {181, 111, 130}, {180, 110, 130},
      {161, 91, 111},  {160, 90, 110},  {121, 90, 71},   {120, 90, 70},   {-1, 90, 70},
  };
  for (const Case& c : cases) {
    const ColorRule dark =
        tallyrig::deriveDarkGlyphRule(boundsRule(-1, c.sourceMax, -1, c.sourceMax, -1,
                                                             c.sourceMax));
    EXPECT_EQ(dark.r_max, c.redGreenMax) << c.sourceMax;
    EXPECT_EQ(dark.g_max, c.redGreenMax) << c.sourceMax;
    EXPECT_EQ(dark.b_max, c.blueMax) << c.sourceMax;
    EXPECT_EQ(dark.r_min, 0);  // an unset minimum gives 0
    EXPECT_EQ(dark.b_min, 0);
  }
}

TEST(DeriveDarkGlyphRule, SourceLimitsShiftAndClamp) {
  // High minima and explicit limits, so that shifts and caps both show in the results. Red is 255
  // - 190 = 65, green 250 - 190 = 60 and blue 255 - 140 = 115.
  ColorRule source = boundsRule(255, 255, 250, 255, 255, 255);
  source.max_channel_delta = 130;
  source.r_minus_g_min = -100;
  source.r_minus_g_max = 100;
  source.r_minus_b_min = 0;
  source.r_minus_b_max = 0;
  source.g_minus_b_min = 60;
  source.g_minus_b_max = 60;
  const ColorRule dark = tallyrig::deriveDarkGlyphRule(source);
  EXPECT_EQ(dark.r_min, 65);
  EXPECT_EQ(dark.g_min, 60);
  EXPECT_EQ(dark.b_min, 115);
  EXPECT_EQ(dark.max_channel_delta, 150);  // 165 capped
  EXPECT_EQ(dark.r_minus_g_min, -80);      // max(-100, -40) - 40
  EXPECT_EQ(dark.r_minus_g_max, 80);       // min(100, 50) + 30
  EXPECT_EQ(dark.r_minus_b_min, -35);      // max(0, 35) - 70
  EXPECT_EQ(dark.r_minus_b_max, 45);       // min(0, 110) + 45
  EXPECT_EQ(dark.g_minus_b_min, 15);       // max(60, 25) - 45
  EXPECT_EQ(dark.g_minus_b_max, 95);       // min(60, 95) + 35

  source.b_max = 100;  // the new blue maximum is 70, so the minimum stops there
  // Without the stop, the minimum of 115 would lie above the maximum of 70 and the derived rule
  // could match nothing.
  EXPECT_EQ(tallyrig::deriveDarkGlyphRule(source).b_min, 70);
  source.max_channel_delta = 10;
  // 10 + 35 = 45, well under the cap of 150 that applied above.
  EXPECT_EQ(tallyrig::deriveDarkGlyphRule(source).max_channel_delta, 45);
}

}  // namespace
