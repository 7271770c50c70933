/*
 * Pins down the JSON written for detected cards: the texts derived from the label, and the exact
 * dumped string, so that a change in member order or number format fails here.
 */
#include <gtest/gtest.h>

#include "recognition/postprocess/card_records.h"

namespace {

using tallyrig::postprocess::baseCardOf;
using tallyrig::postprocess::detectionToJson;
using tallyrig::postprocess::CardDetection;

CardDetection cardWithLabel(const char* label) {
  CardDetection card;
  card.label = label;
  card.confidence = 0.5f;
  return card;
}

TEST(CardRecords, LabelsGiveBaseCardAndDisplayText) {
  struct Case {
    const char* label;
    const char* baseCard;
    const char* display;
  };
  // A leading R or B is dropped only when text follows it, so "R10" gives "10" but "R" stays "R".
  // D and X keep their letter as base card and change only in the displayed label; "XY" passes
  // through whole.
  const Case cases[] = {
      {"RQ", "Q", "Q"}, {"BK", "K", "K"}, {"R10", "10", "10"}, {"D", "D", "大王"},
      {"X", "X", "小王"}, {"XY", "XY", "XY"}, {"R", "R", "R"}, {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto object = detectionToJson(cardWithLabel(c.label));
    EXPECT_EQ(object["base_card"], c.baseCard);
    EXPECT_EQ(object["label"], c.display);
    EXPECT_EQ(object["colored_card"], c.label);
    EXPECT_EQ(object["original_label"], c.label);
  }
  EXPECT_EQ(baseCardOf(nullptr), "");
}

TEST(CardRecords, MembersInFixedOrderWithOptionalTextsOnlyWhenSet) {
  CardDetection card = cardWithLabel("BA");
  // 0.1 has no exact float form and prints as 0.10000000149011612 once widened to double; the
  // bounds are powers of two and print exactly.
  card.confidence = 0.1f;
  card.x = 0.25f;
  card.y = 0.5f;
  card.w = 0.125f;
  card.h = 0.0625f;
  EXPECT_EQ(detectionToJson(card).dump(),
            R"({"base_card":"A","bounds":{"h":0.0625,"w":0.125,"x":0.25,"y":0.5},"colored_card":"BA",)"
            R"("confidence":0.10000000149011612,"label":"A","original_label":"BA","wild_joker":false})");

  card.track_id = "";
  // The optional members land at their alphabetical places, not at the end.
  card.source_region_id = "region-1";
  card.source_area_type = "dealer_hand";
  card.suit = "♠";
  card.wild_joker = true;
  EXPECT_EQ(detectionToJson(card).dump(),
            R"({"base_card":"A","bounds":{"h":0.0625,"w":0.125,"x":0.25,"y":0.5},"colored_card":"BA",)"
            R"("confidence":0.10000000149011612,"label":"A","original_label":"BA",)"
            R"("source_area_type":"dealer_hand","source_region_id":"region-1","suit":"♠","track_id":"",)"
            R"("wild_joker":true})");
}

TEST(CardRecords, ListKeepsOrderAndEmptyListIsAnEmptyArray) {
  EXPECT_EQ(tallyrig::postprocess::detectionsToJson({}).dump(), "[]");
  const auto array = tallyrig::postprocess::detectionsToJson({cardWithLabel("RK"), cardWithLabel("X")});
  ASSERT_EQ(array.size(), 2u);
  EXPECT_EQ(array[0]["colored_card"], "RK");
  EXPECT_EQ(array[1]["colored_card"], "X");
}

}  // namespace
