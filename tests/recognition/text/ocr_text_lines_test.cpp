/*
 * Checks how orderTextLines groups boxes into lines by vertical centre and sorts them into reading
 * order. Its result refers to boxes by their index in the input, next to the joined text, the code
 * points and the median height. The tests build boxes from a centre with boxAt, since the centre
 * is what decides the line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/text/ocr_text_lines.h"

namespace {
using tallyrig::text::OcrTextBox;
using tallyrig::text::orderTextLines;

// A box of height 8 whose vertical centre is cy.
OcrTextBox boxAt(float x, float cy, std::string text, float height = 8.0F) {
  return OcrTextBox{x, cy - height / 2.0F, 20.0F, height, std::move(text)};
}

TEST(OrderTextLines, GroupsBoxesIntoLinesInReadingOrder) {
  struct Case {
    const char* name;
    std::vector<OcrTextBox> boxes;
    std::string text;
    std::vector<std::vector<size_t>> lines;
  };
  // In the second row, b is 4 from the seed a and joins it. c is only 3 from b but 7 from a, so it
  // starts a line of its own.
  const std::vector<Case> cases = {
      {"two lines, smaller x first",
       {boxAt(50, 10, "B"), boxAt(10, 12, "A"), boxAt(5, 30, "C")},
       "A B C",
       {{1, 0}, {2}}},
      {"boxes join the seed only, not each other",
       {boxAt(0, 10, "a"), boxAt(10, 14, "b"), boxAt(20, 17, "c")},
       "a b c",
       {{0, 1}, {2}}},
      {"lines top to bottom whatever the input order",
       {boxAt(0, 40, "low"), boxAt(0, 10, "high")},
       "high low",
       {{1}, {0}}},
      {"empty text keeps its separator",
       {boxAt(0, 10, "a"), boxAt(30, 10, ""), boxAt(60, 10, "b")},
       "a  b",
       {{0, 1, 2}}},
      {"equal centre and x keep input order",
       {boxAt(0, 10, "first"), boxAt(0, 10, "second")},
       "first second",
       {{0, 1}}},
  };
  for (const Case& c : cases) {
    const auto ordered = orderTextLines(c.boxes);
    EXPECT_EQ(ordered.text, c.text) << c.name;
    ASSERT_EQ(ordered.lines.size(), c.lines.size()) << c.name;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(ordered.lines[i].boxIndices, c.lines[i]) << c.name << " line " << i;
    }
  }
}

TEST(OrderTextLines, MedianHeightAndLineCentres) {
  // Sorted heights 4, 6, 10 have 6 in the middle; the even list below takes the mean of 4 and 8.
  const auto odd = orderTextLines({boxAt(0, 10, "a", 4), boxAt(0, 50, "b", 10), boxAt(0, 90, "c", 6)});
  EXPECT_FLOAT_EQ(odd.medianHeight, 6.0F);
  const auto even = orderTextLines({boxAt(0, 10, "a", 4), boxAt(30, 11, "b", 8)});
  EXPECT_FLOAT_EQ(even.medianHeight, 6.0F);
  ASSERT_EQ(even.lines.size(), 1U);
  EXPECT_FLOAT_EQ(even.lines[0].centerY, 10.5F);
  // The code points hold the characters of the boxes without the separators that the joined text
  // has.
  EXPECT_EQ(even.codePoints, (std::vector<uint32_t>{'a', 'b'}));
}

TEST(OrderTextLines, NoBoxesGiveAnEmptyResult) {
  const auto ordered = orderTextLines({});
  EXPECT_TRUE(ordered.lines.empty());
  EXPECT_EQ(ordered.text, "");
  EXPECT_TRUE(ordered.codePoints.empty());
  EXPECT_EQ(ordered.medianHeight, 0.0F);
}

}  // namespace
