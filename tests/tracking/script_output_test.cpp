/*
 * Checks how the table a tracking script returns is turned into a ScriptOutput, and covers the
 * card text, seat name and fallback display helpers. Script cases are written as Lua table
 * constructors; fromLua evaluates one in a VM of its own and the resulting value goes to
 * readScriptOutput or scriptModuleFailure. Display cases go through displayOf, which wraps the
 * constructor under a display key and returns just the DisplayModel. The helper tests pass plain
 * strings or a request and need no VM. The tests share no state, so they can run in any order.
 */
#include "tracking/script_output.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lua/lua_vm.h"
#include "support/tracking_script_harness.h"
#include "tracking/card_text.h"
#include "tracking/fallback_display.h"
#include "tracking/seat_names.h"

namespace tallyrig::tracking {
namespace {

using Plays = std::vector<std::vector<std::string>>;
using Cards = std::vector<std::string>;

// The value a Lua table constructor gives once it crossed the script boundary, so
// cases read the way the script writes them.
lua::LuaValue fromLua(const std::string& constructor) {
  auto vm = lua::LuaVm::create(lua::LuaHooks{}, 0, {}, false);
  const std::string source = "function make() return " + constructor + " end";
  // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void. A
  // constructor with a syntax error is reported here with its text, and the call below still runs.
  EXPECT_TRUE(vm->setSource(source.data(), source.size())) << constructor;
  return vm->call("make", lua::LuaValue()).value;
}

// Only for constructors that are read as a display: the expectation inside fails for the rest, so
// tests of rejected shapes call readScriptOutput themselves.
DisplayModel displayOf(const std::string& displayConstructor) {
  const ScriptOutput output = readScriptOutput(fromLua("{display = " + displayConstructor + "}"));
  EXPECT_TRUE(output.hasDisplay) << displayConstructor;
  return output.display;
}

TEST(ScriptOutput, EmptyDisplayTableIsADisplayWithBothClearFlags) {
  const ScriptOutput output = readScriptOutput(fromLua("{display = {}}"));
  ASSERT_TRUE(output.hasDisplay);
  const DisplayModel& d = output.display;
  EXPECT_TRUE(d.played_cards.empty());
  // The chain tests whether each optional is set, not what it holds, so a screen_blocked of false
  // would fail here too.
  EXPECT_FALSE(d.player_init_hands || d.opposite_init_show_cards || d.teammate_hand_cards ||
               d.remaining_cards_override || d.screen_blocked || d.available_card_labels_override);
  EXPECT_TRUE(d.da_da_a_cards_to_restore.empty());
  EXPECT_TRUE(d.dealer_eaten_danzi_cards.empty());
  EXPECT_TRUE(d.clear_remaining_cards_override);
  EXPECT_TRUE(d.clear_available_card_labels_override);
}

TEST(ScriptOutput, NonObjectsGiveTheDefaultOutput) {
  for (const char* constructor : {"nil", "5", "'text'", "{1, 2}"}) {
    const ScriptOutput output = readScriptOutput(fromLua(constructor));
    EXPECT_FALSE(output.hasDisplay) << constructor;
    EXPECT_FALSE(output.hasState) << constructor;
    EXPECT_TRUE(output.events.empty()) << constructor;
  }
  // The outer table is valid here and only display has the wrong shape. It must count as missing,
  // not as an empty display, since an empty one carries both clear flags.
  for (const char* display : {"5", "'x'", "{1, 2}", "true"}) {
    EXPECT_FALSE(readScriptOutput(fromLua(std::string("{display = ") + display + "}")).hasDisplay) << display;
  }
}

TEST(ScriptOutput, PlayedCardsKeepOnlyExactSeatNamesAndJokerNormalisedStrings) {
  struct Case {
    const char* constructor;
    std::map<std::string, Plays> expected;
  };
  // In the first case 'd' and ' x ' become jokers, 'A' stays and the number 7 is dropped. An inner
  // {} survives as an empty play, while 'loose' and 5 vanish because they are not lists. An empty
  // dealer list still makes an entry; a keyed table or a string makes none. 'Xx' and 'dd' pass
  // unchanged, as only a lone letter means a joker.
  const Case cases[] = {
      {"{played_cards = {dealer = {{'d', ' x ', 'A', 7}}}}", {{"dealer", {{"大王", "小王", "A"}}}}},
      {"{played_cards = {dealer = {{'a'}, {}, 'loose', 5}}}", {{"dealer", {{"a"}, {}}}}},
      {"{played_cards = {Dealer = {{'5'}}, DEALER = {{'6'}}, seat9 = {{'7'}}}}", {}},
      {"{played_cards = {dealer = {x = 1}}}", {}},
      {"{played_cards = {dealer = {}}}", {{"dealer", {}}}},
      {"{played_cards = {dealer = 'A'}}", {}},
      {"{played_cards = {right2 = {{'10', 'Xx', 'dd'}}, previous = {{' D\\t'}}}}",
       {{"previous", {{"大王"}}}, {"right2", {{"10", "Xx", "dd"}}}}},
      {"{played_cards = {}}", {}},
      {"{played_cards = 'dealer'}", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(displayOf(c.constructor).played_cards, c.expected) << c.constructor;
}

TEST(ScriptOutput, CardListsFollowTheirOwnNormalisation) {
  // Teammate cards must be readable as a rank or joker: 'ten' gives 10 and 'j' gives J, but ' 5'
  // fails on its space, 'R5' on its prefix and 3 on its type.
  DisplayModel d = displayOf("{teammate_hand_cards = {'ten', 'j', ' 5', 'R5', '小王', 3}}");
  EXPECT_EQ(d.teammate_hand_cards, (Cards{"10", "J", "小王"}));

  // Initial hands only have joker letters replaced, so 'R5' and ' a ' stay as written, spaces
  // included. The script's key opposite_show_cards fills opposite_init_show_cards.
  d = displayOf("{player_init_hands = {'x', 'R5', ' a ', 9}, opposite_show_cards = {}}");
  EXPECT_EQ(d.player_init_hands, (Cards{"小王", "R5", " a "}));
  EXPECT_EQ(d.opposite_init_show_cards, Cards{});

  d = displayOf("{teammate_hand_cards = {'zz'}, available_card_labels = {'d', 'K'}}");
  EXPECT_EQ(d.teammate_hand_cards, Cards{});  // present although nothing was usable
  EXPECT_EQ(d.available_card_labels_override, (Cards{"大王", "K"}));
  EXPECT_FALSE(d.clear_available_card_labels_override);

  // A string or a keyed table leaves the optional unset, unlike a list whose entries were all
  // unusable.
  d = displayOf("{player_init_hands = 'A', teammate_hand_cards = {a = 'A'}}");
  EXPECT_FALSE(d.player_init_hands.has_value());
  EXPECT_FALSE(d.teammate_hand_cards.has_value());
}

// 2.7 truncates to 2, the text '3' is not a number, and 3e10 and -3e10 lie outside int32. The
// range has to be checked before the cast, because converting an out-of-range double is undefined
// in C++.
TEST(ScriptOutput, RemainingCardsKeepIntegralCountsFromZeroThatFitInt32) {
  DisplayModel d = displayOf(
      "{remaining_cards = {d = 1, A = 2.7, K = '3', Q = 3e10, ['5'] = 0, ['6'] = -2, ['7'] = -0.5, ['8'] = -3e10}}");
  ASSERT_TRUE(d.remaining_cards_override.has_value());
  // Negative counts are dropped; -0.5 truncates to 0 and stays.
  EXPECT_EQ(*d.remaining_cards_override,
            (std::map<std::string, int32_t>{{"大王", 1}, {"A", 2}, {"5", 0}, {"7", 0}}));
  EXPECT_FALSE(d.clear_remaining_cards_override);

  // Two keys that normalise alike: the later one in byte order wins.
  d = displayOf("{remaining_cards = {D = 3, d = 4}}");
  // 'D' is byte 0x44 and 'd' is 0x64, so the 4 replaces the 3 whatever order Lua walks the table
  // in.
  EXPECT_EQ(*d.remaining_cards_override, (std::map<std::string, int32_t>{{"大王", 4}}));

  d = displayOf("{remaining_cards = {}}");
  ASSERT_TRUE(d.remaining_cards_override.has_value());
  EXPECT_TRUE(d.remaining_cards_override->empty());
  EXPECT_FALSE(d.clear_remaining_cards_override);

  // A list is not a count map, so the field is treated as absent and the clear flag comes on.
  d = displayOf("{remaining_cards = {1, 2}}");
  EXPECT_FALSE(d.remaining_cards_override.has_value());
  EXPECT_TRUE(d.clear_remaining_cards_override);
}

TEST(ScriptOutput, CardCountMapsExpandInKeyOrder) {
  DisplayModel d = displayOf(
      "{da_da_a_cards_to_restore = {two = 1, A = 2, K = 0, Q = 600, R5 = 3},"
      " dealer_eaten_danzi_cards = {x = 1.9, ['10'] = 512, ['9'] = 513}}");
  // Order follows the script's own keys, not the normalised ones: 'A' sorts before 'two', so the 2
  // comes last although "2" sorts before "A". K adds nothing with count 0, and Q with 600 is over
  // the limit.
  EXPECT_EQ(d.da_da_a_cards_to_restore, (Cards{"A", "A", "2"}));
  // The limit holds per card, not for the whole list: 512 tens are accepted, 513 nines are dropped
  // whole, and x = 1.9 adds one joker, 512 + 1 = 513.
  ASSERT_EQ(d.dealer_eaten_danzi_cards.size(), 513u);
  EXPECT_EQ(d.dealer_eaten_danzi_cards.front(), "10");
  EXPECT_EQ(d.dealer_eaten_danzi_cards.back(), "小王");
  EXPECT_TRUE(displayOf("{da_da_a_cards_to_restore = 'A'}").da_da_a_cards_to_restore.empty());
}

TEST(ScriptOutput, ScreenBlockedOnlyAsBoolean) {
  EXPECT_EQ(displayOf("{screen_blocked = true}").screen_blocked, true);
  EXPECT_EQ(displayOf("{screen_blocked = false}").screen_blocked, false);
  EXPECT_FALSE(displayOf("{screen_blocked = 1}").screen_blocked.has_value());
}

TEST(ScriptOutput, EventsSessionLogsFlagAndState) {
  ScriptOutput out = readScriptOutput(
      fromLua("{events = {{name = 'x'}, 'y', 5}, session_logs = {{type = 't', data = {}}, {}},"
              " needs_black_screen_check = true, state = {}, logs = {{level = 'info'}}, lua_perf = {a = 1}}"));
  ASSERT_EQ(out.events.size(), 1u);
  EXPECT_EQ(out.events[0].toJson(), R"({"name":"x"})");
  EXPECT_EQ(out.sessionLogs.size(), 2u);  // an empty table reads as an empty object
  EXPECT_TRUE(out.needsBlackScreenCheck);
  EXPECT_TRUE(out.hasState);
  EXPECT_TRUE(out.state.isObject());
  EXPECT_TRUE(out.state.objectValue.empty());

  // Lua would treat 'yes' as true, but the flag needs a real boolean. A list is no state either.
  out = readScriptOutput(fromLua("{events = {}, needs_black_screen_check = 'yes', state = {1, 2}}"));
  EXPECT_TRUE(out.events.empty());
  EXPECT_FALSE(out.needsBlackScreenCheck);
  EXPECT_FALSE(out.hasState);
}

TEST(ScriptOutput, ModuleFailureIsReadFromTheScriptsPerformanceRecord) {
  EXPECT_EQ(scriptModuleFailure(fromLua("{lua_perf = {failureStage = 'game_logic'}}")), "game_logic");
  EXPECT_EQ(scriptModuleFailure(fromLua("{lua_perf = {failureStage = ''}}")), std::nullopt);
  EXPECT_EQ(scriptModuleFailure(fromLua("{lua_perf = {totalLuaCpuMs = 1}}")), std::nullopt);
  EXPECT_EQ(scriptModuleFailure(fromLua("{lua_perf = 'game_logic'}")), std::nullopt);
  EXPECT_EQ(scriptModuleFailure(fromLua("{display = {}}")), std::nullopt);
}

TEST(CardText, CanonicalTextsAndAliases) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"10", "10"},         {"ten", "10"},
      {"TEN", "10"},        {"Two", "2"},
      {"j", "J"},           {"A", "A"},
      {"a", "A"},           {"d", "大王"},
      {" x ", "小王"},      {"大王", "大王"},
      {"R5", std::nullopt}, {" 5", std::nullopt},
      {"5 ", std::nullopt}, {"eleven", std::nullopt},
      {"", std::nullopt},   {"BK", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(normalizeCardText(text), expected) << "'" << text << "'";
  EXPECT_EQ(normalizeJokerLetter("a"), "a");
  // The literal is split because a hex escape takes every hex digit after it and would swallow the
  // d. Control characters count as blanks around a joker letter.
  EXPECT_EQ(normalizeJokerLetter("\x1f"
                                 "d\n"),
            "大王");
  EXPECT_EQ(normalizeJokerLetter(" XX "), " XX ");
}

TEST(SeatNames, ExactNamesOnly) {
  for (size_t i = 0; i < kSeatNames.size(); ++i) EXPECT_EQ(seatIndexFromName(std::string(kSeatNames[i])), int(i));
  for (const char* name : {"Dealer", "dealer ", "", "left3"}) EXPECT_EQ(seatIndexFromName(name), std::nullopt) << name;
}

TEST(FallbackDisplay, ListsTheDisplayTextsOfTheFramesCards) {
  BusinessFrameRequest request;
  DisplayModel d = makeFallbackDisplay(request);
  ASSERT_TRUE(d.available_card_labels_override.has_value());
  EXPECT_TRUE(d.available_card_labels_override->empty());

  request.detections = {testing::card("R10", 0, 0), testing::card("D", 0, 0), testing::card("BA", 0, 0),
                        testing::card("X", 0, 0)};
  d = makeFallbackDisplay(request);
  EXPECT_EQ(d.available_card_labels_override, (Cards{"10", "大王", "A", "小王"}));
  EXPECT_TRUE(d.played_cards.empty());
  EXPECT_FALSE(d.clear_available_card_labels_override);
  // Unlike a script display without these fields, the fallback neither overrides nor clears the
  // remaining cards.
  EXPECT_FALSE(d.clear_remaining_cards_override);
  EXPECT_FALSE(d.remaining_cards_override || d.player_init_hands || d.screen_blocked);
}

}  // namespace
}  // namespace tallyrig::tracking
