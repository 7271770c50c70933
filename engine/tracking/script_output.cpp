/*
 * Reads the script's output into typed records, leniently: a part of the wrong kind is dropped or
 * treated as absent, and the rest is still read. readScriptOutput picks out the top-level parts
 * and gives a display object to readDisplay, whose helpers normalise seat names and card texts. An
 * empty Lua table does not show whether a list or an object was meant, so the list and map helpers
 * take either empty form. scriptModuleFailure looks at a separate branch of the same output and
 * does not need the other reads.
 */
#include "tracking/script_output.h"

#include <limits>
#include <map>
#include <utility>

#include "tracking/card_text.h"
#include "tracking/seat_names.h"

namespace tallyrig::tracking {

using lua::LuaValue;

namespace {

using Kind = LuaValue::Kind;
// Keys in byte order; std::string compares its bytes as unsigned values.
using ObjectMap = std::map<std::string, const LuaValue*>;

// Limits how many copies one entry of readCardCounts can expand into: 512 is accepted, 513 drops
// the entry.
constexpr int64_t kMaxCardCount = 512;

// An object as a map in byte order of its keys (a repeated key: the later entry wins);
// an empty array as an empty map; anything else gives nothing.
std::optional<ObjectMap> readObjectMap(const LuaValue* value) {
  if (value == nullptr) return std::nullopt;
  if (value->kind == Kind::Array && value->arrayValue.empty()) return ObjectMap{};
  if (value->kind != Kind::Object) return std::nullopt;
  // The map points into the value's own entries, so it may be used only while that value lives
  // unchanged.
  ObjectMap map;
  for (const auto& entry : value->objectValue) map[entry.key] = &entry.value;
  return map;
}

// Only the two numeric kinds can be counts; a string such as "3" gives nothing.
std::optional<int64_t> countOf(const LuaValue& value) {
  if (value.kind != Kind::Integer && value.kind != Kind::Number) return std::nullopt;
  return value.toInteger();
}

bool isEmptyObject(const LuaValue& value) { return value.kind == Kind::Object && value.objectValue.empty(); }

std::vector<std::string> readPlay(const LuaValue& element) {
  std::vector<std::string> play;
  for (const auto& card : element.arrayValue) {
    if (card.kind == Kind::String) play.push_back(normalizeJokerLetter(card.stringValue));
  }
  return play;
}

// Nothing means the value is no list, and readPlayedCards then skips the seat; an empty result is
// a seat without plays and is recorded.
std::optional<std::vector<std::vector<std::string>>> readPlays(const LuaValue& value) {
  if (isEmptyObject(value)) return std::vector<std::vector<std::string>>{};
  if (value.kind != Kind::Array) return std::nullopt;
  std::vector<std::vector<std::string>> plays;
  for (const auto& element : value.arrayValue) {
    if (element.kind == Kind::Array) {
      plays.push_back(readPlay(element));
    } else if (isEmptyObject(element)) {
      // An empty table in the list is a play without cards and keeps its place. Elements of other
      // kinds vanish, so the plays after them move up.
      plays.emplace_back();
    }
  }
  return plays;
}

void readPlayedCards(const LuaValue* value, DisplayModel& display) {
  const auto seats = readObjectMap(value);
  if (!seats) return;
  for (const auto& [key, plays] : *seats) {
    const auto seat = seatIndexFromName(key);
    if (!seat) continue;
    auto read = readPlays(*plays);
    if (!read) continue;
    // Stored under the seat's standard name, so when two keys mean the same seat the one later in
    // byte order replaces the other.
    display.played_cards[std::string(kSeatNames[static_cast<size_t>(*seat)])] = std::move(*read);
  }
}

std::optional<std::vector<std::string>> readJokerNormalizedList(const LuaValue* value) {
  auto list = readStringList(value);
  if (list) {
    for (auto& text : *list) text = normalizeJokerLetter(text);
  }
  return list;
}

// Stricter than readJokerNormalizedList, which keeps texts it does not know: ["x", "ten", "foo"]
// becomes ["小王", "10"] here but ["小王", "ten", "foo"] there.
std::optional<std::vector<std::string>> readCanonicalList(const LuaValue* value) {
  const auto list = readStringList(value);
  if (!list) return std::nullopt;
  std::vector<std::string> cards;
  for (const auto& text : *list) {
    if (auto canonical = normalizeCardText(text)) cards.push_back(std::move(*canonical));
  }
  return cards;
}

std::optional<std::map<std::string, int32_t>> readRemainingCards(const LuaValue* value) {
  const auto entries = readObjectMap(value);
  if (!entries) return std::nullopt;
  std::map<std::string, int32_t> counts;
  for (const auto& [key, entry] : *entries) {
    const auto count = countOf(*entry);
    // A negative number of cards left is no count: it is dropped rather than shown.
    if (!count || *count < 0 || *count > std::numeric_limits<int32_t>::max()) continue;
    // Two spellings can meet on one card, and the later key in byte order wins: {"D": 1, "大王": 2}
    // leaves "大王" at 2. A count of zero is kept.
    counts[normalizeJokerLetter(key)] = static_cast<int32_t>(*count);
  }
  return counts;
}

DisplayModel readDisplay(const LuaValue& value) {
  DisplayModel display;
  readPlayedCards(value.find("played_cards"), display);
  display.player_init_hands = readJokerNormalizedList(value.find("player_init_hands"));
  display.opposite_init_show_cards = readJokerNormalizedList(value.find("opposite_show_cards"));
  display.teammate_hand_cards = readCanonicalList(value.find("teammate_hand_cards"));
  display.remaining_cards_override = readRemainingCards(value.find("remaining_cards"));
  // Stays unset unless the script gave a boolean, so "not said" remains distinct from false.
  if (const LuaValue* blocked = value.find("screen_blocked"); blocked && blocked->kind == Kind::Bool) {
    display.screen_blocked = blocked->boolValue;
  }
  display.da_da_a_cards_to_restore = readCardCounts(value.find("da_da_a_cards_to_restore"));
  display.dealer_eaten_danzi_cards = readCardCounts(value.find("dealer_eaten_danzi_cards"));
  display.available_card_labels_override = readJokerNormalizedList(value.find("available_card_labels"));
  // Both flags are derived from the overrides read above, so they must come after them. An empty
  // table is a usable override and leaves its flag false; a missing or wrongly typed one sets it.
  display.clear_remaining_cards_override = !display.remaining_cards_override.has_value();
  display.clear_available_card_labels_override = !display.available_card_labels_override.has_value();
  return display;
}

std::vector<LuaValue> readObjectList(const LuaValue* value) {
  std::vector<LuaValue> objects;
  if (value == nullptr || value->kind != Kind::Array) return objects;
  for (const auto& element : value->arrayValue) {
    if (element.kind == Kind::Object) objects.push_back(element);
  }
  return objects;
}

}  // namespace

std::optional<std::vector<std::string>> readStringList(const LuaValue* value) {
  if (value == nullptr) return std::nullopt;
  if (isEmptyObject(*value)) return std::vector<std::string>{};
  if (value->kind != Kind::Array) return std::nullopt;
  std::vector<std::string> texts;
  for (const auto& element : value->arrayValue) {
    if (element.kind == Kind::String) texts.push_back(element.stringValue);
  }
  return texts;
}

// Expands counts into a flat list in byte order of the keys: {"K": 2, "x": 1, "foo": 3} gives
// ["K", "K", "小王"]. Unlike in readRemainingCards, two spellings of one card add up.
std::vector<std::string> readCardCounts(const LuaValue* value) {
  std::vector<std::string> cards;
  const auto entries = readObjectMap(value);
  if (!entries) return cards;
  for (const auto& [key, entry] : *entries) {
    const auto card = normalizeCardText(key);
    const auto count = countOf(*entry);
    if (!card || !count || *count < 1 || *count > kMaxCardCount) continue;
    cards.insert(cards.end(), static_cast<size_t>(*count), *card);
  }
  return cards;
}

ScriptOutput readScriptOutput(const LuaValue& output) {
  ScriptOutput result;
  if (output.kind != Kind::Object) return result;
  // An empty display object still counts as a display, with both clear flags set; another kind
  // leaves hasDisplay as it was.
  if (const LuaValue* display = output.find("display"); display && display->kind == Kind::Object) {
    result.display = readDisplay(*display);
    result.hasDisplay = true;
  }
  result.events = readObjectList(output.find("events"));
  result.sessionLogs = readObjectList(output.find("session_logs"));
  if (const LuaValue* check = output.find("needs_black_screen_check"); check && check->kind == Kind::Bool) {
    result.needsBlackScreenCheck = check->boolValue;
  }
  if (const LuaValue* state = output.find("state"); state && state->kind == Kind::Object) {
    // Copied whole without looking inside, so the checkpoint outlives the output it came from.
    result.state = *state;
    result.hasState = true;
  }
  return result;
}

std::optional<std::string> scriptModuleFailure(const LuaValue& output) {
  const LuaValue* perf = output.find("lua_perf");
  const LuaValue* stage = perf != nullptr ? perf->find("failureStage") : nullptr;
  // A missing step on the path lua_perf, failureStage, a value that is no string and an empty
  // string all mean that no failure was reported.
  if (stage == nullptr || stage->kind != Kind::String || stage->stringValue.empty()) return std::nullopt;
  return stage->stringValue;
}

}  // namespace tallyrig::tracking
