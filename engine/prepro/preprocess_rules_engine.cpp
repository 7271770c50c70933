/*
 * Owns the Lua VM that answers preprocessing questions and decides which script runs in it: an
 * accepted override or the built-in one. configure chooses the script, loadNativeParams stores the
 * game context and asks main, and nativeParams and activeRegionColorRules then call their
 * functions with that stored context. Their answers are cached for the built-in script only, and a
 * change of script or context clears the caches. The methods that use the VM take mutex_, so
 * script calls run one at a time.
 */
#include "prepro/preprocess_rules_engine.h"

#include <utility>

#include "common/embedded_resources.h"
#include "common/log.h"
#include "config/card_suit_settings.h"

namespace tallyrig::prepro {

using lua::LuaCallResult;
using lua::LuaValue;
using lua::LuaVm;

namespace {

constexpr const char* kChunkName = "=lua_preprocess";
// Bounds how long an override may run per the VM's instruction count; createPreprocessVm passes 0,
// which sets no budget.
constexpr int64_t kOverrideInstructionLimit = 1'000'000;

std::unique_ptr<LuaVm> createOverrideVm() {
  return LuaVm::create(lua::LuaHooks{}, kOverrideInstructionLimit, kChunkName, false);
}

bool compile(LuaVm& vm, std::string_view text, std::string* errorOut) {
  return vm.setSource(text.data(), text.size(), errorOut);
}

void setError(std::string* errorOut, const std::string& word) {
  if (errorOut != nullptr) *errorOut = word;
}

// The words the VM uses for a non-table answer are refined by what came back.
std::string colorRulesFailureWord(const LuaCallResult& result) {
  // Nil means the script gave no rules and becomes "missing_or_nil"; another non-table value, such
  // as a number, becomes "output_not_list". Other errors pass through, and an empty one becomes
  // "parse_failed".
  if (result.error == "output_not_table") {
    return result.value.kind == LuaValue::Kind::Nil ? "missing_or_nil" : "output_not_list";
  }
  return result.error.empty() ? "parse_failed" : result.error;
}

}  // namespace

std::string_view builtinPreprocessScript() {
  return embeddedResource("scripts/preprocess.lua");
}

std::unique_ptr<LuaVm> createPreprocessVm() {
  return LuaVm::create(lua::LuaHooks{}, 0, kChunkName, false);
}

std::unique_ptr<PreprocessRulesEngine> createPreprocessRulesEngine(std::string_view text) {
  return std::make_unique<PreprocessRulesEngine>(text, builtinPreprocessScript());
}

void destroyPreprocessRulesEngine(std::unique_ptr<PreprocessRulesEngine>& engine) { engine.reset(); }

PreprocessRulesEngine::PreprocessRulesEngine(std::string_view scriptText,
                                             std::string_view builtinScript)
    : builtinScript_(builtinScript),
      scriptText_(scriptText.empty() ? builtinScript : scriptText),
      usesBuiltinScript_(scriptText.empty()) {
  // Only the built-in script runs without an instruction budget.
  vm_ = usesBuiltinScript_ ? createPreprocessVm() : createOverrideVm();
  // Nothing is swapped in when this fails, unlike in configure: loaded_ stays false, and later
  // questions are answered with "lua_unavailable".
  loaded_ = compile(*vm_, scriptText_, nullptr);
}

PreprocessRulesEngine::~PreprocessRulesEngine() = default;

void PreprocessRulesEngine::invalidateCaches() {
  nativeParamsCacheValid_ = false;
  colorRulesCacheValid_ = false;
}

// Tries an override in a VM of its own, so the current one is replaced only after the text
// compiled and main was found. A refused override does not leave the previous script running; the
// built-in one takes over. An empty text asks for the built-in script directly.
bool PreprocessRulesEngine::configure(const std::string& overrideText, std::string* errorOut) {
  std::lock_guard lock(mutex_);
  if (errorOut != nullptr) errorOut->clear();
  if (!overrideText.empty()) {
    // A text of exactly the limit is still accepted.
    if (overrideText.size() > kMaxPreprocessOverrideBytes) {
      return refuseOverride("lua_preprocess_too_large", errorOut);
    }
    std::unique_ptr<LuaVm> candidate = createOverrideVm();
    const bool compiled = compile(*candidate, overrideText, nullptr);
    if (compiled && candidate->hasFunction("main")) {
      scriptText_ = overrideText;
      vm_ = std::move(candidate);
      loaded_ = true;
      // The parameters came from the previous script, so they are reset along with the caches;
      // loadNativeParams has to run again to fill them.
      resetParams();
      usesBuiltinScript_ = false;
      invalidateCaches();
      return true;
    }
    candidate.reset();
    return refuseOverride(compiled ? "lua_main_missing" : "lua_compile_failed", errorOut);
  }
  usesBuiltinScript_ = true;
  invalidateCaches();
  std::string loadError;
  const bool ok = loadBuiltinScriptLocked(&loadError);
  if (!ok) setError(errorOut, loadError);
  resetParams();
  return ok;
}

// Expects mutex_ to be held. Returns false even when the built-in script loads, because the result
// tells the fate of the override, and the error is the refusal word, not a load error.
bool PreprocessRulesEngine::refuseOverride(const char* word, std::string* errorOut) {
  TR_LOG_WARNING("PreprocessRulesEngine::configure", "预处理替换脚本被拒绝({}), 改用内置脚本", word);
  loadBuiltinScriptLocked(nullptr);
  usesBuiltinScript_ = true;
  invalidateCaches();
  setError(errorOut, word);
  resetParams();
  return false;
}

// Public entry that takes the lock; configure and refuseOverride already hold it and call the
// Locked variant.
bool PreprocessRulesEngine::loadBuiltinScript(std::string* errorOut) {
  std::lock_guard lock(mutex_);
  return loadBuiltinScriptLocked(errorOut);
}

bool PreprocessRulesEngine::loadBuiltinScriptLocked(std::string* errorOut) {
  std::unique_ptr<LuaVm> candidate = createPreprocessVm();
  std::string loadError;
  if (compile(*candidate, builtinScript_, &loadError)) {
    scriptText_ = std::string(builtinScript_);
    vm_ = std::move(candidate);
    loaded_ = true;
    return true;
  }
  TR_LOG_ERROR("PreprocessRulesEngine::loadBuiltinScript", "内置预处理脚本加载失败: {}", loadError);
  // Without a working built-in script no VM is kept, and the loaded_ and vm_ checks elsewhere turn
  // that into "lua_unavailable".
  vm_.reset();
  loaded_ = false;
  setError(errorOut, loadError.empty() ? "lua_builtin_unavailable" : loadError);
  return false;
}

bool PreprocessRulesEngine::loadNativeParams(const PreprocessGameContext& context,
                                             std::string* errorOut) {
  std::lock_guard lock(mutex_);
  if (errorOut != nullptr) errorOut->clear();
  // Stored before the load check, so the context is kept even if this call fails. Cached answers
  // were computed from the old context and must go.
  context_ = context;
  resetParams();
  invalidateCaches();
  if (!loaded_ || vm_ == nullptr) {
    params_.error = "lua_unavailable";
    setError(errorOut, params_.error);
    return false;
  }
  LuaCallResult result = vm_->callMain(context_.toLuaValue());
  if (!result.ok) {
    // Only two words leave here: a non-table answer keeps its own, and other failures become
    // "parse_failed".
    params_.error = result.error == "output_not_table" ? "output_not_table" : "parse_failed";
    setError(errorOut, params_.error);
    return false;
  }
  params_ = readPreprocessNativeParams(result.value);
  return true;
}

NativeParamsResult PreprocessRulesEngine::nativeParams() {
  std::lock_guard lock(mutex_);
  NativeParamsResult answer;
  if (!loaded_ || vm_ == nullptr) {
    answer.error = "lua_unavailable";
    return answer;
  }
  // An override is asked anew each time, so its answers may vary from call to call; the built-in
  // script answers once per context.
  if (usesBuiltinScript_ && nativeParamsCacheValid_) return nativeParamsCache_;
  LuaCallResult result = vm_->call("preprocess_native_params", context_.toLuaValue());
  if (!result.ok) {
    answer.error = result.error.empty() ? "parse_failed" : result.error;
    return answer;
  }
  answer.stable_min_support_ratio = readStableMinSupportRatio(result.value);
  answer.card_suit = config::readCardSuitSettings(result.value.find("card_suit_recognition"), &answer.error);
  // Tells that the call succeeded; readCardSuitSettings reports through error separately. Failed
  // calls return earlier and are not cached, so the next call asks again.
  answer.ok = true;
  if (usesBuiltinScript_) {
    nativeParamsCache_ = answer;
    nativeParamsCacheValid_ = true;
  }
  return answer;
}

config::ActiveRegionColorRules PreprocessRulesEngine::activeRegionColorRules() {
  std::lock_guard lock(mutex_);
  if (!loaded_ || vm_ == nullptr) {
    config::ActiveRegionColorRules answer;
    answer.error = "lua_unavailable";
    return answer;
  }
  // Same caching rule as in nativeParams, with a cache and a valid flag of its own.
  if (usesBuiltinScript_ && colorRulesCacheValid_) return colorRulesCache_;
  LuaCallResult result = vm_->call("active_region_color_rules", context_.toLuaValue());
  if (!result.ok) {
    config::ActiveRegionColorRules answer;
    answer.error = colorRulesFailureWord(result);
    return answer;
  }
  config::ActiveRegionColorRules answer = readActiveRegionColorRules(result.value);
  answer.ok = true;
  if (usesBuiltinScript_) {
    colorRulesCache_ = answer;
    colorRulesCacheValid_ = true;
  }
  return answer;
}

// Fills both caches ahead of their first use. An override has its caches cleared and nothing more,
// since its answers would not be stored.
void PreprocessRulesEngine::refreshForGame() {
  bool builtin = false;
  {
    std::lock_guard lock(mutex_);
    invalidateCaches();
    builtin = usesBuiltinScript_;
  }
  // The lock is released by now because both calls below take mutex_ themselves; holding it here
  // would lock it twice on one thread.
  if (!builtin) return;
  nativeParams();
  activeRegionColorRules();
}

LuaCallResult PreprocessRulesEngine::callPlanner(const LuaValue& input) {
  std::lock_guard lock(mutex_);
  // Runs the same main that loadNativeParams calls, but with the planner's input instead of the
  // game context, and without caching, as the input differs per frame.
  if (loaded_ && vm_ != nullptr) return vm_->callMain(input);
  LuaCallResult result;
  result.ok = false;
  result.error = "lua_unavailable";
  return result;
}

}  // namespace tallyrig::prepro
