/*
 * Checks how rectangles and named areas get from JSON text into a GameConfig. The first tests call
 * the rectangle reader and the name conversion directly; the later ones build a document as text,
 * run it through parseEngineConfig and look at the resulting lists. Together they fix which
 * malformed members are skipped without failing the document, in what order areas are listed, and
 * which entries win when a list reaches its cap of 32. No state is shared between tests.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/area_list.h"
#include "config/game_config.h"
#include "config/rect_reader.h"

namespace {

using tallyrig::config::AreaConfig;
using tallyrig::config::GameConfig;
using tallyrig::config::NormRect;
using tallyrig::config::parseEngineConfig;

// Goes through the JSON library's dump, which writes a double so that parsing gives the same
// double back. That is why the tests below can compare coordinates with EXPECT_EQ and no
// tolerance.
std::string rectJson(double x, double y = 0.1, double w = 0.1, double h = 0.1) {
  return nlohmann::json{{"x", x}, {"y", y}, {"w", w}, {"h", h}}.dump();
}

// Keeps order and duplicates, so a comparison with the result checks both.
std::vector<std::string> names(const std::vector<AreaConfig>& areas) {
  std::vector<std::string> out;
  for (const AreaConfig& area : areas) out.push_back(area.name);
  return out;
}

TEST(RectReader, MembersAndAlternatives) {
  struct Case {
    const char* json;
    bool reads;
    NormRect rect;
  };
  // A numeric "width" wins over "w": with 0.5 and 0.4 the result is 0.5. As the text "0.5" it is
  // passed over and "w" gives 0.4. Values outside 0 to 1, such as -0.1 and 2, are read unchanged,
  // while a missing or null "y" makes the whole read fail.
  const Case cases[] = {
      {R"({"x": 0.1, "y": 0.2, "w": 0.3, "h": 0.4})", true, {0.1, 0.2, 0.3, 0.4}},
      {R"({"x": 0.1, "y": 0.2, "width": 0.3, "height": 0.4})", true, {0.1, 0.2, 0.3, 0.4}},
      {R"({"x": 0.1, "y": 0.2, "width": "0.5", "w": 0.4, "h": 0.4})", true, {0.1, 0.2, 0.4, 0.4}},
      {R"({"x": 0.1, "y": 0.2, "width": 0.5, "w": 0.4, "h": 0.4})", true, {0.1, 0.2, 0.5, 0.4}},
      {R"({"x": -0.1, "y": 0, "w": 2, "h": 1})", true, {-0.1, 0.0, 2.0, 1.0}},
      {R"({"x": 0.1, "w": 0.3, "h": 0.4})", false, {}},
      {R"({"x": 0.1, "y": null, "w": 0.3, "h": 0.4})", false, {}},
      {R"([0.1, 0.2, 0.3, 0.4])", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // The nines are a marker: after a failed read all four members must still hold them, so a
    // caller's default survives.
    NormRect rect{9, 9, 9, 9};
    EXPECT_EQ(tallyrig::config::readNormRect(nlohmann::json::parse(c.json), rect), c.reads);
    const NormRect expected = c.reads ? c.rect : NormRect{9, 9, 9, 9};
    EXPECT_EQ(rect.x, expected.x);
    EXPECT_EQ(rect.y, expected.y);
    EXPECT_EQ(rect.w, expected.w);
    EXPECT_EQ(rect.h, expected.h);
  }
}

TEST(RectReader, NonFiniteNumbersDoNotRead) {
  // A document cannot spell them (the parser refuses 1e999), but a value built in
  // code can hold them.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const nlohmann::json& value : {nlohmann::json{{"x", inf}, {"y", 0}, {"w", 0.1}, {"h", 0.1}},
                                      nlohmann::json{{"x", 0}, {"y", 0}, {"w", -inf}, {"h", 0.1}},
                                      nlohmann::json{{"x", 0}, {"y", nan}, {"w", 0.1}, {"h", 0.1}}}) {
    NormRect rect{9, 9, 9, 9};
    EXPECT_FALSE(tallyrig::config::readNormRect(value, rect));
    // In the second and third values "x" is a good 0, yet the rectangle keeps its 9, so a later
    // bad member must not leave a half-written result.
    EXPECT_EQ(rect.x, 9.0);
  }
}

TEST(AreaList, NameConversion) {
  // An underscore is dropped and the character after it is upper-cased. A run of underscores
  // counts as one ("a__b" gives "aB"), a leading one still raises the next letter, and characters
  // without an upper case, such as "1" or Chinese text, are just joined on.
  const std::pair<const char*, const char*> cases[] = {
      {"opposite_show_card", "oppositeShowCard"}, {"left1_show_card", "left1ShowCard"},
      {"dealer_hand", "dealerHand"},             {"dealer", "dealer"},
      {"a__b", "aB"},                             {"_lead", "Lead"},
      {"tail_", "tail"},                          {"seat_1", "seat1"},
      {"x_Y", "xY"},                              {"出牌_区", "出牌区"},
  };
  for (const auto& [key, name] : cases) EXPECT_EQ(tallyrig::config::toCamelCaseAreaName(key), name) << key;
}

TEST(AreaList, NamedAreasInKeyByteOrderAtMost32) {
  std::string inner = "{";
  for (int i = 0; i < 40; ++i) inner += "\"k" + std::to_string(100 + i) + "\": " + rectJson(i * 0.01) + ",";
  // Skipped members do not use up places; "Z" sorts before every lower-case key.
  inner += R"("a_text": "x", "b_list": [], "c_partial": {"x": 0.1, "w": 0.1, "h": 0.1}, "Zed": )" + rectJson(0.5) +
           "}";
  const GameConfig config = parseEngineConfig("{\"areas\": {\"areas\": " + inner + "}}");
  ASSERT_TRUE(config.ok);
  // There are 41 usable entries, k100 to k139 and "Zed". "Zed" takes place 0, so 31 places remain
  // for k100 to k130, and k131 onwards are dropped without an error. The last one kept was built
  // with i = 30, hence its x of 30 * 0.01.
  ASSERT_EQ(config.areas.size(), 32u);
  EXPECT_EQ(config.areas[0].name, "Zed");
  EXPECT_EQ(config.areas[1].name, "k100");
  EXPECT_EQ(config.areas[31].name, "k130");
  EXPECT_EQ(config.areas[31].rect.x, 30 * 0.01);
}

TEST(AreaList, ConvertedDuplicatesStayAndFindTakesTheFirst) {
  const GameConfig config = parseEngineConfig("{\"areas\": {\"areas\": {\"dealer_hand\": " + rectJson(0.2) +
                                              ", \"dealerHand\": " + rectJson(0.3) + ", \"dealer\": " +
                                              rectJson(0.4) + "}}}");
  ASSERT_TRUE(config.ok);
  // "dealer_hand" converts to the same name as "dealerHand", and both entries stay. Lookup by name
  // then returns the earlier one, with x 0.3.
  EXPECT_EQ(names(config.areas), (std::vector<std::string>{"dealer", "dealerHand", "dealerHand"}));
  // "dealerHand" sorts before "dealer_hand" in byte order.
  ASSERT_NE(tallyrig::config::findArea(config.areas, "dealerHand"), nullptr);
  EXPECT_EQ(tallyrig::config::findArea(config.areas, "dealerHand")->x, 0.3);
  // Lookup is exact: case matters and a trailing space is not trimmed.
  EXPECT_EQ(tallyrig::config::findArea(config.areas, "Dealer"), nullptr);
  EXPECT_EQ(tallyrig::config::findArea(config.areas, "dealer "), nullptr);
  EXPECT_EQ(tallyrig::config::findArea({}, "dealer"), nullptr);
}

TEST(AreaList, ShowCardAreasWithAndWithoutEnabled) {
  const std::string position = "\"position\": {\"opposite\": " + rectJson(0.3) + ", \"left1\": " + rectJson(0.1) +
                               ", \"right2\": \"none\"}";
  struct Case {
    std::string showCard;
    std::string innerAreas;
    bool present;
    bool enabled;
    bool enabledSet;
    std::vector<std::string> areas;
    double oppositeX;  // of the "oppositeShowCard" area, when listed
  };
  // "enabled" must be a real boolean: the text "true" counts as not set, while false counts as set
  // but off. Positions turn into areas only when it is true, and "right2" is skipped because its
  // value is text. In the fifth row the document's own opposite_show_card at 0.6 keeps its place
  // in the list over the position at 0.3.
  const Case cases[] = {
      {"{" + position + "}", "", true, false, false, {}, 0},
      {"{\"enabled\": \"true\", " + position + "}", "", true, false, false, {}, 0},
      {"{\"enabled\": false, " + position + "}", "", true, false, true, {}, 0},
      {"{\"enabled\": true, " + position + "}", "", true, true, true, {"left1ShowCard", "oppositeShowCard"}, 0.3},
      {"{\"enabled\": true, " + position + "}", "{\"opposite_show_card\": " + rectJson(0.6) + "}", true, true, true,
       {"left1ShowCard", "oppositeShowCard"}, 0.6},
      {"{\"enabled\": true}", "", true, true, true, {}, 0},
      {"[]", "", false, false, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.showCard + " / " + c.innerAreas);
    std::string areas = "{\"showCard\": " + c.showCard;
    if (!c.innerAreas.empty()) areas += ", \"areas\": " + c.innerAreas;
    const GameConfig config = parseEngineConfig("{\"areas\": " + areas + "}}");
    ASSERT_TRUE(config.ok);
    EXPECT_EQ(config.showCardPresent, c.present);
    EXPECT_EQ(config.showCardEnabled, c.enabled);
    EXPECT_EQ(config.showCardEnabledSet, c.enabledSet);
    EXPECT_EQ(names(config.areas), c.areas);
    // This member follows the position block alone, so it is set even in the row where the listed
    // area came from the inner "areas" object.
    EXPECT_EQ(config.oppositeShowCard.set, c.enabled && c.showCard.find("position") != std::string::npos);
    EXPECT_FALSE(config.right2ShowCard.set);
    if (const NormRect* opposite = tallyrig::config::findArea(config.areas, "oppositeShowCard")) {
      EXPECT_EQ(opposite->x, c.oppositeX);
    }
  }
}

TEST(AreaList, ShowCardAreasNeedRoomInTheMap) {
  std::string inner = "{";
  // Writes 31 areas, "a10" to "a40", which leaves a single free place for the two show card
  // positions.
  for (int i = 0; i < 31; ++i) inner += (i ? ",\"a" : "\"a") + std::to_string(10 + i) + "\": " + rectJson(0.1);
  inner += "}";
  const GameConfig config = parseEngineConfig(
      "{\"areas\": {\"areas\": " + inner + ", \"showCard\": {\"enabled\": true, \"position\": {\"opposite\": " +
      rectJson(0.3) + ", \"left1\": " + rectJson(0.1) + "}}}}");
  ASSERT_EQ(config.areas.size(), 32u);
  // "opposite_show_card" is tried first and takes the last place.
  EXPECT_NE(tallyrig::config::findArea(config.areas, "oppositeShowCard"), nullptr);
  EXPECT_EQ(tallyrig::config::findArea(config.areas, "left1ShowCard"), nullptr);
}

TEST(AreaList, BlockAndTextCheckRectanglesCappedAt32) {
  std::string rects = "[";
  // Each pass adds a string and a rectangle, so the array has 80 elements. The string takes up no
  // place under the cap: entry 31 is the rectangle built with i = 31, not the one at array
  // position 31.
  for (int i = 0; i < 40; ++i) rects += std::string(i ? "," : "") + "\"skip\"," + rectJson(i * 0.01);
  rects += "]";
  const GameConfig config = parseEngineConfig("{\"areas\": {\"blockAreas\": " + rects + ", \"ocrAreasGong\": " +
                                              rects + ", \"ocrAreasLiangPai\": [" + rectJson(0.7) +
                                              ", 5, null]}}");
  ASSERT_TRUE(config.ok);
  ASSERT_EQ(config.blockAreas.size(), 32u);
  EXPECT_EQ(config.blockAreas[0].x, 0.0);
  EXPECT_EQ(config.blockAreas[31].x, 31 * 0.01);
  EXPECT_EQ(config.ocrAreasGong.size(), 32u);
  ASSERT_EQ(config.ocrAreasLiangPai.size(), 1u);
  EXPECT_EQ(config.ocrAreasLiangPai[0].x, 0.7);

  // A lone rectangle is not treated as a list of one; anything but an array gives an empty list.
  const GameConfig notArrays =
      parseEngineConfig("{\"areas\": {\"blockAreas\": " + rectJson(0.1) + ", \"ocrAreasGong\": 3}}");
  EXPECT_TRUE(notArrays.blockAreas.empty());
  EXPECT_TRUE(notArrays.ocrAreasGong.empty());
}

TEST(AreaList, AreasThatAreNotAnObjectGiveNothing) {
  // Covers a wrong type at both levels, the outer section and the inner "areas" member. Neither
  // makes the document fail.
  for (const char* areas : {"[]", "\"areas\"", "{\"areas\": []}"}) {
    const GameConfig config =
        parseEngineConfig(std::string("{\"areas\": ") + areas + "}");
    ASSERT_TRUE(config.ok);
    EXPECT_TRUE(config.areas.empty()) << areas;
    EXPECT_FALSE(config.showCardPresent);
  }
}

}  // namespace
