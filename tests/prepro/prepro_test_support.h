// Helpers shared by the preprocessing tests: running the built-in script directly,
// building script inputs and reading members of script answers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lua/lua_value.h"
#include "lua/lua_vm.h"
#include "prepro/preprocess_rules_engine.h"

namespace prepro_test {

using tallyrig::lua::LuaCallResult;
using tallyrig::lua::LuaValue;

// Building the input through PreprocessGameContext gives the script the same field names and
// defaults the engine sends, such as a player count of 4 and a deck count of 1 when a test sets
// neither.
inline LuaValue gameContext(const std::string& name, const std::string& mode) {
  tallyrig::prepro::PreprocessGameContext context;
  context.game_name = name;
  context.game_mode = mode;
  return context.toLuaValue();
}

// Takes the entries by value and moves them on, so a braced list of members can be passed straight
// in.
inline LuaValue object(std::vector<LuaValue::Entry> members) {
  return LuaValue::fromEntries(std::move(members));
}

// The built-in script in the VM the rules engine would give it.
class BuiltinScript {
 public:
  BuiltinScript() : vm_(tallyrig::prepro::createPreprocessVm()) {
    const std::string_view text = tallyrig::prepro::builtinPreprocessScript();
    std::string error;
    // A script that fails to load is recorded as a test failure here but does not stop the
    // constructor, so later calls on the object add failures of their own.
    loaded_ = vm_->setSource(text.data(), text.size(), &error);
    EXPECT_TRUE(loaded_) << error;
  }

  LuaValue call(const char* function, const LuaValue& input) {
    LuaCallResult result = vm_->call(function, input);
    // EXPECT rather than ASSERT, because an ASSERT can only be used in a function returning void;
    // after a failed call the caller still gets whatever value the result holds.
    EXPECT_TRUE(result.ok) << function << ": " << result.error;
    return std::move(result.value);
  }

  bool hasFunction(const char* name) { return vm_->hasFunction(name); }

 private:
  std::unique_ptr<tallyrig::lua::LuaVm> vm_;
  bool loaded_ = false;
};

// The reference points into the value passed in, so that value must outlive it. A missing key is
// recorded as a failure and answered with a shared nil, which lets the test go on without a null
// dereference.
inline const LuaValue& member(const LuaValue& value, const char* key) {
  static const LuaValue kNil;
  const LuaValue* found = value.find(key);
  EXPECT_NE(found, nullptr) << "missing member " << key;
  return found != nullptr ? *found : kNil;
}

// A script list as strings; an empty Lua table arrives as an empty object.
inline std::vector<std::string> stringList(const LuaValue& value) {
  std::vector<std::string> texts;
  if (value.kind == LuaValue::Kind::Object) {
    // An object that does have members is a failure, yet it still comes back as an empty list.
    EXPECT_TRUE(value.objectValue.empty());
    return texts;
  }
  EXPECT_EQ(value.kind, LuaValue::Kind::Array);
  for (const LuaValue& element : value.arrayValue) texts.push_back(element.stringValue);
  return texts;
}

inline const std::vector<LuaValue>& elements(const LuaValue& value) {
  static const std::vector<LuaValue> kEmpty;
  // An empty table carries no sign of being a list or a map, so an empty object is accepted as an
  // empty list; an object with members fails the kind check below.
  if (value.kind == LuaValue::Kind::Object && value.objectValue.empty()) return kEmpty;
  EXPECT_EQ(value.kind, LuaValue::Kind::Array);
  return value.arrayValue;
}

inline double numberOf(const LuaValue& value) {
  // Lua keeps integers and floats apart, so 3 and 3.0 arrive as different kinds; both are accepted
  // here and compared as double.
  if (value.kind == LuaValue::Kind::Integer) return static_cast<double>(value.intValue);
  EXPECT_EQ(value.kind, LuaValue::Kind::Number);
  return value.numberValue;
}

}  // namespace prepro_test
