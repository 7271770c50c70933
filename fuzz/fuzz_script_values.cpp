// The conversion of values between the engine and a script, both ways.
//
// An input starting with 'L' is a Lua expression that a sandboxed script returns
// (script to engine); any other input decodes to a value tree that is handed to a
// script and read back (engine to script to engine), and pushed onto a bare Lua
// stack and read back.
#include <lua.hpp>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "lua/lua_value.h"
#include "lua/lua_vm.h"

namespace {

using tallyrig::lua::LuaValue;
using tallyrig::lua::LuaVm;
using tallyrig::fuzzing::FuzzInput;

// Deeper than the conversions' own limit of 64, so that limit is reached.
constexpr int kMostDepth = 80;

LuaValue decodeValue(FuzzInput& input, int depth) {
  switch (input.byte() % 7) {
    case 0: return LuaValue();
    case 1: return LuaValue::fromBool((input.byte() & 1) != 0);
    case 2: return LuaValue::fromInteger(input.value<int64_t>());
    case 3: return LuaValue::fromNumber(std::bit_cast<double>(input.value<uint64_t>()));
    case 4: return LuaValue::fromString(input.text(64));
    case 5: {
      std::vector<LuaValue> elements;
      const int count = depth < kMostDepth ? input.byte() % 6 : 0;
      for (int i = 0; i < count; ++i) elements.push_back(decodeValue(input, depth + 1));
      return LuaValue::fromArray(std::move(elements));
    }
    default: {
      std::vector<LuaValue::Entry> entries;
      const int count = depth < kMostDepth ? input.byte() % 6 : 0;
      for (int i = 0; i < count; ++i) {
        std::string key = input.text(16);
        entries.emplace_back(key, decodeValue(input, depth + 1));
      }
      return LuaValue::fromEntries(std::move(entries));
    }
  }
}

std::unique_ptr<LuaVm> vmRunning(const std::string& script) {
  auto vm = LuaVm::create({}, LuaVm::kDefaultInstructionLimit, "=fuzz", false);
  if (!vm->setSource(script.data(), script.size())) return nullptr;
  return vm;
}

struct StateCloser {
  void operator()(lua_State* L) const { lua_close(L); }
};

void throughABareStack(const LuaValue& value) {
  const std::unique_ptr<lua_State, StateCloser> state(luaL_newstate());
  lua_State* L = state.get();
  if (tallyrig::lua::pushLuaValueTop(L, value)) {
    const LuaValue back = LuaValue::fromLuaStack(L, -1);
    (void)back.toJson();
  }
  if (lua_gettop(L) > 1) __builtin_trap();  // one slot at most
}

}  // namespace

// Every input gets VMs of its own, so that a failing input fails again on its own.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0 && data[0] == 'L') {
    const std::string script = "function main(input) return " +
                               std::string(reinterpret_cast<const char*>(data + 1), size - 1) + "\nend";
    if (auto vm = vmRunning(script)) (void)vm->callMain(LuaValue::fromEntries({})).value.toJson();
    return 0;
  }
  FuzzInput input(data, size);
  const LuaValue value = decodeValue(input, 0);
  (void)value.toJson();
  throughABareStack(value);
  auto vm = vmRunning("function main(input) return { echoed = input } end");
  if (!vm) __builtin_trap();
  (void)vm->callMain(value).value.toJson();
  return 0;
}
