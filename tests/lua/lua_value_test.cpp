/*
 * Checks the conversions between Lua stack slots, LuaValue trees and JSON text. The fixture tests
 * evaluate a script expression in a fresh Lua state and read the result into a LuaValue, or push a
 * tree and look at what landed on the stack. The plain tests build trees by hand and cover number
 * formatting, JSON output, integer conversion, member lookup, copies and moves. Many comparisons
 * go through toJson, so a change to its text or to formatNumber shows up in tests that are about
 * something else.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "lua/lua_value.h"

namespace {

using tallyrig::lua::formatNumber;
using tallyrig::lua::LuaValue;
using tallyrig::lua::pushLuaValue;
using tallyrig::lua::pushLuaValueTop;
using Kind = LuaValue::Kind;

// googletest builds a new fixture object for each test, so a test starts with its own Lua state
// and an empty stack. That is why absolute indices such as 1 and 2 can be written as literals.
class LuaStack : public ::testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
  }
  void TearDown() override { lua_close(L); }

  // Leaves the value of `expression` on top of the stack.
  void evaluate(const std::string& expression) {
    // The prefix turns an expression into a chunk that hands back its value: "{1, 2}" runs as
    // "return {1, 2}".
    const std::string chunk = "return " + expression;
    // A failing ASSERT returns from evaluate alone, not from the test that called it. The error
    // message is then the value on top of the stack, and read() goes on with it.
    ASSERT_EQ(luaL_dostring(L, chunk.c_str()), LUA_OK) << lua_tostring(L, -1);
  }

  LuaValue read(const std::string& expression) {
    evaluate(expression);
    const int top = lua_gettop(L);
    LuaValue value = LuaValue::fromLuaStack(L, -1);
    EXPECT_EQ(lua_gettop(L), top) << "reading must leave the stack as it was";
    // Drops the evaluated value as well, so a loop over many cases starts each one with an empty
    // stack. The returned tree is used after this point and must not depend on the slot.
    lua_settop(L, 0);
    return value;
  }

  lua_State* L = nullptr;
};

// Wraps the integer 7 from the inside out: nested(2, true) gives [[7]] and nested(2, false) gives
// {"k":{"k":7}}. Zero containers give the bare 7. The scalar thus sits at a depth equal to the
// container count, which the depth limit tests rely on.
LuaValue nested(int containers, bool arrays) {
  LuaValue value = LuaValue::fromInteger(7);
  for (int i = 0; i < containers; ++i) {
    if (arrays) {
      std::vector<LuaValue> elements;
      // Copies of a LuaValue are deep, so without the move each round would copy the whole tree
      // built so far.
      elements.push_back(std::move(value));
      value = LuaValue::fromArray(std::move(elements));
    } else {
      LuaValue object;
      object.setField("k", std::move(value));
      value = std::move(object);
    }
  }
  return value;
}

TEST_F(LuaStack, ReadsScriptValuesByTheConversionRules) {
  struct Case {
    const char* expression;
    Kind kind;
    // nullptr leaves out the text comparison, which the 65-level table uses because its JSON would
    // be unwieldy here.
    const char* json;
    // Counts tables replaced by nil because they contain themselves or lie too deep. A function or
    // coroutine also reads as nil but adds nothing here.
    uint64_t skipped;
  };
  // The smallest integer is written as a subtraction because Lua reads the literal
  // 9223372036854775808 as a float. A table that holds itself gives null once and counts 1, while
  // a table reached twice through a and b is no cycle and is read in full both times.
  const Case cases[] = {
      {"nil", Kind::Nil, "null", 0},
      {"true", Kind::Bool, "true", 0},
      {"3", Kind::Integer, "3", 0},
      {"3.0", Kind::Number, "3.0", 0},
      {"-9223372036854775807 - 1", Kind::Integer, "-9223372036854775808", 0},
      {"'a\\0b'", Kind::String, "\"a\\u0000b\"", 0},
      {"print", Kind::Nil, "null", 0},
      {"coroutine.create(print)", Kind::Nil, "null", 0},
      {"{}", Kind::Object, "{}", 0},
      {"{1, 2, 3}", Kind::Array, "[1,2,3]", 0},
      {"{1, 2, x = 3}", Kind::Object, "{\"1\":1,\"2\":2,\"x\":3}", 0},
      {"{1, nil, 3}", Kind::Object, "{\"1\":1,\"3\":3}", 0},
      {"{[1.5] = 'a'}", Kind::Object, "{\"1.5\":\"a\"}", 0},
      {"{[1e300] = 'a'}", Kind::Object, "{\"1.0E300\":\"a\"}", 0},
      {"{[-4] = 'a'}", Kind::Object, "{\"-4\":\"a\"}", 0},
      {"{[2.0] = 'a'}", Kind::Object, "{\"2\":\"a\"}", 0},
      {"{[true] = 1, [{}] = 2, [print] = 3, y = 4}", Kind::Object, "{\"y\":4}", 0},
      {"{a = {b = {1.5}}}", Kind::Object, "{\"a\":{\"b\":[1.5]}}", 0},
      {"{f = print, n = 1}", Kind::Object, "{\"f\":null,\"n\":1}", 0},
      {"(function() local t = {} t.self = t t.n = 1 return t end)()", Kind::Object,
       "{\"n\":1,\"self\":null}", 1},
      {"(function() local s = {1} return {a = s, b = s} end)()", Kind::Object,
       "{\"a\":[1],\"b\":[1]}", 0},
      {"(function() local t = {} for i = 1, 64 do t = {t} end return t end)()", Kind::Array,
       nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    const LuaValue value = read(c.expression);
    EXPECT_EQ(value.kind, c.kind);
    EXPECT_EQ(value.skippedCount, c.skipped);
    if (c.json != nullptr) {
      EXPECT_EQ(value.toJson(), c.json);
    }
  }
}

TEST_F(LuaStack, NestingDepthLimitTurnsOnlyTheInnermostTableIntoNil) {
  // 65 nested tables: depths 0..63 are read, the 65th table becomes nil.
  LuaValue value = read("(function() local t = {} for i = 1, 64 do t = {t} end return t end)()");
  EXPECT_EQ(value.skippedCount, 1u);
  const LuaValue* cursor = &value;
  int containers = 0;
  // Follows the single element of each array downwards. The walk ends at the first value that is
  // no array, so it counts the tables that were really read.
  while (cursor->kind == Kind::Array) {
    ++containers;
    ASSERT_EQ(cursor->arrayValue.size(), 1u);
    cursor = &cursor->arrayValue[0];
  }
  EXPECT_EQ(containers, 64);
  EXPECT_EQ(cursor->kind, Kind::Nil);

  // One wrap fewer makes 64 tables. The innermost is empty and sits at depth 63, the last one that
  // is still read.
  const LuaValue shallower = read("(function() local t = {} for i = 1, 63 do t = {t} end return t end)()");
  EXPECT_EQ(shallower.skippedCount, 0u);
}

// Both keys become the text "1", so three table entries give two members. The value kept is the
// one stored under the string key.
TEST_F(LuaStack, IntegerKeyAndItsDigitStringShareOneMember) {
  const LuaValue value = read("{[1] = 'n', ['1'] = 's', x = 1}");
  ASSERT_EQ(value.kind, Kind::Object);
  EXPECT_EQ(value.objectValue.size(), 2u);
  const LuaValue* one = value.find("1");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->kind, Kind::String);
}

TEST_F(LuaStack, ReadsRelativeAndAbsoluteIndices) {
  evaluate("{1, 2}");
  // The table is now slot 1, or -2 from the top, and the 5 is slot 2. Slot 3 lies above the top
  // and reads as nil.
  lua_pushinteger(L, 5);
  EXPECT_EQ(LuaValue::fromLuaStack(L, -2).toJson(), "[1,2]");
  EXPECT_EQ(LuaValue::fromLuaStack(L, 1).toJson(), "[1,2]");
  EXPECT_EQ(LuaValue::fromLuaStack(L, 3).kind, Kind::Nil);  // absent slot
  EXPECT_EQ(lua_gettop(L), 2);
}

TEST_F(LuaStack, PushedValuesReadBackUnchanged) {
  // Holds the values a round trip could easily alter: an empty key, a float with a whole value
  // that could come back as an integer, and a string with a NUL byte inside.
  const LuaValue original = LuaValue::fromEntriesCopy({
      {"list", LuaValue::fromArray({LuaValue::fromInteger(1), LuaValue::fromNumber(2.5),
                                    LuaValue::fromString("x")})},
      {"flag", LuaValue::fromBool(false)},
      {"", LuaValue::fromInteger(-3)},
      {"whole", LuaValue::fromNumber(4.0)},
      {"inner", LuaValue::fromEntriesCopy({{"k", LuaValue::fromString(std::string("a\0b", 3))}})},
  });
  ASSERT_TRUE(pushLuaValueTop(L, original));
  ASSERT_EQ(lua_gettop(L), 1);
  const LuaValue back = LuaValue::fromLuaStack(L, -1);
  // A Lua table keeps no member order, but toJson sorts the keys, so the two texts can be compared
  // directly.
  EXPECT_EQ(back.toJson(), original.toJson());
  EXPECT_EQ(back.find("whole")->kind, Kind::Number);
  EXPECT_EQ(back.find("")->kind, Kind::Integer);
}

TEST_F(LuaStack, PushKeepsKeysWithNulBytesWhole) {
  const std::string key("a\0b", 3);
  LuaValue object;
  object.setField(key, LuaValue::fromInteger(1));
  ASSERT_TRUE(pushLuaValueTop(L, object));
  // lua_getfield takes a C string that ends at the first NUL, so the three-byte key has to be
  // pushed with its length and looked up by lua_rawget.
  lua_pushlstring(L, key.data(), key.size());
  lua_rawget(L, -2);
  EXPECT_EQ(lua_tointeger(L, -1), 1);
  // Brings the table back to index -1 for the lookup of "a", the name a cut key would have had.
  lua_pop(L, 1);
  lua_getfield(L, -1, "a");
  EXPECT_TRUE(lua_isnil(L, -1)) << "the key must not be cut at the NUL byte";
}

// The later member overwrites the earlier one in the Lua table, so the script sees 2.
// LuaValue::find on the same object returns the first, so the two sides differ for duplicates.
TEST_F(LuaStack, DuplicateObjectKeysPushLastMemberWins) {
  const LuaValue object = LuaValue::fromEntriesCopy(
      {{"k", LuaValue::fromInteger(1)}, {"k", LuaValue::fromInteger(2)}});
  ASSERT_TRUE(pushLuaValueTop(L, object));
  lua_getfield(L, -1, "k");
  EXPECT_EQ(lua_tointeger(L, -1), 2);
}

TEST_F(LuaStack, FailedPushLeavesTheStackUnchanged) {
  // Sits in slot 1 during all cases: a successful push leaves two slots in use, a failed one must
  // leave just this.
  lua_pushstring(L, "sentinel");
  struct Case {
    const char* name;
    LuaValue value;
    bool pushes;
  };
  LuaValue tooDeepInsideObject;
  tooDeepInsideObject.setField("fine", LuaValue::fromString("x"));
  // The object adds one level to the 64 arrays, so the innermost container is the 65th. A good
  // member stands before it, so the failure comes in the middle of an object.
  tooDeepInsideObject.setField("deep", nested(64, true));
  LuaValue badKind;
  badKind.kind = static_cast<Kind>(9);
  const Case cases[] = {
      {"64 nested arrays", nested(64, true), true},
      {"65 nested arrays", nested(65, true), false},
      {"65 nested objects", nested(65, false), false},
      {"too deep below an object member", std::move(tooDeepInsideObject), false},
      {"unknown kind", std::move(badKind), false},
      {"scalar", LuaValue::fromInteger(1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pushLuaValueTop(L, c.value), c.pushes);
    EXPECT_EQ(lua_gettop(L), c.pushes ? 2 : 1);
    lua_settop(L, 1);
    EXPECT_STREQ(lua_tostring(L, 1), "sentinel");
  }
  // The third argument is the depth at which the value sits. A container at depth 64 is refused
  // even when empty, since 63 is the last depth allowed.
  EXPECT_FALSE(pushLuaValue(L, LuaValue::fromArray({}), 64));
  EXPECT_TRUE(pushLuaValue(L, LuaValue::fromInteger(1), 1000)) << "scalars have no depth limit";
}

// Zero and magnitudes from 0.001 up to but not including 1e7 are written plainly, others with an
// exponent: 0.001 stays "0.001" while 0.000999 gives "9.99E-4", and 9999999.5 stays plain while
// 1e7 gives "1.0E7". At least one digit follows the point, so a float never looks like an integer.
TEST(FormatNumber, WritesShortestPlainOrScientificForm) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {3.0, "3.0"},
      {-2.5, "-2.5"},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {0.001, "0.001"},
      {0.00123, "0.00123"},
      {0.000999, "9.99E-4"},
      {1e-4, "1.0E-4"},
      {1.5e-10, "1.5E-10"},
      {100.0, "100.0"},
      {123.456, "123.456"},
      {1234567.0, "1234567.0"},
      {9999999.0, "9999999.0"},
      {9999999.5, "9999999.5"},
      {1e7, "1.0E7"},
      {12345678.0, "1.2345678E7"},
      {1e21, "1.0E21"},
      {1e300, "1.0E300"},
      {9223372036854775808.0, "9.223372036854776E18"},
      {std::numeric_limits<double>::max(), "1.7976931348623157E308"},
      {std::numeric_limits<double>::denorm_min(), "5.0E-324"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatNumber(c.value), c.text) << "for " << c.text;
  }
}

TEST(FormatNumber, ReadsBackAsTheSameDouble) {
  // The fixed seed repeats the same sequence on the next run, so a failure can be reproduced.
  std::mt19937_64 random(20261231);
  std::uniform_real_distribution<double> exponent(-30.0, 30.0);
  for (int i = 0; i < 4000; ++i) {
    double value = 0.0;
    // Even rounds take random bit patterns, which reach the extreme exponents; odd rounds spread
    // over 1e-30 to 1e30 with both signs, where the patterns seldom land.
    if (i % 2 == 0) {
      const uint64_t bits = random();
      std::memcpy(&value, &bits, sizeof(value));
      // The text "NaN" carries no payload bits, so a bitwise comparison could not hold for it.
      if (!std::isfinite(value)) continue;
    } else {
      value = std::pow(10.0, exponent(random)) * (random() % 2 == 0 ? 1.0 : -1.0);
    }
    const std::string text = formatNumber(value);
    double back = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(ec, std::errc()) << text;
    // from_chars stops at the first character it cannot use and still reports success, so the end
    // pointer shows that the whole text was read.
    ASSERT_EQ(end, text.data() + text.size()) << text;
    // Compares bits because -0.0 == 0.0 is true and would hide a lost sign.
    ASSERT_EQ(std::memcmp(&back, &value, sizeof(value)), 0) << text;
  }
}

TEST(LuaValueJson, WritesEveryKindCompactly) {
  struct Case {
    const char* name;
    LuaValue value;
    const char* json;
  };
  // Keys are ordered by unsigned byte value: "B" before "a", "a" before its extension "ab", and
  // the byte 0xC3 after the ASCII letters, which a signed comparison would put first. Slash, 0x7F
  // and UTF-8 bytes go out unescaped; control characters without a short escape use four hex
  // digits.
  const Case cases[] = {
      {"nil", LuaValue(), "null"},
      {"bools", LuaValue::fromArray({LuaValue::fromBool(true), LuaValue::fromBool(false)}),
       "[true,false]"},
      {"integers", LuaValue::fromArray({LuaValue::fromInteger(-12), LuaValue::fromInteger(INT64_MIN)}),
       "[-12,-9223372036854775808]"},
      {"whole number", LuaValue::fromNumber(3.0), "3.0"},
      {"negative zero", LuaValue::fromNumber(-0.0), "-0.0"},
      {"empty array", LuaValue::fromArray({}), "[]"},
      {"empty object", LuaValue::fromEntries({}), "{}"},
      {"sorted keys",
       LuaValue::fromEntriesCopy(
           {{"b", LuaValue::fromInteger(1)}, {"a", LuaValue::fromInteger(2)}, {"B", LuaValue::fromInteger(3)}}),
       "{\"B\":3,\"a\":2,\"b\":1}"},
      {"prefix and high bytes",
       LuaValue::fromEntriesCopy({{"\xc3\xa9", LuaValue()}, {"ab", LuaValue()}, {"a", LuaValue()}}),
       "{\"a\":null,\"ab\":null,\"\xc3\xa9\":null}"},
      {"escapes", LuaValue::fromString("q\"s\\/\b\f\n\r\t\x01\x1f\x7f\xe4\xb8\xad"),
       "\"q\\\"s\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\xe4\xb8\xad\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.toJson(), c.json) << c.name;
  }
}

TEST(LuaValueJson, CountsWhatItWritesAsNull) {
  const LuaValue numbers = LuaValue::fromArray({LuaValue::fromNumber(std::nan("")),
                                                LuaValue::fromNumber(-INFINITY), LuaValue::fromNumber(1.0)});
  EXPECT_EQ(numbers.toJson(), "[null,null,1.0]");
  // Non-finite numbers and values cut off by depth have separate counters, and both are read after
  // toJson has run.
  EXPECT_EQ(numbers.nonFiniteCount, 2u);
  EXPECT_EQ(numbers.skippedCount, 0u);

  // 64 arrays around a scalar: the scalar sits at depth 64 and is written as null.
  const LuaValue deep = nested(64, true);
  const std::string json = deep.toJson();
  EXPECT_EQ(json, std::string(64, '[') + "null" + std::string(64, ']'));
  EXPECT_EQ(deep.skippedCount, 1u);
  // With 63 arrays the 7 sits at depth 63 and is written. The JSON limit covers scalars too,
  // unlike the one in pushLuaValue.
  EXPECT_EQ(nested(63, true).toJson(), std::string(63, '[') + "7" + std::string(63, ']'));
}

TEST(LuaValue, ToIntegerTruncatesFiniteNumbersInsideInt64) {
  struct Case {
    LuaValue value;
    std::optional<int64_t> expected;
  };
  // The accepted range is -2^63 up to but not including 2^63. The lower end is an exact double and
  // an int64_t; the upper end is one more than INT64_MAX. Fractions drop towards zero, and strings
  // and booleans are not converted.
  const Case cases[] = {
      {LuaValue::fromInteger(-5), -5},
      {LuaValue::fromNumber(2.9), 2},
      {LuaValue::fromNumber(-2.9), -2},
      {LuaValue::fromNumber(-9223372036854775808.0), INT64_MIN},
      {LuaValue::fromNumber(9223372036854775808.0), std::nullopt},
      {LuaValue::fromNumber(9.3e18), std::nullopt},
      {LuaValue::fromNumber(-9.3e18), std::nullopt},
      {LuaValue::fromNumber(std::nan("")), std::nullopt},
      {LuaValue::fromNumber(INFINITY), std::nullopt},
      {LuaValue::fromString("5"), std::nullopt},
      {LuaValue::fromBool(true), std::nullopt},
      {LuaValue(), std::nullopt},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].value.toInteger(), cases[i].expected) << "case " << i;
  }
}

TEST(LuaValue, FindTakesTheFirstOfDuplicateKeys) {
  const LuaValue object = LuaValue::fromEntriesCopy({{"k", LuaValue::fromInteger(1)},
                                                     {"", LuaValue::fromInteger(2)},
                                                     {"k", LuaValue::fromInteger(3)}});
  ASSERT_NE(object.find("k"), nullptr);
  EXPECT_EQ(object.find("k")->intValue, 1);
  ASSERT_NE(object.find(""), nullptr);
  EXPECT_EQ(object.find("")->intValue, 2);
  EXPECT_EQ(object.find("K"), nullptr);
  // Keys compare by length as well as content, so "k" followed by a NUL byte is a different key.
  EXPECT_EQ(object.find(std::string_view("k\0", 2)), nullptr);
  EXPECT_EQ(LuaValue::fromString("k").find("k"), nullptr);
}

TEST(LuaValue, SetFieldReplacesFirstMemberInPlaceOrAppends) {
  LuaValue object = LuaValue::fromEntriesCopy({{"a", LuaValue::fromInteger(1)},
                                               {"k", LuaValue::fromInteger(2)},
                                               {"k", LuaValue::fromInteger(3)}});
  object.setField("k", LuaValue::fromString("new"));
  object.setField("z", LuaValue::fromInteger(4));
  // Three members plus the appended "z". The first "k" is replaced at index 1, and the duplicate
  // at index 2 keeps its 3.
  ASSERT_EQ(object.objectValue.size(), 4u);
  EXPECT_EQ(object.objectValue[1].key, "k");
  EXPECT_EQ(object.objectValue[1].value.stringValue, "new");
  EXPECT_EQ(object.objectValue[2].value.intValue, 3);
  EXPECT_EQ(object.objectValue[3].key, "z");

  LuaValue text = LuaValue::fromString("was text");
  // Setting a field on a value that is no object turns it into one and drops the old text.
  text.setField("only", LuaValue::fromBool(true));
  EXPECT_EQ(text.kind, Kind::Object);
  EXPECT_TRUE(text.stringValue.empty());
  EXPECT_EQ(text.toJson(), "{\"only\":true}");
}

TEST(LuaValue, CopiesAreDeepAndMovesEmptyTheSource) {
  LuaValue original = LuaValue::fromEntriesCopy({{"list", LuaValue::fromArray({LuaValue::fromInteger(1)})}});
  // Set by hand to show that copy and move carry the counter along with the tree.
  original.skippedCount = 2;
  LuaValue copy = original;
  copy.find("list")->arrayValue.push_back(LuaValue::fromInteger(2));
  EXPECT_EQ(original.toJson(), "{\"list\":[1]}");
  EXPECT_EQ(copy.skippedCount, 2u);

  LuaValue moved = std::move(original);
  EXPECT_EQ(moved.toJson(), "{\"list\":[1]}");
  // The test counts on the source's member list being empty after the move, not merely in some
  // valid state.
  EXPECT_TRUE(original.objectValue.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(moved.skippedCount, 2u);
}

}  // namespace
