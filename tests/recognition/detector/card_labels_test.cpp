/*
 * Checks the table from class index to card label and the text shown for a label, with unknown and
 * null input.
 */
#include <gtest/gtest.h>

#include <string>

#include "recognition/detector/card_labels.h"

namespace {
using tallyrig::detector::cardDisplayText;
using tallyrig::detector::cardLabelOf;

TEST(CardLabels, ClassIndexTable) {
  struct Case {
    int index;
    const char* label;
  };
  // R cards take 0 to 12 and B cards 13 to 25, so BK is 13 + 12.
  const Case cases[] = {{0, "RA"}, {9, "R10"}, {12, "RK"}, {13, "BA"},
                        {25, "BK"}, {26, "D"}, {27, "X"}};
  for (const auto& c : cases) EXPECT_STREQ(cardLabelOf(c.index), c.label) << c.index;
  EXPECT_EQ(cardLabelOf(-1), nullptr);
  EXPECT_EQ(cardLabelOf(28), nullptr);
}

TEST(CardLabels, DisplayText) {
  struct Case {
    const char* label;
    const char* text;
  };
  // Labels outside the table come back unchanged.
  const Case cases[] = {{"R10", "10"}, {"BK", "K"}, {"D", "大王"}, {"X", "小王"},
                        {"R", "R"},    {"DX", "DX"}, {"", ""}};
  for (const auto& c : cases) EXPECT_STREQ(cardDisplayText(c.label), c.text) << c.label;
  EXPECT_EQ(cardDisplayText(nullptr), nullptr);
}

}  // namespace
