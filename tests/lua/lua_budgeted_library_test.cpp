// Library calls that loop inside C end within the script's instruction budget: the
// call fails as any runaway call does, and the next call has its budget again.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lua/lua_vm.h"

namespace {

using tallyrig::lua::LuaCallResult;
using tallyrig::lua::LuaValue;
using tallyrig::lua::LuaVm;

LuaValue emptyObject() { return LuaValue::fromEntries({}); }

// setSource also runs the script's top level, which is what defines main. A failed load is
// reported but the machine is still returned, because a fatal assertion cannot be used in a
// function that returns a value. A limit of 0 means no budget.
std::unique_ptr<LuaVm> loadedVm(const std::string& script, int64_t limit = LuaVm::kDefaultInstructionLimit) {
  auto vm = LuaVm::create({}, limit, "=test", false);
  std::string error;
  EXPECT_TRUE(vm->setSource(script.data(), script.size(), &error)) << error;
  return vm;
}

// Each would run for minutes, hours or for ever inside one library call.
const char* const kRunawayCalls[] = {
    "string.find(string.rep('a', 30000), string.rep('a-', 12) .. 'b')",
    "string.match(string.rep('a', 30000), string.rep('a*', 12) .. 'b')",
    "for _ in string.gmatch(string.rep('a', 30000), string.rep('a?', 12) .. 'b') do end",
    "string.gsub(string.rep('a', 30000), string.rep('a-', 12) .. 'b', '')",
    "('x'):rep(30000):find(('x-'):rep(12) .. 'y')",
    "string.find(string.rep('a', 1 << 22), string.rep('a', 1 << 20) .. 'b', 1, true)",
    "string.find(string.rep('(', 1 << 20), '%b()')",
    "string.find(string.rep('a', 1 << 16), '[' .. string.rep('b', 1 << 16) .. ']')",
    "string.rep('', math.maxinteger)",
    "string.rep('', 1 << 40, '')",
    "table.insert(setmetatable({}, { __len = function() return math.maxinteger - 1 end }), 1, 0)",
    "table.remove(setmetatable({}, { __len = function() return math.maxinteger end }), 1)",
    "table.move({}, 1, math.maxinteger, 2)",
};

TEST(LuaVmBudgetedLibrary, RunawayLibraryCallsFailTheCallAndTheNextCallRuns) {
  for (const char* call : kRunawayCalls) {
    SCOPED_TRACE(call);
    // The runaway call sits behind an input flag, so the same loaded script can be called once to
    // exhaust the budget and once more to finish normally.
    auto vm = loadedVm(std::string("function main(input)\n  if input.runaway then ") + call +
                       " end\n  return { fine = true }\nend");
    const LuaCallResult runaway = vm->callMain(LuaValue::fromEntriesCopy({{"runaway", LuaValue::fromBool(true)}}));
    // rfind with position 0 is a prefix test. It picks the two rows that start with string.rep and
    // not those that only use it to build an argument.
    if (std::string(call).rfind("string.rep", 0) == 0) {
      // An empty text repeated is empty at once, within any budget.
      EXPECT_TRUE(runaway.ok) << runaway.error;
    } else {
      EXPECT_FALSE(runaway.ok);
      EXPECT_EQ(runaway.error, "main_failed");
      EXPECT_TRUE(runaway.failureCounted);
    }
    // The empty input has no `runaway` field, which Lua reads as nil, so the branch is skipped.
    // The call goes to the same machine on purpose: a budget that was not refilled would fail
    // here.
    const LuaCallResult after = vm->callMain(emptyObject());
    EXPECT_TRUE(after.ok) << after.error;
  }
}

// An ordinary Lua error is caught by pcall, so a spent budget has to end the call in spite of it.
// The first script would otherwise loop for ever, the second and third would return `caught`, the
// third from behind a coroutine as well.
TEST(LuaVmBudgetedLibrary, ScriptsCannotCatchTheSpentBudgetAndRunOn) {
  const char* const scripts[] = {
      R"(function main()
           local s, p = string.rep('a', 30000), string.rep('a-', 12) .. 'b'
           while true do pcall(string.find, s, p) end
         end)",
      R"(function main()
           local s, p = string.rep('a', 30000), string.rep('a-', 12) .. 'b'
           local ok = pcall(string.find, s, p)
           return { caught = true }
         end)",
      R"(function main()
           local co = coroutine.wrap(function() string.find(string.rep('a', 30000), string.rep('a-', 12) .. 'b') end)
           pcall(co)
           return { caught = true }
         end)",
      // The replacement function's own instructions and the matcher's steps add up.
      R"(function main()
           local s = string.rep('ab', 100000)
           while true do string.gsub(s, '(a)(b)', function(a, b) return b .. a end) end
         end)",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    auto vm = loadedVm(script);
    // Comparing the error is enough, since a script that survived would return without
    // main_failed.
    EXPECT_EQ(vm->callMain(emptyObject()).error, "main_failed");
  }
}

TEST(LuaVmBudgetedLibrary, TheTopLevelChunkSpendsTheSameBudget) {
  // The machine is built by hand because loadedVm expects the script to load, and here loading
  // itself must fail.
  auto vm = LuaVm::create({}, LuaVm::kDefaultInstructionLimit, "=test", false);
  const std::string script =
      "string.find(string.rep('a', 30000), string.rep('a-', 12) .. 'b')\nfunction main() return {} end";
  std::string error;
  EXPECT_FALSE(vm->setSource(script.data(), script.size(), &error));
  EXPECT_EQ(error, "init_failed");
}

TEST(LuaVmBudgetedLibrary, OrdinaryMatchingFitsTheBudgetAndAnswersAsBefore) {
  auto vm = loadedVm(R"lua(
    function main()
      local words, n = {}, 0
      local text = string.rep("dealer=A,B;left=3,4;right=K;", 200)
      for seat, cards in text:gmatch("(%a+)=([^;]*)") do n = n + 1 words[seat] = cards end
      local swapped = ("hello world"):gsub("(%w+) (%w+)", "%2 %1")
      local t = { 1, 2, 3 }
      table.insert(t, 1, 0)
      table.remove(t)
      table.move(t, 1, 3, 2)
      return { n = n, dealer = words.dealer, swapped = swapped, at = select(1, text:find("right=K", 1, true)),
               t = t, empty = string.rep("", 10) }
    end
  )lua");
  const LuaCallResult result = vm->callMain(emptyObject());
  ASSERT_TRUE(result.ok) << result.error;
  // The text holds 200 repeats of three pairs, so n is 600, and "right=K" starts after 11 + 9
  // characters, at 21. The list goes from 1,2,3 to 0,1,2,3 on insert, to 0,1,2 on remove, and
  // moving places 1 to 3 up by one gives 0,0,1,2.
  EXPECT_EQ(result.value.toJson(),
            R"({"at":21,"dealer":"A,B","empty":"","n":600,"swapped":"world hello","t":[0,0,1,2]})");
}

TEST(LuaVmBudgetedLibrary, WithoutABudgetMatchingIsNotCut) {
  // About 4.5 million matcher steps: beyond the default budget, fine without one.
  const char* const script = R"(
    function main()
      local s = string.rep("a", 3000)
      return { at = string.find(s, "a-b") or false }
    end
  )";
  // Each of the 3000 starting places runs on to the end of the text before failing, about 3000 *
  // 3000 / 2 steps. The script turns the nil of a failed find into false, as a nil field would be
  // missing from the result.
  const LuaCallResult unbudgeted = loadedVm(script, 0)->callMain(emptyObject());
  ASSERT_TRUE(unbudgeted.ok) << unbudgeted.error;
  EXPECT_EQ(unbudgeted.value.toJson(), R"({"at":false})");
  // The same script under the default limit, which shows that the budget and not the pattern ends
  // the call.
  EXPECT_EQ(loadedVm(script)->callMain(emptyObject()).error, "main_failed");
}

}  // namespace
