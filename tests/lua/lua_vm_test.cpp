/*
 * Runs small scripts in LuaVm instances and checks what the host gets back: the ok flag, the error
 * word, the returned value, whether a failure was counted, and what reached the hooks. Most tests
 * create a VM with its script through loadedVm, call a function with a LuaValue input and compare
 * single output members as JSON through field. Error words are compared as exact text. The failure
 * count, the script's globals and a pending reset reason live on in the VM between calls, so the
 * order of calls inside a test matters.
 */
#include <gtest/gtest.h>

#include <lua.hpp>
#include <spdlog/sinks/ostream_sink.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/log.h"
#include "lua/lua_log_ring.h"
#include "lua/lua_vm.h"

namespace {

using tallyrig::lua::LuaCallResult;
using tallyrig::lua::LuaHooks;
using tallyrig::lua::LuaLogRing;
using tallyrig::lua::LuaValue;
using tallyrig::lua::LuaVm;

struct LogLine {
  std::string level;
  std::string message;
};

// Hooks that record every log line the VM produces.
struct RecordingHooks {
  // The hook holds its own reference to this list, so it outlives whichever of test and VM goes
  // first. Several VMs made from one recorder write to the same list.
  std::shared_ptr<std::vector<LogLine>> lines = std::make_shared<std::vector<LogLine>>();

  LuaHooks make() const {
    LuaHooks hooks;
    // Captures the pointer and not `this`, so the hooks do not depend on the RecordingHooks object
    // staying alive.
    hooks.log = [lines = lines](const std::string& level, const std::string& message) {
      lines->push_back({level, message});
    };
    return hooks;
  }
};

// A load failure is recorded with EXPECT and the VM is returned all the same, because ASSERT
// cannot be used in a function that returns a value. A limit of 0 switches the instruction budget
// off, and natives = false leaves out the `native` table.
std::unique_ptr<LuaVm> loadedVm(const std::string& script, LuaHooks hooks = {},
                                int64_t limit = LuaVm::kDefaultInstructionLimit, bool natives = true) {
  auto vm = LuaVm::create(std::move(hooks), limit, "=test", natives);
  std::string error;
  EXPECT_TRUE(vm->setSource(script.data(), script.size(), &error)) << error;
  return vm;
}

bool setSource(LuaVm& vm, const std::string& script, std::string* error = nullptr) {
  return vm.setSource(script.data(), script.size(), error);
}

// A default LuaValue is nil, and a script that reads input.fail from nil would raise an error, so
// calls without arguments pass an empty object.
LuaValue emptyObject() { return LuaValue::fromEntries({}); }

// Gives JSON text, so strings keep their quotes: the Lua string nil comes back as "\"nil\"". A
// member that a script sets to nil does not exist in its table and gives "<absent>".
std::string field(const LuaCallResult& result, const char* key) {
  const LuaValue* value = result.value.find(key);
  return value == nullptr ? "<absent>" : value->toJson();
}

TEST(LuaVmSandbox, RemovesEscapesAndKeepsPureComputation) {
  // Each dotted name is walked from _G one part at a time: "os.exit" looks up os, then exit. The
  // `value and value[part]` step stops at a missing table without an error, so "io.open" gives nil
  // even though io itself is gone. The result goes under the full dotted name as one plain key,
  // which field() can then find.
  const std::string script = R"(
    function main(input)
      local t = {}
      for _, name in ipairs(input.names) do
        local value = _G
        for part in string.gmatch(name, "[^.]+") do
          value = value and value[part]
        end
        t[name] = type(value)
      end
      t.format = string.format("%d-%s", 7, "x")
      t.pcallResult = select(2, pcall(function() error("boom", 0) end))
      t.clock = type(os.clock())
      return t
    end
  )";
  const char* removed[] = {"load",       "loadfile",   "dofile",     "require",   "collectgarbage",
                           "io",         "io.open",    "package",    "debug",     "debug.traceback",
                           "os.execute", "os.exit",    "os.remove",  "os.rename", "os.tmpname",
                           "os.getenv",  "os.time",    "os.date",    "os.setlocale"};
  // string.dump stays available although setSource refuses binary chunks, so a script can produce
  // one but the host will not load it.
  const char* kept[] = {"os.clock", "os.difftime", "string.format", "string.dump", "pcall",
                        "print",    "setmetatable", "coroutine.wrap", "math.floor", "utf8.char",
                        "native.log", "native.now_ms", "native.perform_ocr"};
  std::vector<LuaValue> names;
  for (const char* name : removed) names.push_back(LuaValue::fromString(name));
  for (const char* name : kept) names.push_back(LuaValue::fromString(name));
  auto vm = loadedVm(script);
  const LuaCallResult result =
      vm->callMain(LuaValue::fromEntriesCopy({{"names", LuaValue::fromArray(std::move(names))}}));
  ASSERT_TRUE(result.ok) << result.error;
  for (const char* name : removed) EXPECT_EQ(field(result, name), "\"nil\"") << name;
  for (const char* name : kept) EXPECT_EQ(field(result, name), "\"function\"") << name;
  EXPECT_EQ(field(result, "format"), "\"7-x\"");
  EXPECT_EQ(field(result, "pcallResult"), "\"boom\"");
  EXPECT_EQ(field(result, "clock"), "\"number\"");
}

TEST(LuaVmSandbox, WithoutNativesThereIsNoNativeTable) {
  // Limit 0 and no natives together: the restricted os table has to be in place even when the
  // budget and the native functions are both off.
  auto vm = loadedVm("function main() return { native = type(native), clock = type(os.clock) } end", {},
                     0, false);
  const LuaCallResult result = vm->callMain(emptyObject());
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(field(result, "native"), "\"nil\"");
  EXPECT_EQ(field(result, "clock"), "\"function\"");
}

TEST(LuaVmSandbox, RefusesBinaryChunks) {
  // A plain Lua state outside LuaVm compiles the function, so the test gets a real binary chunk to
  // offer.
  lua_State* L = luaL_newstate();
  ASSERT_EQ(luaL_loadstring(L, "function main() return {} end"), LUA_OK);
  std::string binary;
  // lua_dump serialises the function on top of the stack and may call the writer several times, so
  // the pieces are appended. Returning 0 tells it to go on.
  lua_dump(
      L,
      [](lua_State*, const void* bytes, size_t size, void* out) {
        static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
        return 0;
      },
      &binary, 0);
  lua_close(L);

  auto vm = LuaVm::create({});
  std::string error;
  EXPECT_FALSE(vm->setSource(binary.data(), binary.size(), &error));
  EXPECT_EQ(error, "load_bytecode_failed");
  // The refused chunk stays stored, so the call tries to load it again, reports the same word and
  // counts as a failure.
  const LuaCallResult result = vm->callMain(emptyObject());
  EXPECT_EQ(result.error, "load_bytecode_failed");
  EXPECT_TRUE(result.failureCounted);
}

TEST(LuaVmSandbox, GlobalsMetatableCannotBreakTheHost) {
  // The metatable raises an error on any read or write of a missing global. The host's own lookup
  // of "step" must still end in the ordinary missing word. That lookup also closes the state, so
  // the callMain after it has to rebuild from the stored text, installing the trap again.
  auto vm = loadedVm(R"(
    function main() return {} end
    setmetatable(_G, { __index = function() error("trap") end,
                       __newindex = function() error("trap") end })
  )");
  EXPECT_EQ(vm->call("step", emptyObject()).error, "function_missing:step");
  EXPECT_TRUE(vm->callMain(emptyObject()).ok);
}

TEST(LuaVmSandbox, VmsShareNothing) {
  const std::string script = R"(
    function main(input)
      if input.fail then error("x") end
      local seen = leak
      leak = "from " .. input.name
      return { seen = seen }
    end
  )";
  auto first = loadedVm(script);
  auto second = loadedVm(script);
  // Sets the global `leak` in the first VM, where it would stay for later calls.
  ASSERT_TRUE(first->callMain(LuaValue::fromEntriesCopy({{"name", LuaValue::fromString("first")}})).ok);
  const LuaValue failing = LuaValue::fromEntriesCopy({{"fail", LuaValue::fromBool(true)}});
  // Ten failures in a row disable the first VM; the second must keep its own count. The input has
  // no name, but the script raises its error before it would need one.
  for (int i = 0; i < 10; ++i) first->callMain(failing);
  EXPECT_TRUE(first->isDisabled());
  EXPECT_FALSE(second->isDisabled());
  const LuaCallResult result = second->callMain(LuaValue::fromEntriesCopy({{"name", LuaValue::fromString("second")}}));
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(field(result, "seen"), "<absent>");
}

TEST(LuaVmBudget, StopsARunawayMainAndGivesTheNextCallAFreshBudget) {
  // About 600,000 instructions per call: two calls only both pass with a fresh budget.
  auto vm = loadedVm(R"(
    function main(input)
      if input.forever then while true do end end
      local sum = 0
      for i = 1, 150000 do sum = sum + i end
      return { sum = sum }
    end
  )");
  // Each call sums 1 to 150000, which is 150000 * 150001 / 2 = 11250075000.
  const LuaValue finite = emptyObject();
  EXPECT_TRUE(vm->callMain(finite).ok);
  EXPECT_TRUE(vm->callMain(finite).ok);

  const LuaCallResult runaway = vm->callMain(LuaValue::fromEntriesCopy({{"forever", LuaValue::fromBool(true)}}));
  EXPECT_FALSE(runaway.ok);
  EXPECT_EQ(runaway.error, "main_failed");
  EXPECT_TRUE(runaway.failureCounted);
  // The runaway call used up its whole budget, yet this one must run to the end, so nothing of the
  // overrun may carry over.
  const LuaCallResult after = vm->callMain(finite);
  ASSERT_TRUE(after.ok) << after.error;
  EXPECT_EQ(field(after, "sum"), "11250075000");
}

TEST(LuaVmBudget, ReportsTheLimitInTheLog) {
  // The reason for a stop appears in the log and not in the result, whose error word is the same
  // as for a script error. The test therefore routes the shared logger into a string.
  std::ostringstream out;
  auto logger = std::make_shared<spdlog::logger>("vm_test", std::make_shared<spdlog::sinks::ostream_sink_mt>(out));
  tallyrig::log::setSharedLogger(logger, tallyrig::log::Severity::Warning);
  auto vm = loadedVm("function main() while true do end end");
  EXPECT_EQ(vm->callMain(emptyObject()).error, "main_failed");
  // The sink writes into the local `out`, so the shared logger is replaced before that stream goes
  // away. The checks above use EXPECT, which does not return early and skip this line.
  tallyrig::log::setSharedLogger(nullptr);
  EXPECT_NE(out.str().find("instruction limit exceeded"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("LuaVm::call"), std::string::npos);
}

TEST(LuaVmBudget, ScriptsCannotCatchTheLimitAndRunOn) {
  // Each script tries to keep running after the limit strikes. A limit raised as an ordinary error
  // would be caught by pcall, xpcall or a coroutine, and the loop around it would go on. Scripts
  // that return {} after catching the stop must fail too, so the limit has to outlast the catch.
  // The __gc script already fails at setmetatable, which refuses finalizers.
  const char* scripts[] = {
      "function main() while true do pcall(function() while true do end end) end end",
      "function main() while true do pcall(error, 'x') end end",
      R"(function main()
           while true do coroutine.resume(coroutine.create(function() while true do end end)) end
         end)",
      R"(function main()
           local function handler() while true do end end
           while true do xpcall(function() while true do end end, handler) end
         end)",
      R"(function main()
           local co = coroutine.wrap(function() while true do pcall(function() while true do end end) end end)
           pcall(co)
           return {}
         end)",
      // Code Lua would run with its hooks off: finalizers and __close after a hook error.
      R"(function main()
           setmetatable({}, { __gc = function() while true do end end })
           return {}
         end)",
      R"(function main()
           local co = coroutine.create(function()
             local x <close> = setmetatable({}, { __close = function() while true do end end })
             while true do end
           end)
           coroutine.resume(co)
           coroutine.close(co)
           return {}
         end)",
      R"(function main()
           local f = coroutine.wrap(function()
             local x <close> = setmetatable({}, { __close = function() while true do end end })
             table.sort({3, 2, 1, 5, 4}, function() while true do end end)
           end)
           f()
           return {}
         end)",
      R"(function main()
           local x <close> = setmetatable({}, { __close = function() while true do end end })
           while true do end
         end)",
  };
  for (const char* script : scripts) {
    // A new VM for each script keeps failure counts and leftover state of one case out of the
    // next.
    auto vm = loadedVm(script);
    const LuaCallResult result = vm->callMain(emptyObject());
    EXPECT_EQ(result.error, "main_failed") << script;
  }
}

TEST(LuaVmBudget, GuardedLibraryFunctionsKeepTheirMeaning) {
  // gen(1) yields 1 + 1 = 2; the second call resumes with 5 and raises "bad 5", which pcall hands
  // back. A coroutine that died from an error still has its <close> variable open, so
  // coroutine.close runs the handler and returns false with "e". xpcall passes its extra arguments
  // on, and setmetatable refuses __gc but accepts __index.
  auto vm = loadedVm(R"(
    function main()
      local gen = coroutine.wrap(function(a) local b = coroutine.yield(a + 1) error("bad " .. b, 0) end)
      local first = gen(1)
      local ok, err = pcall(gen, 5)
      local co = coroutine.create(function() local x <close> = setmetatable({}, { __close = function() closed = true end }) error("e", 0) end)
      coroutine.resume(co)
      local closeOk, closeErr = coroutine.close(co)
      local xok, handled = xpcall(function(v) error(v, 0) end, function(m) return "handled " .. m end, "q")
      local gcOk = pcall(setmetatable, {}, { __gc = print })
      return { first = first, ok = ok, err = err, closed = closed, closeOk = closeOk, closeErr = closeErr,
               xok = xok, handled = handled, xpass = select(2, xpcall(function(v) return v end, print, 7)),
               gcOk = gcOk, plain = getmetatable(setmetatable({}, { __index = { k = 1 } })).__index.k }
    end
  )");
  const LuaCallResult result = vm->callMain(emptyObject());
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.value.toJson(),
            R"({"closeErr":"e","closeOk":false,"closed":true,"err":"bad 5","first":2,"gcOk":false,)"
            R"("handled":"handled q","ok":false,"plain":1,"xok":false,"xpass":7})");
}

TEST(LuaVmBudget, TopLevelChunkRunsUnderTheBudget) {
  auto vm = LuaVm::create({});
  std::string error;
  // The loop stands before the definition of main, so it runs while the source is being loaded.
  // The stop gives the same word as an error raised by the top-level code.
  EXPECT_FALSE(setSource(*vm, "while true do end function main() return {} end", &error));
  EXPECT_EQ(error, "init_failed");
}

TEST(LuaVmBudget, RunawayAllocationFailsTheCallNotTheProcess) {
  // The piece doubles from 64 KiB each round and all earlier ones are kept, so 14 rounds already
  // hold about 1 GiB after few instructions. The huge case asks for 2 GiB in a single library
  // call. Neither would reach the instruction limit first, so memory needs a bound of its own.
  auto vm = loadedVm(R"(
    function main(input)
      if input.grow then
        local kept, piece = {}, string.rep("x", 1 << 16)
        while true do kept[#kept + 1] = piece piece = piece .. piece end
      end
      if input.huge then local s = string.rep("x", 1 << 31) end
      return { fine = true }
    end
  )");
  const auto flag = [](const char* name) { return LuaValue::fromEntriesCopy({{name, LuaValue::fromBool(true)}}); };
  EXPECT_EQ(vm->callMain(flag("grow")).error, "main_failed");
  EXPECT_EQ(vm->callMain(flag("huge")).error, "main_failed");
  EXPECT_TRUE(vm->callMain(emptyObject()).ok) << "the memory of the failed calls was given back";
}

TEST(LuaVmBudget, HostPushesInputEvenWhenTheScriptHoldsAllItsMemory) {
  // `hoard` is a global and stays alive between calls, unlike the local table of the previous
  // test. Joining piece with #hoard makes a new string each round; storing the same string again
  // would take hardly any memory. The pcall keeps the memory error from ending the call.
  auto vm = loadedVm(R"(
    hoard = {}
    function main(input)
      if input.fill then
        local piece = string.rep("x", 1 << 16)
        pcall(function() while true do hoard[#hoard + 1] = piece .. #hoard end end)
      end
      if input.free then hoard = {} end
      return { count = #hoard }
    end
  )");
  vm->callMain(LuaValue::fromEntriesCopy({{"fill", LuaValue::fromBool(true)}}));
  LuaValue large = LuaValue::fromEntries({});
  // 64 members of 64 KiB make about 4 MiB of input, which the host pushes while the script may
  // have no memory left.
  for (int i = 0; i < 64; ++i) large.setField("k" + std::to_string(i), LuaValue::fromString(std::string(1 << 16, 'y')));
  const LuaCallResult pushed = vm->callMain(large);
  // Either outcome will do, since main itself may lack memory for its result table. What must not
  // happen is another error word or the end of the process.
  EXPECT_TRUE(pushed.ok || pushed.error == "main_failed") << pushed.error;
  // The VM must still accept a call that lets go of the memory, so a full state is no dead end.
  const LuaCallResult freed = vm->callMain(LuaValue::fromEntriesCopy({{"free", LuaValue::fromBool(true)}}));
  ASSERT_TRUE(freed.ok) << freed.error;
  EXPECT_EQ(field(freed, "count"), "0");
}

// Zero switches counting off; it does not mean that no instruction may run.
TEST(LuaVmBudget, ZeroLimitMeansNoBudget) {
  // 3,000,000 instructions: beyond the default budget, fine without one.
  auto vm = loadedVm("function main() local s = 0 for i = 1, 1000000 do s = s + i end return {s = s} end",
                     {}, 0, false);
  EXPECT_TRUE(vm->callMain(emptyObject()).ok);
}

// Failures in main have their own words, while other functions get the general word with their
// name after a colon. A result must read as an Object: {1, 2} is an Array and is refused, but {}
// passes. The input is not bound by that rule, and a plain 4 reaches the function as it is.
TEST(LuaVmFailures, CallFailureWords) {
  struct Case {
    const char* script;
    const char* function;
    LuaValue input;
    const char* error;
    // Whether the case counts towards the ten failures that disable a VM. A wrong result type does
    // not, since the function itself ran to its end.
    bool counted;
  };
  LuaValue tooDeep = LuaValue::fromInteger(1);
  // The object holding this sits at depth 0 and the 65 arrays at depths 1 to 65, beyond the last
  // depth a push allows, which is 63.
  for (int i = 0; i < 65; ++i) tooDeep = LuaValue::fromArray({std::move(tooDeep)});
  LuaValue deepInput;
  deepInput.setField("deep", std::move(tooDeep));
  const Case cases[] = {
      {"function main() error('bad') end", "main", emptyObject(), "main_failed", true},
      {"function main() error({}) end", "main", emptyObject(), "main_failed", true},
      {"function step() error('bad') end", "step", emptyObject(), "function_failed:step", true},
      {"x = 1", "main", emptyObject(), "main_missing", true},
      {"main = 5", "main", emptyObject(), "main_missing", true},
      {"function main() return {} end", "step", emptyObject(), "function_missing:step", true},
      {"function main() return nil end", "main", emptyObject(), "output_not_table", false},
      {"function main() return 5 end", "main", emptyObject(), "output_not_table", false},
      {"function main() return {1, 2} end", "main", emptyObject(), "output_not_table", false},
      {"function main() return {} end", "main", std::move(deepInput), "input_too_deep", true},
      {"function main() return {} end", "main", emptyObject(), "", false},
      {"function main(x) return {got = x} end", "main", LuaValue::fromInteger(4), "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Each case gets its own VM, so the failures in this table never add up to the ten that
    // disable one.
    auto vm = loadedVm(c.script);
    const LuaCallResult result = vm->call(c.function, c.input);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.failureCounted, c.counted);
    EXPECT_EQ(result.ok, std::string(c.error).empty());
  }
}

TEST(LuaVmFailures, OutputNotTableKeepsTheValue) {
  auto vm = loadedVm("function main() return {1, 'a'} end");
  const LuaCallResult result = vm->callMain(emptyObject());
  EXPECT_EQ(result.error, "output_not_table");
  // The call failed, but the returned value is still handed over, so a caller can see what the
  // script gave back.
  EXPECT_EQ(result.value.toJson(), "[1,\"a\"]");
}

TEST(LuaVmFailures, SourceFailureWords) {
  auto vm = LuaVm::create({});
  // The old text shows that each failure overwrites the word; the successful load at the end must
  // clear it.
  std::string error = "stale";
  EXPECT_FALSE(vm->setSource(nullptr, 5, &error));
  EXPECT_EQ(error, "source_empty");
  EXPECT_FALSE(vm->setSource("x", 0, &error));
  EXPECT_EQ(error, "source_empty");
  // Neither empty source was stored, so the call finds nothing to build a state from.
  EXPECT_EQ(vm->callMain(emptyObject()).error, "missing_bytecode");

  // A syntax error and an error raised while the top-level code runs give different words, though
  // both stop the load.
  EXPECT_FALSE(setSource(*vm, "function main( return {} end", &error));
  EXPECT_EQ(error, "load_bytecode_failed");
  EXPECT_FALSE(setSource(*vm, "error('at load')", &error));
  EXPECT_EQ(error, "init_failed");
  // The call builds a state from the stored text, runs into the same error again and counts it as
  // a failure of its own.
  const LuaCallResult result = vm->callMain(emptyObject());
  EXPECT_EQ(result.error, "init_failed") << "the failed text stays stored";
  EXPECT_TRUE(result.failureCounted);

  // A good source replaces the failed one, and no reset is needed in between.
  EXPECT_TRUE(setSource(*vm, "function main() return {} end", &error));
  EXPECT_TRUE(error.empty());
  EXPECT_TRUE(vm->callMain(emptyObject()).ok);
}

TEST(LuaVmFailures, TenConsecutiveFailuresDisableUntilReset) {
  auto vm = loadedVm(R"(
    function main(input)
      if input.fail then error("bad") end
      return { reason = input.runtime_reset_reason }
    end
  )");
  const LuaValue failing = LuaValue::fromEntriesCopy({{"fail", LuaValue::fromBool(true)}});
  for (int i = 0; i < 10; ++i) {
    const LuaCallResult result = vm->callMain(failing);
    EXPECT_EQ(result.error, "main_failed");
    EXPECT_TRUE(result.failureCounted);
    // The VM must still be enabled after nine failures and disabled after the tenth, where i is 9.
    EXPECT_EQ(vm->isDisabled(), i == 9) << "after failure " << i + 1;
  }
  // A disabled VM answers without running the script, although this input would have succeeded,
  // and the refusal adds nothing to the count.
  const LuaCallResult disabled = vm->callMain(emptyObject());
  EXPECT_EQ(disabled.error, "disabled_by_failure");
  EXPECT_FALSE(disabled.failureCounted);
  EXPECT_TRUE(vm->isDisabled());

  // Clears the failure count and keeps the given text for the next call, which finds it in its
  // input as runtime_reset_reason.
  vm->resetWithReason("owner_said_so");
  EXPECT_FALSE(vm->isDisabled());
  const LuaCallResult revived = vm->callMain(emptyObject());
  ASSERT_TRUE(revived.ok) << revived.error;
  EXPECT_EQ(field(revived, "reason"), "\"owner_said_so\"");
  EXPECT_EQ(vm->lastResetReason(), "owner_said_so");
}

TEST(LuaVmFailures, ObjectResultResetsTheCountButOutputNotTableDoesNot) {
  auto vm = loadedVm(R"(
    function main(input)
      if input.mode == "fail" then error("bad") end
      if input.mode == "array" then return {1} end
      return {}
    end
  )");
  const auto mode = [](const char* m) { return LuaValue::fromEntriesCopy({{"mode", LuaValue::fromString(m)}}); };
  // Nine failures, one good result that sets the count back to zero, then nine more: 18 in total,
  // but never ten in a row.
  for (int i = 0; i < 9; ++i) vm->callMain(mode("fail"));
  EXPECT_TRUE(vm->callMain(mode("ok")).ok);
  for (int i = 0; i < 9; ++i) vm->callMain(mode("fail"));
  EXPECT_FALSE(vm->isDisabled());

  // The count stays at nine: the wrong result type neither adds a failure nor clears the earlier
  // ones.
  EXPECT_EQ(vm->callMain(mode("array")).error, "output_not_table");
  EXPECT_FALSE(vm->isDisabled());
  EXPECT_TRUE(vm->callMain(mode("fail")).failureCounted);
  EXPECT_TRUE(vm->isDisabled()) << "the tenth failure after an uncounted one disables";
}

TEST(LuaVmFailures, DisabledVmComesBackWithANewSourceAndHandsFailureThreshold) {
  auto vm = loadedVm("function main() error('bad') end");
  for (int i = 0; i < 10; ++i) vm->callMain(emptyObject());
  ASSERT_TRUE(vm->isDisabled());
  // The same text again rebuilds the closed state and keeps the pending reason.
  ASSERT_TRUE(setSource(*vm, "function main() error('bad') end"));
  EXPECT_FALSE(vm->isDisabled());
  // Different text leaves its own reason, which replaces the one pending from the disabling. The
  // call below therefore sees "script_recompiled".
  ASSERT_TRUE(setSource(*vm, "function main(input) return {reason = input.runtime_reset_reason} end"));
  const LuaCallResult result = vm->callMain(emptyObject());
  EXPECT_EQ(field(result, "reason"), "\"script_recompiled\"");
}

TEST(LuaVmResetReason, HandedOverExactlyOnce) {
  const std::string script = "function main(input) return { reason = input.runtime_reset_reason } end";
  auto vm = loadedVm(script);
  // The caller's input already has a member with the reserved name, to show which of the two
  // values the script gets.
  const LuaValue input = LuaValue::fromEntriesCopy({{"runtime_reset_reason", LuaValue::fromString("mine")}});

  // Loading the source left "script_recompiled" pending, so the first call after a load carries it
  // even when nothing went wrong.
  const LuaCallResult first = vm->callMain(input);
  EXPECT_EQ(field(first, "reason"), "\"script_recompiled\"") << "the VM's reason replaces the input's";
  EXPECT_EQ(vm->lastResetReason(), "script_recompiled");
  EXPECT_EQ(input.find("runtime_reset_reason")->stringValue, "mine") << "the caller's input is not touched";

  const LuaCallResult second = vm->callMain(emptyObject());
  // The member is missing rather than empty, and lastResetReason follows the latest call, so it is
  // empty again too.
  EXPECT_EQ(field(second, "reason"), "<absent>");
  EXPECT_EQ(vm->lastResetReason(), "");

  // The same text again compiles nothing and hands nothing over.
  ASSERT_TRUE(setSource(*vm, script));
  EXPECT_EQ(field(vm->callMain(emptyObject()), "reason"), "<absent>");
}

TEST(LuaVmResetReason, MissingFunctionClosesTheStateAndTellsTheNextCall) {
  auto vm = loadedVm("function main(input) return { reason = input.runtime_reset_reason } end");
  // Uses up the "script_recompiled" left by the load, so a reason seen later can come only from
  // the missing function.
  vm->callMain(emptyObject());
  EXPECT_TRUE(vm->hasFunction("main"));
  EXPECT_EQ(vm->call("step", emptyObject()).error, "function_missing:step");
  EXPECT_FALSE(vm->hasFunction("main")) << "the state was closed and is not rebuilt by hasFunction";
  // Rebuilds the state from the stored text, so globals set by the old state are gone. The reason
  // tells the script that this happened.
  const LuaCallResult next = vm->callMain(emptyObject());
  EXPECT_EQ(field(next, "reason"), "\"function_missing\"");
  EXPECT_EQ(vm->lastResetReason(), "function_missing");
}

TEST(LuaVmResetReason, ReasonPendingBeforeAnArrayInputIsDropped) {
  auto vm = loadedVm("function main(input) return { reason = input.runtime_reset_reason } end");
  // An array has no named members that could carry the reason. The call uses it up all the same,
  // so the object call that follows gets none.
  const LuaCallResult arrayCall = vm->callMain(LuaValue::fromArray({LuaValue::fromInteger(1)}));
  EXPECT_TRUE(arrayCall.ok);
  EXPECT_EQ(field(arrayCall, "reason"), "<absent>");
  EXPECT_EQ(vm->lastResetReason(), "");
  EXPECT_EQ(field(vm->callMain(emptyObject()), "reason"), "<absent>");
}

TEST(LuaVmResetReason, SameTextReloadsWithReloadVmAfterResetOfState) {
  const std::string script = "function main(input) return { reason = input.runtime_reset_reason } end";
  auto vm = loadedVm(script);
  vm->callMain(emptyObject());
  vm->call("absent", emptyObject());  // closes the state, pending "function_missing"
  // The text is unchanged, so this rebuilds the closed state without setting "script_recompiled",
  // and the earlier reason survives. With changed text it would have been replaced.
  ASSERT_TRUE(setSource(*vm, script));
  EXPECT_EQ(field(vm->callMain(emptyObject()), "reason"), "\"function_missing\"");
}

TEST(LuaVmState, SameTextCompilesOnceAndHasFunctionNeverBuilds) {
  RecordingHooks recording;
  auto vm = LuaVm::create(recording.make());
  EXPECT_FALSE(vm->hasFunction("main"));
  // The log call stands at the top level, so each run of the chunk adds one line, and the number
  // of lines equals the number of times a state was built.
  const std::string script = "native.log('info', 'loaded') function main() return {} end";
  ASSERT_TRUE(setSource(*vm, script));
  // Same text with the state still open: nothing runs, and the count of lines stays at one.
  ASSERT_TRUE(setSource(*vm, script));
  EXPECT_EQ(recording.lines->size(), 1u);
  EXPECT_TRUE(vm->hasFunction("main"));
  EXPECT_FALSE(vm->hasFunction("step"));
  vm->resetWithReason("again");
  // The reset closed the state and hasFunction does not build one, so it answers false until the
  // next call does.
  EXPECT_FALSE(vm->hasFunction("main"));
  EXPECT_TRUE(vm->callMain(emptyObject()).ok);
  EXPECT_EQ(recording.lines->size(), 2u) << "the call rebuilt the state once";
}

TEST(LuaVmNatives, LogPassesTextsToTheHookAndSwallowsItsExceptions) {
  RecordingHooks recording;
  auto vm = loadedVm(R"(
    function main()
      native.log("info", "hello")
      native.log(5, 1.5)
      native.log({}, nil)
      native.log("warning", "a\0b")
      return {}
    end
  )", recording.make());
  ASSERT_TRUE(vm->callMain(emptyObject()).ok);
  // The log function accepts arguments of other types instead of raising an error: numbers arrive
  // as their Lua text, 5 as "5" and 1.5 as "1.5", while a table or nil arrives as an empty string.
  ASSERT_EQ(recording.lines->size(), 4u);
  EXPECT_EQ((*recording.lines)[0].level, "info");
  EXPECT_EQ((*recording.lines)[0].message, "hello");
  EXPECT_EQ((*recording.lines)[1].level, "5");
  EXPECT_EQ((*recording.lines)[1].message, "1.5");
  EXPECT_EQ((*recording.lines)[2].level, "");
  EXPECT_EQ((*recording.lines)[2].message, "");
  // The length is given because a plain literal would end at the NUL byte and compare as "a".
  EXPECT_EQ((*recording.lines)[3].message, std::string("a\0b", 3));

  LuaHooks throwing;
  // A logging failure must not fail the script, and a C++ exception must not unwind through Lua's
  // own frames, so it has to be caught before it leaves the native function.
  throwing.log = [](const std::string&, const std::string&) { throw std::runtime_error("sink down"); };
  auto quiet = loadedVm("function main() native.log('info', 'x') return {done = true} end", std::move(throwing));
  EXPECT_TRUE(quiet->callMain(emptyObject()).ok);
}

TEST(LuaVmNatives, NowMsUsesTheHookOrCountsFromCreation) {
  LuaHooks fixed;
  // The value needs more than 32 bits, so a narrower type on the way to the script would show.
  fixed.nowMs = [] { return int64_t{123456789012}; };
  auto hooked = loadedVm("function main() return { now = native.now_ms() } end", std::move(fixed));
  EXPECT_EQ(field(hooked->callMain(emptyObject()), "now"), "123456789012");

  RecordingHooks recording;
  LuaHooks throwing = recording.make();
  // A failing clock gives the script 0, and the failure reaches the log hook as a record naming
  // the function.
  throwing.nowMs = []() -> int64_t { throw std::runtime_error("clock down"); };
  auto failing = loadedVm("function main() return { now = native.now_ms() } end", std::move(throwing));
  EXPECT_EQ(field(failing->callMain(emptyObject()), "now"), "0");
  ASSERT_EQ(recording.lines->size(), 1u);
  EXPECT_EQ((*recording.lines)[0].level, "error");
  EXPECT_EQ((*recording.lines)[0].message, "hook_exception:now_ms");

  auto vm = LuaVm::create({});
  // The pause lies between creating the VM and building its state, so a clock started with the
  // state would show far less than 40.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  const std::string script = "function main() return { now = native.now_ms(), clock = os.clock() } end";
  ASSERT_TRUE(setSource(*vm, script));
  const LuaCallResult result = vm->callMain(emptyObject());
  ASSERT_TRUE(result.ok);
  const LuaValue* now = result.value.find("now");
  const LuaValue* clock = result.value.find("clock");
  ASSERT_EQ(now->kind, LuaValue::Kind::Integer);
  EXPECT_GE(now->intValue, 40) << "counted from the VM's creation, not from building the state";
  ASSERT_EQ(clock->kind, LuaValue::Kind::Number);
  // os.clock is in seconds, so 0.04 matches the 40 ms. The Lua manual describes it as CPU time,
  // but here the sleep has to be included. The loose upper bound rules out a time counted from the
  // epoch.
  EXPECT_GE(clock->numberValue, 0.04);
  EXPECT_LT(clock->numberValue, 60.0);
}

TEST(LuaVmNatives, PerformOcrPassesStringKeywordsOrWarns) {
  struct Seen {
    int calls = 0;
    std::vector<std::string> keywords;
    std::string region;
  };
  // Shared pointers let the test read the record and change the availability flag after the hooks
  // have been moved into the VM.
  auto seen = std::make_shared<Seen>();
  RecordingHooks recording;
  LuaHooks hooks = recording.make();
  hooks.performOcr = [seen](const std::vector<std::string>& keywords, const LuaValue& region) {
    ++seen->calls;
    seen->keywords = keywords;
    seen->region = region.toJson();
    return true;
  };
  auto available = std::make_shared<bool>(true);
  // The hook is asked again at each call, so changing the flag takes effect without a new VM.
  hooks.performOcrAvailable = [available] { return *available; };
  auto vm = loadedVm(R"(
    function main(input)
      if input.case == "empty" then return { found = native.perform_ocr({}, {x = 1}) } end
      if input.case == "none" then return { found = native.perform_ocr("A") } end
      return { found = native.perform_ocr({"A", 5, "B"}, {x = 0.5, w = 0.25}) }
    end
  )", std::move(hooks));
  const auto call = [&](const char* which) {
    return field(vm->callMain(LuaValue::fromEntriesCopy({{"case", LuaValue::fromString(which)}})), "found");
  };

  EXPECT_EQ(call("mixed"), "true");
  EXPECT_EQ(seen->calls, 1);
  // The 5 in the middle of the list is left out, although Lua would readily turn a number into
  // text; just the real strings are kept, in their order.
  EXPECT_EQ(seen->keywords, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(seen->region, "{\"w\":0.25,\"x\":0.5}");
  EXPECT_TRUE(recording.lines->empty());

  EXPECT_EQ(call("empty"), "false");
  // Here the script passes the bare string "A" instead of a list, which counts as no keywords at
  // all.
  EXPECT_EQ(call("none"), "false");
  EXPECT_EQ(seen->calls, 1) << "no keywords, no OCR";
  // A call without keywords is answered like one without OCR: the script gets false and one
  // warning is logged, here with nothing after the equals sign.
  ASSERT_EQ(recording.lines->size(), 2u);
  EXPECT_EQ((*recording.lines)[0].level, "warning");
  EXPECT_EQ((*recording.lines)[0].message, "native.perform_ocr ocr_unavailable on Windows keywords=");

  *available = false;
  EXPECT_EQ(call("mixed"), "false");
  EXPECT_EQ(seen->calls, 1);
  // Unavailable OCR logs the keywords the script asked for, joined with "|", and the OCR hook is
  // not called.
  EXPECT_EQ(recording.lines->back().message, "native.perform_ocr ocr_unavailable on Windows keywords=A|B");
}

TEST(LuaVmNatives, PerformOcrHookExceptionsBecomeLogRecords) {
  RecordingHooks recording;
  LuaHooks hooks = recording.make();
  hooks.performOcr = [](const std::vector<std::string>&, const LuaValue&) -> bool {
    throw std::runtime_error("ocr down");
  };
  // The hooks go in as a copy, so the set can be changed for the next VM below without touching
  // this one.
  auto vm = loadedVm("function main() return { found = native.perform_ocr({'A'}) } end", hooks);
  EXPECT_EQ(field(vm->callMain(emptyObject()), "found"), "false");
  EXPECT_EQ(recording.lines->back().message, "hook_exception:perform_ocr");

  // Throws an int, so a handler for std::exception alone would let it through.
  hooks.performOcrAvailable = []() -> bool { throw 7; };
  auto unavailable = loadedVm("function main() return { found = native.perform_ocr({'A'}) } end", hooks);
  EXPECT_EQ(field(unavailable->callMain(emptyObject()), "found"), "false");
  const auto& lines = *recording.lines;
  // An availability check that throws counts as unavailable. It leaves two records, the exception
  // first and then the usual warning, which is why the second to last line is looked at.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].message, "hook_exception:perform_ocr_available");
  EXPECT_EQ(lines.back().level, "warning");

  // No OCR hook is set at all; the script gets the same false and the same warning as when OCR is
  // unavailable.
  LuaHooks withoutOcr = recording.make();
  auto absent = loadedVm("function main() return { found = native.perform_ocr({'K'}) } end", withoutOcr);
  EXPECT_EQ(field(absent->callMain(emptyObject()), "found"), "false");
  EXPECT_EQ(recording.lines->back().message, "native.perform_ocr ocr_unavailable on Windows keywords=K");
}

TEST(LuaLogRingTest, KeepsTheNewest512RecordsWithRunningSequence) {
  LuaLogRing ring;
  // Numbers start at 1, so after 600 records the 512 kept ones run from 600 - 512 + 1 = 89 to 600.
  // The message repeats the number, so a record stored under the wrong sequence would show.
  for (int i = 1; i <= 600; ++i) ring.append("info", std::to_string(i));
  ASSERT_EQ(ring.records().size(), LuaLogRing::kCapacity);
  EXPECT_EQ(ring.records().front().sequence, 89);
  EXPECT_EQ(ring.records().front().message, "89");
  EXPECT_EQ(ring.records().back().sequence, 600);
  EXPECT_EQ(ring.lastSequence(), 600);
}

TEST(LuaVmConcurrency, CallsFromManyThreadsAreSerialised) {
  // main reads the global, spends time in a loop and only then writes it back. Two calls running
  // at once would read the same number, and one of the additions would be lost.
  auto vm = loadedVm(R"(
    calls = 0
    function main(input)
      local before = calls
      for i = 1, 200 do end
      calls = before + 1
      return { calls = calls }
    end
  )");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&vm] {
      for (int i = 0; i < 50; ++i) EXPECT_TRUE(vm->callMain(LuaValue::fromEntries({})).ok);
    });
  }
  // The last call may run only after all threads have ended, or its number would not be the final
  // one.
  for (std::thread& thread : threads) thread.join();
  // 4 threads with 50 calls each make 200, and this call is the 201st. A state rebuilt on the way
  // would have started again from 0.
  EXPECT_EQ(field(vm->callMain(emptyObject()), "calls"), "201");
}

}  // namespace
