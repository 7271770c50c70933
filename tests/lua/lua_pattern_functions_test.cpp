// The budgeted pattern functions and bounded library loops against the Lua library's
// own: the same Lua code runs in a state with the library's functions and in one with
// ours, and must answer the same values and the same errors.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "lua/lua_bounded_loops.h"
#include "lua/lua_pattern_functions.h"

namespace {

using tallyrig::lua::installBoundedLibraryLoops;
using tallyrig::lua::installBudgetedPatternFunctions;

// Turns any call's results into text, so two states can be compared.
constexpr const char* kHelpers = R"lua(
function describe(ok, ...)
  local out = { tostring(ok) }
  for i = 1, select("#", ...) do
    local v = select(i, ...)
    if type(v) == "table" then
      local parts = {}
      for k = 1, #v do parts[#parts + 1] = tostring(v[k]) end
      out[#out + 1] = "{" .. table.concat(parts, ",") .. "}"
    else
      out[#out + 1] = type(v) .. ":" .. tostring(v)
    end
  end
  return table.concat(out, "|")
end
function run(f, ...) return describe(pcall(f, ...)) end
-- Every capture set gmatch gives, up to 50 of them.
function collect(s, p, init)
  local found = {}
  for a, b, c in string.gmatch(s, p, init) do
    found[#found + 1] = tostring(a) .. "/" .. tostring(b) .. "/" .. tostring(c)
    if #found == 50 then break end
  end
  return found
end
)lua";

// Lets a unique_ptr own a Lua state. Closing it frees everything in it, so text read from the
// state must be copied out first.
struct LuaStateCloser {
  void operator()(lua_State* L) const { lua_close(L); }
};
using StatePtr = std::unique_ptr<lua_State, LuaStateCloser>;

// The standard libraries are opened in both kinds of state and ours are installed over them, so
// the order matters: opening the libraries last would put the originals back. The helpers are
// loaded from the same text in both, which leaves the installed functions as the only difference
// between the states.
StatePtr newState(bool ours) {
  StatePtr state(luaL_newstate());
  lua_State* L = state.get();
  luaL_openlibs(L);
  if (ours) {
    EXPECT_TRUE(installBudgetedPatternFunctions(L, nullptr));
    EXPECT_TRUE(installBoundedLibraryLoops(L, nullptr));
  }
  EXPECT_EQ(luaL_dostring(L, kHelpers), LUA_OK);
  return state;
}

// Runs `chunk` (which returns one string) and gives that string or the error.
std::string evaluate(lua_State* L, const std::string& chunk) {
  // The macro loads and runs the chunk, and on failure leaves the error on top of the stack. The
  // prefix keeps a chunk that failed as a whole apart from an error that run() caught and
  // described.
  if (luaL_dostring(L, chunk.c_str()) != LUA_OK) {
    std::string error = std::string("chunk error: ") + lua_tostring(L, -1);
    // Clears the stack for the next chunk. It must come after the copy, because the error's bytes
    // belong to Lua and may be collected once popped.
    lua_settop(L, 0);
    return error;
  }
  // The length is asked for because subjects and results may hold zero bytes, as in "a\0b";
  // building the text from the pointer alone would cut it at the first one.
  size_t length = 0;
  const char* bytes = lua_isstring(L, -1) ? lua_tolstring(L, -1, &length) : nullptr;
  std::string text = bytes != nullptr ? std::string(bytes, length) : "<not a string>";
  lua_settop(L, 0);
  return text;
}

// GoogleTest builds a new fixture for each test, so each test has two fresh states. Within one
// test all chunks share them, so chunks keep their variables local to avoid affecting later ones.
class SameAsTheLibrary : public ::testing::Test {
 protected:
  StatePtr library_ = newState(false);
  StatePtr ours_ = newState(true);

  // The library's answer is the expected value, so no result is written down by hand. Agreement on
  // an error counts as a match too, which is how the error cases work. Both states get the same
  // chunk text, so position prefixes in error messages agree as well.
  void expectSame(const std::string& chunk) {
    const std::string expected = evaluate(library_.get(), chunk);
    EXPECT_EQ(evaluate(ours_.get(), chunk), expected) << chunk;
  }
};

// The patterns of the shipped scripts, on the texts they meet.
TEST_F(SameAsTheLibrary, ShippedScriptsPatterns) {
  // The chunks are raw strings, so escapes such as \t reach Lua unchanged and are read there, and
  // the ~ in the delimiter is needed because Lua code often contains a bracket followed by a
  // quote. Positions count bytes: 斗地主 is found in 经典斗地主 at 7 to 15, three bytes to a character.
  // Splitting at commas skips empty pieces but keeps blanks, so the list with three names gives
  // three entries.
  const char* const cases[] = {
      // preprocessing script: keyword lists and trimming
      R"~(return run(string.find, "经典斗地主", "斗地主", 1, true))~",
      R"~(return run(string.find, "掼蛋", "", 1, true))~",
      R"~(return run(string.find, "abc", "a.c", 1, true))~",
      R"~(return run(string.match, "  掼蛋 经典 ", "^%s*(.-)%s*$"))~",
      R"~(return run(string.match, "", "^%s*(.-)%s*$"))~",
      R"~(return run(string.match, "\t\n x y \r", "^%s*(.-)%s*$"))~",
      R"~(return run(collect, "斗地主,掼蛋,,  干瞪眼 ,", "[^,]+"))~",
      R"~(return run(collect, "", "[^,]+"))~",
      R"~(return run(collect, ",,,", "[^,]+"))~",
      // card-tracking bundle: plain finds and folding a game name
      R"~(return run(string.find, "打大A 经典", "打大A", 1, true))~",
      R"~(return run(string.find, "area_dealer_played", "played", 1, true))~",
      R"~(return run(string.gsub, " da da a  Mode ", "%s", ""))~",
      R"~(return run(string.gsub, "dadaA打大a", "[a-z]", string.upper))~",
      R"~(return run(string.gsub, "", "[a-z]", string.upper))~",
  };
  for (const char* chunk : cases) expectSame(chunk);
}

TEST_F(SameAsTheLibrary, PatternItemsAnchorsAndCaptures) {
  // Start positions are tried on both sides of the end: in "hello" an empty pattern matches at 6,
  // just past the last letter, and fails at 10. A negative start counts from the end, so -2 finds
  // the second l at 4, and -100 is taken as the beginning. The pair "()ll()" returns positions as
  // numbers: 3, 4 for the match, then 3 and 5 for the captures.
  const char* const cases[] = {
      R"~(return run(string.find, "hello world", "o w"))~",
      R"~(return run(string.find, "hello world", "l+"))~",
      R"~(return run(string.find, "hello", "l*", 4))~",
      R"~(return run(string.find, "hello", "x?h"))~",
      R"~(return run(string.find, "hello", "^h(.-)l"))~",
      R"~(return run(string.find, "hello", "^e"))~",
      R"~(return run(string.find, "hello", "o$"))~",
      R"~(return run(string.find, "hel$lo", "l$l"))~",
      R"~(return run(string.find, "hello", "()ll()"))~",
      R"~(return run(string.find, "hello", "", 10))~",
      R"~(return run(string.find, "hello", "", 6))~",
      R"~(return run(string.find, "hello", "l", -2))~",
      R"~(return run(string.find, "hello", "l", -100))~",
      R"~(return run(string.find, "hello", "l", 0))~",
      R"~(return run(string.find, "a\0b\0c", "\0c"))~",
      R"~(return run(string.find, "a\0b\0c", "b\0", 1, true))~",
      R"~(return run(string.find, "a.b", ".", 1, true))~",
      R"~(return run(string.find, "x = 10, y = 20", "(%a+)%s*=%s*(%d+)", 5))~",
      R"~(return run(string.match, "key=value", "(%w+)=(%w+)"))~",
      R"~(return run(string.match, "2027-01-01", "(%d+)-(%d+)-(%d+)"))~",
      R"~(return run(string.match, "ABC abc 123 ,.; \1\127", "%u+ %l+ %d+ %p+ %c+"))~",
      R"~(return run(string.match, "a1_B2", "[%w_]+"))~",
      R"~(return run(string.match, "]]]x", "[]]+"))~",
      R"~(return run(string.match, "a-b-c", "[a%-]+"))~",
      R"~(return run(string.match, "abc-", "[^%a]"))~",
      R"~(return run(string.match, "zyx", "[x-z]+"))~",
      R"~(return run(string.match, "-a", "[a-]+"))~",
      R"~(return run(string.match, "0x1F", "0x(%x+)"))~",
      R"~(return run(string.match, "  ", "%S"))~",
      R"~(return run(string.match, "abAB", "%L+"))~",
      R"~(return run(string.match, "f(a(b)c)d", "%b()"))~",
      R"~(return run(string.match, "f(a(b c", "%b()"))~",
      R"~(return run(string.match, "THE (quick) fox", "%f[%a]%a+"))~",
      R"~(return run(string.match, "THE (quick) fox", "%f[%a]%a+%f[%A]", 5))~",
      R"~(return run(string.match, "word", "%f[%z]"))~",
      R"~(return run(string.match, "abcabc", "(abc)%1"))~",
      R"~(return run(string.match, "xyzxy", "(x)(y)(z)%1%2"))~",
      R"~(return run(string.match, "aaa", "(a-)a"))~",
      R"~(return run(string.match, "aaa", "(a*)"))~",
      R"~(return run(string.match, "[[x]]", "%[%[(.-)%]%]"))~",
      R"~(return run(string.match, "hello", "(h)(e)(l)(l)(o)()"))~",
      R"~(return run(string.match, "é中", "[\128-\255]+"))~",
      R"~(return run(string.match, 12345, "3(4)"))~",
  };
  for (const char* chunk : cases) expectSame(chunk);
}

TEST_F(SameAsTheLibrary, GmatchAndGsub) {
  // Empty matches are where versions of these loops easily part: replacing "b*" in "abc" by "-"
  // gives "-a-c-" with a count of 3, since no empty match is taken right where the previous match
  // ended. In gmatch a leading ^ is no anchor but a plain character, so "^a" is found twice in
  // "^a^a". A replacement table or function that gives false or nil keeps the matched text, so the
  // row that spares "b" yields "XbX".
  const char* const cases[] = {
      R"~(return run(collect, "one two  three", "%a+"))~",
      R"~(return run(collect, "k1=v1, k2=v2", "(%w+)=(%w+)"))~",
      R"~(return run(collect, "abc", ""))~",
      R"~(return run(collect, "abc", "a*"))~",
      R"~(return run(collect, "abc", "()"))~",
      R"~(return run(collect, "abcabc", "b", 3))~",
      R"~(return run(collect, "abc", ".", -1))~",
      R"~(return run(collect, "abc", ".", 10))~",
      R"~(return run(collect, "^a^a", "^a"))~",
      R"~(return run(string.gsub, "hello world", "o", "0"))~",
      R"~(return run(string.gsub, "hello world", "o", "0", 1))~",
      R"~(return run(string.gsub, "hello world", "o", "0", 0))~",
      R"~(return run(string.gsub, "hello world", "(%w+)", "<%1>"))~",
      R"~(return run(string.gsub, "hello world", "%w+", "%0 %0"))~",
      R"~(return run(string.gsub, "hello", "", "-"))~",
      R"~(return run(string.gsub, "abc", "b*", "-"))~",
      R"~(return run(string.gsub, "hello", "l", "%%"))~",
      R"~(return run(string.gsub, "hello", "()l", "%1"))~",
      R"~(return run(string.gsub, "hello", "^h", "H"))~",
      R"~(return run(string.gsub, "hello", "^", ">"))~",
      R"~(return run(string.gsub, "$name is $age", "%$(%w+)", { name = "Ann", age = 7 }))~",
      R"~(return run(string.gsub, "$name $x", "%$(%w+)", { name = false }))~",
      R"~(return run(string.gsub, "abc", "%w", function(c) return c:byte() end))~",
      R"~(return run(string.gsub, "abc", "%w", function(c) if c == "b" then return nil end return "X" end))~",
      R"~(return run(string.gsub, "a,b", "(%w),(%w)", "%2,%1"))~",
      R"~(return run(string.gsub, "abc", "b", 5))~",
      R"~(return run(string.gsub, "abc", "b", "x", -1))~",
      R"~(return run(string.gsub, "a\0b", "%z", "0"))~",
  };
  for (const char* chunk : cases) expectSame(chunk);
}

TEST_F(SameAsTheLibrary, Errors) {
  // Almost all rows go through run(), whose pcall turns the error into text, so the wording of
  // each message is compared. The last two do without it and take the message straight from pcall,
  // with the call made from Lua code, once as a method on a string. The row with 300 optional
  // items goes past the library's limit on nested matching and must be given up with the same
  // message.
  const char* const cases[] = {
      R"~(return run(string.find, "abc", "%"))~",
      R"~(return run(string.find, "abc", "[a"))~",
      R"~(return run(string.find, "abc", "[a%"))~",
      R"~(return run(string.find, "abc", "(a"))~",
      R"~(return run(string.find, "abc", "a)"))~",
      R"~(return run(string.find, "abc", "%1"))~",
      R"~(return run(string.find, "abc", "(a%1)"))~",
      R"~(return run(string.find, "abc", "%b"))~",
      R"~(return run(string.find, "abc", "%f"))~",
      R"~(return run(string.find, "abc", "%fa"))~",
      R"~(return run(string.find, "abc", ("(a)"):rep(33)))~",
      R"~(return run(string.find, ("a"):rep(300), ("a?"):rep(300) .. "b"))~",
      R"~(return run(string.find, nil, "a"))~",
      R"~(return run(string.find, "a", {}))~",
      R"~(return run(string.find, "a", "a", "x"))~",
      R"~(return run(string.match, "abc", "()", 1.5))~",
      R"~(return run(string.gmatch, "abc"))~",
      R"~(return run(collect, "abc", "%"))~",
      R"~(return run(string.gsub, "abc", "b"))~",
      R"~(return run(string.gsub, "abc", "b", true))~",
      R"~(return run(string.gsub, "abc", "b", "%2"))~",
      R"~(return run(string.gsub, "abc", "(b)", "%2"))~",
      R"~(return run(string.gsub, "abc", "b", "%x"))~",
      R"~(return run(string.gsub, "abc", "b", "%"))~",
      R"~(return run(string.gsub, "abc", "b", function() return {} end))~",
      R"~(return run(string.gsub, "abc", "(", "x"))~",
      R"~(return run(string.gsub, "abc", "b", "x", "many"))~",
      R"~(return select(2, pcall(function() return ("abc"):find("[") end)))~",
      R"~(return select(2, pcall(function() return string.gsub("abc", "b", {}, {}) end)))~",
  };
  for (const char* chunk : cases) expectSame(chunk);
}

TEST_F(SameAsTheLibrary, TableMovesAndRepetition) {
  // Insert accepts places 1 to #t + 1, so 3 is the last for {1, 2} and both 5 and 0 are errors.
  // Overlapping moves depend on the direction of copying: places 1 to 3 moved to 3 must give
  // 1,2,1,2,3, which a plain forward copy would spoil by reading places it had already
  // overwritten. Ranges that reach math.maxinteger must end in an error. The proxy stays empty, so
  // each write is logged, and the order counts: its insert writes 4=30, 3=20, 2=10 and then 1=x.
  const char* const cases[] = {
      R"~(local t = {1, 2, 3} table.insert(t, 4) table.insert(t, 1, 0) return run(table.unpack, t))~",
      R"~(local t = {1, 2, 3} table.insert(t, 4, 9) return run(table.unpack, t))~",
      R"~(return run(table.insert, {1, 2}, 5, 9))~",
      R"~(return run(table.insert, {1, 2}, 0, 9))~",
      R"~(return run(table.insert, {1, 2}, 1, 2, 3))~",
      R"~(return run(table.insert, {1, 2}))~",
      R"~(return run(table.insert, "x", 1))~",
      R"~(return run(table.insert, {}, "a", 1))~",
      R"~(local t = {1, 2, 3} local r = table.remove(t, 1) return run(table.unpack, {r, t[1], t[2], t[3], #t}))~",
      R"~(local t = {1, 2, 3} return run(table.remove, t) .. run(table.remove, t, 1) .. #t)~",
      R"~(return run(table.remove, {}))~",
      R"~(return run(table.remove, {}, 0))~",
      R"~(return run(table.remove, {1}, 2))~",
      R"~(return run(table.remove, {1}, 3))~",
      R"~(return run(table.remove, {1}, -1))~",
      R"~(local t = {1, 2, 3, 4, 5} table.move(t, 2, 4, 1) return run(table.unpack, t))~",
      R"~(local t = {1, 2, 3, 4, 5} table.move(t, 1, 3, 3) return run(table.unpack, t))~",
      R"~(local a, b = {1, 2, 3}, {} return run(table.unpack, table.move(a, 1, 3, 2, b), 1, 4))~",
      R"~(return run(table.move, {1}, 1, 0, 5))~",
      R"~(return run(table.move, {}, -1, math.maxinteger, 1))~",
      R"~(return run(table.move, {}, 1, 3, math.maxinteger))~",
      R"~(return run(table.move, {}, 1, 2))~",
      R"~(return run(table.move, 5, 1, 2, 1))~",
      // Values that stand in for tables through their metatable.
      R"~(local log = {}
         local proxy = setmetatable({}, { __len = function() return 3 end,
           __index = function(_, k) return k * 10 end,
           __newindex = function(_, k, v) log[#log + 1] = k .. "=" .. tostring(v) end })
         table.insert(proxy, 1, "x") table.remove(proxy, 2) table.move(proxy, 1, 2, 5)
         return run(table.unpack, log))~",
      R"~(local u = setmetatable({}, { __index = function() return 1 end }) return run(table.move, u, 1, 2, 1, {}))~",
      R"~(return run(string.rep, "ab", 3, ","))~",
      R"~(return run(string.rep, "ab", 0))~",
      R"~(return run(string.rep, "ab", -2))~",
      R"~(return run(string.rep, "", 5))~",
      R"~(return run(string.rep, "", 5, ""))~",
      R"~(return run(string.rep, "", 3, "-"))~",
      R"~(return run(string.rep, "x", math.maxinteger))~",
      R"~(return run(string.rep, "x", "two"))~",
      R"~(return run(string.rep, nil, 2))~",
      R"~(return run(string.rep, 7, 2, 0))~",
  };
  for (const char* chunk : cases) expectSame(chunk);
}

// Random short patterns from the pattern language's pieces on short subjects.
TEST_F(SameAsTheLibrary, RandomPatternsOnShortSubjects) {
  // The seed is fixed and each state draws the cases itself, so both get the same 4000 subjects
  // and patterns, and a failure can be repeated. Lone brackets and percent signs are among the
  // pieces, so malformed patterns and their errors are compared along with matches. Each round
  // adds six results, joined into one text, which makes 24000 in all.
  const std::string chunk = R"lua(
    math.randomseed(20270101)
    local pieces = { "a", "b", "(", ")", "()", ".", "%a", "%d", "%s", "%w", "%p", "%A", "[ab]", "[^a]",
                     "[a-c]", "[%d_]", "*", "+", "-", "?", "%1", "%2", "%b()", "%f[%w]", "^", "$", "%",
                     "[", "]", "x", "%%", "%z", "\0" }
    local letters = { "a", "a", "b", "(", ")", "c", " ", "1", "_", "%", "x", "\0" }
    local function pick(list, most)
      local out = {}
      for _ = 1, math.random(0, most) do out[#out + 1] = list[math.random(#list)] end
      return table.concat(out)
    end
    local lines = {}
    for _ = 1, 4000 do
      local s, p = pick(letters, 10), pick(pieces, 6)
      local init = math.random(-4, 12)
      lines[#lines + 1] = run(string.find, s, p, init)
      lines[#lines + 1] = run(string.find, s, p, init, true)
      lines[#lines + 1] = run(string.match, s, p, init)
      lines[#lines + 1] = run(collect, s, p, init)
      lines[#lines + 1] = run(string.gsub, s, p, "<%0>", math.random(0, 3))
      lines[#lines + 1] = run(string.gsub, s, p, function(a) return a and "[" .. tostring(a) .. "]" end)
    end
    return table.concat(lines, "\n")
  )lua";
  const std::string expected = evaluate(library_.get(), chunk);
  const std::string actual = evaluate(ours_.get(), chunk);
  // If the chunk failed as a whole in both states, the two short error texts would be equal and
  // the test would pass without comparing a case. The 24000 results are far longer than this
  // floor.
  ASSERT_GT(expected.size(), 10000u) << expected.substr(0, 300);
  // Compared by hand instead of with EXPECT_EQ, so that a difference is reported as one short
  // excerpt and not as two very long texts.
  if (actual == expected) return;
  // Shows the first line that differs.
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  // Searches back from the character before the difference, so a difference that falls on a line
  // break still belongs to the line it ends. The check for 0 keeps the unsigned subtraction from
  // wrapping round.
  const size_t lineStart = expected.rfind('\n', at == 0 ? 0 : at - 1);
  const size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
  // One offset serves both texts because they are equal up to `at`, and `from` is never beyond it,
  // so neither substr starts past its text's end.
  FAIL() << "library: " << expected.substr(from, 200) << "\nours:    " << actual.substr(from, 200);
}

}  // namespace
