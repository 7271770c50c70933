// Hosts the preprocessing script (the built-in one, or a replacement text from the
// game configuration) in a sandboxed VM of its own and asks it for the native
// preprocessing parameters, the card-suit values, the colour rules and, per frame,
// the detection plan.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "config/color_rule_groups.h"
#include "lua/lua_value.h"
#include "lua/lua_vm.h"
#include "prepro/color_rule_reader.h"
#include "prepro/preprocess_game_context.h"
#include "prepro/preprocess_native_params.h"

namespace tallyrig::prepro {

// Replacement texts above this size are refused without being compiled.
inline constexpr std::size_t kMaxPreprocessOverrideBytes = 4u * 1024u * 1024u;

class PreprocessRulesEngine {
 public:
  // An empty scriptText selects builtinScript. The built-in text is a parameter so
  // that the caching and the budget of the built-in path can be exercised with a
  // stand-in; the program always passes the embedded preprocessing script.
  // A non-empty scriptText is a replacement and runs under the instruction budget.
  PreprocessRulesEngine(std::string_view scriptText, std::string_view builtinScript);
  ~PreprocessRulesEngine();
  PreprocessRulesEngine(const PreprocessRulesEngine&) = delete;
  PreprocessRulesEngine& operator=(const PreprocessRulesEngine&) = delete;

  // At set-game. A rejected replacement leaves the built-in script loaded and still answers false.
  bool configure(const std::string& overrideText, std::string* errorOut = nullptr);
  bool loadBuiltinScript(std::string* errorOut = nullptr);
  // At set-game after a successful configure: runs "main" with the context.
  bool loadNativeParams(const PreprocessGameContext& context, std::string* errorOut = nullptr);

  NativeParamsResult nativeParams();
  config::ActiveRegionColorRules activeRegionColorRules();
  // Refills the caches of the built-in script's answers for a newly applied game.
  void refreshForGame();
  // "main" with the planner input.
  lua::LuaCallResult callPlanner(const lua::LuaValue& input);

  // The readers below take no lock: the engine is driven from one thread at a time.
  bool isLoaded() const { return loaded_.load(); }
  const PreprocessGameContext& gameContext() const { return context_; }
  // The parameters read by the last loadNativeParams (defaults after configure).
  const PreprocessNativeParams& loadedNativeParams() const { return params_; }
  bool usesBuiltinScript() const { return usesBuiltinScript_; }
  const std::string& scriptText() const { return scriptText_; }

 private:
  bool loadBuiltinScriptLocked(std::string* errorOut);
  bool refuseOverride(const char* word, std::string* errorOut);
  void invalidateCaches();
  void resetParams() { params_ = PreprocessNativeParams{}; }

  std::string_view builtinScript_;
  std::string scriptText_;
  std::unique_ptr<lua::LuaVm> vm_;
  std::mutex mutex_;
  std::atomic<bool> loaded_{false};
  PreprocessGameContext context_;
  PreprocessNativeParams params_;
  bool usesBuiltinScript_ = false;
  NativeParamsResult nativeParamsCache_;
  config::ActiveRegionColorRules colorRulesCache_;
  bool nativeParamsCacheValid_ = false;
  bool colorRulesCacheValid_ = false;
};

// The built-in script, compiled into the program.
std::string_view builtinPreprocessScript();

// An empty text selects the built-in script.
std::unique_ptr<PreprocessRulesEngine> createPreprocessRulesEngine(std::string_view text);
void destroyPreprocessRulesEngine(std::unique_ptr<PreprocessRulesEngine>& engine);

// The VM of the built-in script: no hooks, no instruction limit, no native functions.
std::unique_ptr<lua::LuaVm> createPreprocessVm();

}  // namespace tallyrig::prepro
