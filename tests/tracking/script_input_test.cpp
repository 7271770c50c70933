/*
 * Checks the value that is handed to the tracking script for one frame. A context is made from the
 * game setup and the confirmation settings, can later be given new settings or an area name map,
 * and is joined with a frame's own data by buildScriptInput. Detections are converted one by one
 * on the way, which the later tests also check directly, including the rule that turns some cards
 * into the big joker. The tests look at which keys are present, in which order and of which kind,
 * as well as at their values.
 */
#include "tracking/script_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tracking_script_harness.h"
#include "tracking/area_names.h"

namespace tallyrig::tracking {

using lua::LuaValue;

namespace {

using testing::card;

// Reads the keys in the order in which they are stored. toJson cannot be used for this, because it
// writes them sorted.
std::vector<std::string> keysOf(const LuaValue& object) {
  std::vector<std::string> keys;
  for (const auto& entry : object.objectValue) keys.push_back(entry.key);
  return keys;
}

// Default setup and settings, for tests in which only the frame matters. Each call makes a new
// context, so a change to one does not reach another test.
ScriptInputContext defaultContext() { return makeScriptInputContext(BusinessGameSetup{}, ConfirmationSettings{}); }

// Gives a visible marker when the key is absent or holds something other than text, so a failed
// comparison prints a message instead of reading through a null pointer. The reference may point
// into value, which has to outlive it.
const std::string& textOf(const LuaValue& value, std::string_view key) {
  static const std::string kMissing = "<missing>";
  const LuaValue* member = value.find(key);
  // Both branches are const strings that already exist, so the result is a reference to one of
  // them and not to a temporary copy.
  return member != nullptr && member->kind == LuaValue::Kind::String ? member->stringValue : kMissing;
}

TEST(ScriptInput, KeysComeInTheirFixedOrderWithEveryOptionalPart) {
  ScriptFrameInput frame;
  frame.detections = {card("R5", 0.1f, 0.2f)};
  frame.areas = {{"dealerHand", {0.1, 0.7, 0.8, 0.2}}};
  frame.state = LuaValue::fromEntriesCopy({{"schema_version", LuaValue::fromInteger(2)}});
  // The source alone is enough to bring in all the observation keys, so the three observed_ keys
  // are expected too, although no area types are set.
  frame.observationSource = "packed";
  frame.monotonicNowMs = 1234;
  const LuaValue input = buildScriptInput(defaultContext(), std::move(frame));
  const std::vector<std::string> expected = {"recognized_pts",
                                             "areas",
                                             "ocr_areas_gong",
                                             "ocr_areas_liang_pai",
                                             "state",
                                             "game_name",
                                             "game_mode",
                                             "player_count",
                                             "deck_count",
                                             "play_mode",
                                             "sub_mode",
                                             "custom_mode_name",
                                             "show_played_card_record",
                                             "quick_black_screen_bypass",
                                             "card_config",
                                             "image_size",
                                             "image_width",
                                             "image_height",
                                             "runtime_config",
                                             "runtime_capabilities",
                                             "frame_counter",
                                             "ocr_available",
                                             "game_config_source",
                                             "area_config_versions",
                                             "observed_areas_all",
                                             "observed_area_types",
                                             "observed_areas",
                                             "observation_source",
                                             "monotonic_now_ms"};
  EXPECT_EQ(keysOf(input), expected);
}

TEST(ScriptInput, OptionalPartsAreAbsentWhenTheFrameHasNone) {
  const LuaValue input = buildScriptInput(defaultContext(), ScriptFrameInput{});
  // Absent means that there is no entry at all, not an empty one, so Lua reads nil for these keys.
  for (const char* key : {"state", "observed_areas_all", "observed_area_types", "observed_areas", "observation_source",
                          "monotonic_now_ms", "runtime_reset_reason"}) {
    EXPECT_EQ(input.find(key), nullptr) << key;
  }
  // Unlike the keys above, this one is there even without detections, so the script can always
  // loop over it. It must be an array, as an empty array and an empty object are different kinds
  // here.
  ASSERT_NE(input.find("recognized_pts"), nullptr);
  EXPECT_EQ(input.find("recognized_pts")->kind, LuaValue::Kind::Array);
  EXPECT_TRUE(input.find("recognized_pts")->arrayValue.empty());
  ASSERT_NE(input.find("area_config_versions"), nullptr);
  EXPECT_EQ(input.find("area_config_versions")->kind, LuaValue::Kind::Object);
  EXPECT_TRUE(input.find("area_config_versions")->objectValue.empty());
}

TEST(ScriptInput, GameSetupAndFrameValuesKeepTheirKinds) {
  BusinessGameSetup setup;
  setup.game_name = "掼蛋";
  setup.player_count = 4;
  setup.deck_count = 2;
  setup.ocr_available = true;
  ScriptFrameInput frame;
  frame.imageWidth = 1920;
  frame.imageHeight = 1080;
  frame.frameCounter = 7;
  // The frame is not moved, because it is used again below with another setup.
  const LuaValue input = buildScriptInput(makeScriptInputContext(std::move(setup), ConfirmationSettings{}), frame);
  EXPECT_EQ(input.find("deck_count")->kind, LuaValue::Kind::Integer);
  EXPECT_EQ(input.find("frame_counter")->intValue, 7);
  EXPECT_EQ(input.find("game_config_source")->stringValue, "windows_minimal");
  // The JSON text sorts its keys, so height comes first here. The real order, width before height,
  // needs the separate check on the next line.
  EXPECT_EQ(input.find("image_size")->toJson(), R"({"height":1080,"width":1920})");
  EXPECT_EQ(keysOf(*input.find("image_size")), (std::vector<std::string>{"width", "height"}));
  // The frame's own OCR flag wins over the setup's; without one the setup answers.
  EXPECT_TRUE(input.find("ocr_available")->boolValue);
  frame.ocrAvailable = false;
  const LuaValue withFlag = buildScriptInput(makeScriptInputContext(BusinessGameSetup{}, {}), frame);
  EXPECT_FALSE(withFlag.find("ocr_available")->boolValue);
  // Both capabilities are reported even for a default setup, so they do not depend on the game.
  EXPECT_EQ(withFlag.find("runtime_capabilities")->toJson(), R"({"card_suit":true,"wild_joker":true})");
}

TEST(ScriptInput, ConfirmationCarriesWindowStatisticsOnlyWhenPresent) {
  ConfirmationSettings settings;
  settings.minConfirmVotes = 3;
  settings.reason = "budget";
  // Gets a copy, as the same settings are extended and handed over again further down.
  ScriptInputContext context = makeScriptInputContext(BusinessGameSetup{}, ConfirmationSettings(settings));
  const LuaValue plain = buildScriptInput(context, ScriptFrameInput{});
  const LuaValue* confirmation = plain.find("runtime_config")->find("confirmation");
  EXPECT_EQ(keysOf(*confirmation), (std::vector<std::string>{"min_confirm_votes", "reason"}));

  settings.hasWindowStats = true;
  settings.windowStart = 100;
  settings.avg320Ms = 12.5;
  settings.avg640Ms = 30.0;
  // The sum of the two averages, 12.5 + 30.0.
  settings.sumAvgMs = 42.5;
  settings.count320 = 4;
  settings.count640 = 2;
  context.setConfirmation(ConfirmationSettings(settings));
  const LuaValue withStats = buildScriptInput(context, ScriptFrameInput{});
  confirmation = withStats.find("runtime_config")->find("confirmation");
  EXPECT_EQ(keysOf(*confirmation), (std::vector<std::string>{"min_confirm_votes", "reason", "window_start", "avg320_ms",
                                                             "avg640_ms", "sum_avg_ms", "count320", "count640"}));
  // The kinds matter apart from the values: the average of 30.0 is a whole number and must still
  // be sent as a Number, while the start and the counts are integers.
  EXPECT_EQ(confirmation->find("window_start")->kind, LuaValue::Kind::Integer);
  EXPECT_EQ(confirmation->find("avg640_ms")->kind, LuaValue::Kind::Number);
  EXPECT_EQ(confirmation->find("count640")->kind, LuaValue::Kind::Integer);

  // Replacing the settings without statistics removes them again.
  settings.hasWindowStats = false;
  // The statistics still have their values in the settings at this point and only the flag is off,
  // so it is the flag that decides whether they are sent.
  context.setConfirmation(std::move(settings));
  const LuaValue withoutStats = buildScriptInput(context, ScriptFrameInput{});
  EXPECT_EQ(withoutStats.find("runtime_config")->find("confirmation")->objectValue.size(), 2u);
}

TEST(ScriptInput, AreasUseTheNameMapOrSnakeCaseInByteOrderOfTheConfiguredNames) {
  ScriptFrameInput frame;
  // The names are given out of order on purpose. In byte order capitals come before small letters,
  // so Zed is first, then dealerHand, then oppositeShowCard.
  frame.areas = {{"oppositeShowCard", {0.1, 0.2, 0.3, 0.4}}, {"dealerHand", {0, 0, 1, 1}}, {"Zed", {0, 0, 1, 1}}};
  ScriptInputContext context = defaultContext();
  LuaValue input = buildScriptInput(context, frame);
  EXPECT_EQ(keysOf(*input.find("areas")), (std::vector<std::string>{"zed", "dealer_hand", "opposite_show_card"}));
  EXPECT_EQ(keysOf(*input.find("areas")->find("opposite_show_card")), (std::vector<std::string>{"x", "y", "w", "h"}));
  EXPECT_DOUBLE_EQ(input.find("areas")->find("opposite_show_card")->find("h")->numberValue, 0.4);

  // The context is given the address of the map, and the map stays alive through the build that
  // follows. Names that it lacks are still turned into snake case.
  const AreaNameMap names = {{"dealerHand", "hand_area"}};
  context.setAreaNameMap(&names);
  input = buildScriptInput(context, frame);
  // hand_area stays in second place although it would come first if the written names were sorted,
  // so the order follows the configured names alone.
  EXPECT_EQ(keysOf(*input.find("areas")), (std::vector<std::string>{"zed", "hand_area", "opposite_show_card"}));
}

TEST(ScriptInput, ObservationKeysAreWrittenTogetherWhenAnyIsSet) {
  struct Case {
    std::vector<std::string> types;
    bool all;
    std::string source;
    bool written;
  };
  // The first row sets nothing. Each of the others sets exactly one of the three parts, which
  // shows that any one of them is enough.
  const Case cases[] = {
      {{}, false, "", false},
      {{"dealer", "previous"}, false, "", true},
      {{}, true, "", true},
      {{}, false, "no_active", true},
  };
  for (const auto& c : cases) {
    ScriptFrameInput frame;
    frame.observedAreaTypes = c.types;
    frame.observedAllAreas = c.all;
    frame.observationSource = c.source;
    const LuaValue input = buildScriptInput(defaultContext(), frame);
    EXPECT_EQ(input.find("observed_areas") != nullptr, c.written) << c.source;
    // The keys are absent in this case, so the lookups below would read through null pointers.
    if (!c.written) continue;
    EXPECT_EQ(input.find("observed_areas_all")->boolValue, c.all);
    EXPECT_EQ(input.find("observed_area_types")->arrayValue.size(), c.types.size());
    // The keys of this object repeat the listed types in their order. With no types it is an empty
    // object and not a missing one.
    EXPECT_EQ(keysOf(*input.find("observed_areas")), c.types);
    // Once the group is written, an empty source is sent as an empty text.
    EXPECT_EQ(input.find("observation_source")->stringValue, c.source);
  }
}

TEST(ScriptInput, KeptCheckpointIsCarriedWhole) {
  ScriptFrameInput frame;
  frame.state =
      LuaValue::fromEntriesCopy({{"players", LuaValue::fromEntriesCopy({{"dealer", LuaValue::fromEntries({})}})},
                                 {"ocr_scan_index", LuaValue::fromInteger(3)}});
  // The text has to be taken before the frame is moved into the call. As JSON sorts its keys, the
  // comparison covers the content and not the order.
  const std::string expected = frame.state->toJson();
  const LuaValue input = buildScriptInput(defaultContext(), std::move(frame));
  EXPECT_EQ(input.find("state")->toJson(), expected);
}

// wildMark is set on the detection itself and wildGame is the argument for the whole game. The
// texts after them are the expected results, and the last two fields say whether the suit and
// wild_joker keys are expected at all.
struct DetectionCase {
  const char* name;
  const char* label;
  bool wildMark;
  bool wildGame;
  const char* base;
  const char* colored;
  const char* display;
  bool suitSent;
  bool wildKey;
};

// Empty, because it only gives the parameterised tests their parameter type.
class DetectionToLuaValue : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(DetectionToLuaValue, SendsTheWorkingLabelAndItsTexts) {
  const DetectionCase& c = GetParam();
  auto detection = card(c.label, 0.25f, 0.5f, 0.125f, 0.0625f);
  // Every detection gets a suit, so where the key is missing in the result, the conversion has
  // dropped it.
  detection.suit = "♠";
  detection.wild_joker = c.wildMark;
  const LuaValue point = detectionToLuaValue(detection, c.wildGame);
  EXPECT_EQ(textOf(point, "base_card"), c.base);
  EXPECT_EQ(textOf(point, "colored_card"), c.colored);
  EXPECT_EQ(textOf(point, "label"), c.display);
  // This field keeps the label as it was detected, even where the working label has been replaced
  // by D.
  EXPECT_EQ(textOf(point, "original_label"), c.label);
  EXPECT_EQ(point.find("suit") != nullptr, c.suitSent);
  EXPECT_EQ(point.find("wild_joker") != nullptr, c.wildKey);
  // The key is sent only when it is true, so a missing key stands for false.
  if (c.wildKey) {
    EXPECT_TRUE(point.find("wild_joker")->boolValue);
  }
}

// Outside a wild game the first letter is the colour and the rest the base card, so R10 gives 10,
// and the jokers D and X have no colour letter. In a wild game both X and a marked R5 become D and
// lose their suit, but only the marked card also gets the wild_joker key. The mark by itself
// changes nothing outside such a game. The names become test names, so they must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Labels, DetectionToLuaValue,
    ::testing::Values(DetectionCase{"BlackKing", "BK", false, false, "K", "BK", "K", true, false},
                      DetectionCase{"BigJoker", "D", false, false, "D", "D", "大王", true, false},
                      DetectionCase{"SmallJoker", "X", false, false, "X", "X", "小王", true, false},
                      DetectionCase{"RedTen", "R10", false, false, "10", "R10", "10", true, false},
                      DetectionCase{"WildMarkOutsideWildGame", "R5", true, false, "5", "R5", "5", true, false},
                      DetectionCase{"SmallJokerInWildGame", "X", false, true, "D", "D", "大王", false, false},
                      DetectionCase{"WildMarkedFive", "R5", true, true, "D", "D", "大王", false, true},
                      DetectionCase{"PlainCardInWildGame", "B7", false, true, "7", "B7", "7", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DetectionToLuaValueEntries, ComeInOrderWithNumbersForBounds) {
  // The bounds are powers of two, which a float holds exactly. A value such as 0.1f would show
  // extra digits once widened to double, and the JSON text below would not match.
  auto detection = card("RA", 0.25f, 0.5f, 0.125f, 0.0625f);
  detection.track_id = "7";
  detection.source_region_id = "r1";
  detection.source_area_type = "dealer";
  detection.suit = "♥";
  const LuaValue point = detectionToLuaValue(detection, false);
  EXPECT_EQ(keysOf(point),
            (std::vector<std::string>{"base_card", "colored_card", "label", "original_label", "confidence", "bounds",
                                      "track_id", "source_region_id", "source_area_type", "suit"}));
  EXPECT_EQ(point.find("confidence")->kind, LuaValue::Kind::Number);
  EXPECT_EQ(point.find("bounds")->toJson(), R"({"h":0.0625,"w":0.125,"x":0.25,"y":0.5})");
}

TEST(DetectionToLuaValueEntries, BlankOptionalTextsAreLeftOutAndOthersSentUntrimmed) {
  struct Case {
    std::optional<std::string> id;
    bool sent;
  };
  // Besides the usual white space, the control characters 0x1c to 0x1f count as blank, but 0x08
  // does not. The blank test only decides whether a text is sent, so " 7 " goes out with its
  // spaces.
  const Case cases[] = {
      {std::nullopt, false},
      {std::string(), false},
      {std::string(" \t\n\r\v\f"), false},
      {std::string("\x1c\x1d\x1e\x1f"), false},
      {std::string(" 7 "), true},
      {std::string("\x08"), true},
  };
  // All four optional texts get the same value, since one rule has to hold for each of them.
  for (const auto& c : cases) {
    auto detection = card("R5", 0, 0);
    detection.track_id = c.id;
    detection.source_region_id = c.id;
    detection.source_area_type = c.id;
    detection.suit = c.id;
    const LuaValue point = detectionToLuaValue(detection, false);
    for (const char* key : {"track_id", "source_region_id", "source_area_type", "suit"}) {
      // This is an ASSERT because the line that compares the text reads through the pointer when
      // the key is expected.
      ASSERT_EQ(point.find(key) != nullptr, c.sent) << key << " for '" << c.id.value_or("<none>") << "'";
      if (c.sent) {
        EXPECT_EQ(point.find(key)->stringValue, *c.id);
      }
    }
  }
}

TEST(ScriptInput, WildJokerRuleFollowsTheGameNameAndMode) {
  // Two marks are needed, and they may be split between name and mode or stand together in either
  // one. The second can be written 510K or 五十K, also with a small k. In the next list each mark
  // stands alone, which is not enough.
  const std::pair<const char*, const char*> wildGames[] = {{"微乐", "510k"}, {"微乐五十K", ""}, {"", "微乐510K"}};
  const std::pair<const char*, const char*> plainGames[] = {{"微乐", ""}, {"510K", ""}, {"windows", "standard"}};
  // An X is the card that shows the rule: it is sent as the big joker in a wild game and stays the
  // small joker in others.
  auto labelSent = [](const char* name, const char* mode) {
    BusinessGameSetup setup;
    setup.game_name = name;
    setup.game_mode = mode;
    ScriptFrameInput frame;
    frame.detections = {card("X", 0, 0)};
    const LuaValue input = buildScriptInput(makeScriptInputContext(std::move(setup), {}), std::move(frame));
    // The lambda returns the text by value, so it outlives the input it is read from.
    return input.find("recognized_pts")->arrayValue.at(0).find("label")->stringValue;
  };
  for (const auto& [name, mode] : wildGames) EXPECT_EQ(labelSent(name, mode), "大王") << name << mode;
  for (const auto& [name, mode] : plainGames) EXPECT_EQ(labelSent(name, mode), "小王") << name << mode;
}

TEST(CamelToSnake, ConvertsAsciiCapitalsOnly) {
  // Every capital gets its own underscore, so ABC is not kept together as one word, but none is
  // put at the start of a name. Digits do not start a new word, and bytes outside ASCII pass
  // through unchanged, while a capital after them is still split off.
  const std::pair<const char*, const char*> cases[] = {
      {"dealerHand", "dealer_hand"},
      {"left1ShowCard", "left1_show_card"},
      {"DealerHand", "dealer_hand"},
      {"ABC", "a_b_c"},
      {"opposite", "opposite"},
      {"", ""},
      {"already_snake", "already_snake"},
      {"区域Area", "区域_area"},
      {"x2Y", "x2_y"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(camelToSnake(in), out) << in;
}

}  // namespace
}  // namespace tallyrig::tracking
