// BusinessEngine: runs the card-tracking script once per frame in its own sandboxed
// VM. It decides which script text runs (a replacement text from the game
// configuration or the embedded bundle), carries the script's checkpoint and the last
// good display from frame to frame, and turns every failure into a step result with a
// display and a fixed error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "lua/lua_value.h"
#include "lua/lua_vm.h"
#include "tracking/business_engine_config.h"
#include "tracking/business_frame_request.h"
#include "tracking/business_game_setup.h"
#include "tracking/business_step_result.h"
#include "tracking/confirmation_settings.h"
#include "tracking/display_model.h"
#include "tracking/script_input_context.h"
#include "tracking/script_output.h"

namespace tallyrig::tracking {

// Replacement texts above this size are refused without being compiled.
inline constexpr std::size_t kMaxBusinessOverrideBytes = 4u * 1024u * 1024u;

// What a game has tracked so far and configure starts afresh: the script's
// checkpoint, the last good display and the step count.
struct BusinessTrackedState {
  std::optional<lua::LuaValue> checkpoint;
  std::optional<DisplayModel> lastGoodDisplay;
  int64_t stepCounter = 0;
};

class BusinessEngine {
 public:
  explicit BusinessEngine(BusinessEngineConfig config);
  ~BusinessEngine();
  BusinessEngine(const BusinessEngine&) = delete;
  BusinessEngine& operator=(const BusinessEngine&) = delete;

  // Starts the game afresh with a new VM. False: the requested script is not the one
  // running; errorOut (when given) holds "windows_lua_compile_failed",
  // "windows_lua_main_missing" or "lua_business_too_large" (a refused replacement
  // text; the embedded bundle runs instead) or "windows_lua_script_unavailable" (nothing runs).
  bool configure(BusinessGameSetup setup, ConfirmationSettings confirmation, const std::string& overrideText,
                 std::string* errorOut = nullptr);
  // One frame. Never throws.
  BusinessStepResult step(const BusinessFrameRequest& request);
  // Both do nothing before the first configure.
  void updateConfirmation(ConfirmationSettings confirmation);
  void setAreaNameMap(const AreaNameMap* areaNameMap);
  // Lets a game that was configured again carry on where it stood.
  BusinessTrackedState trackedState();
  void restoreTrackedState(BusinessTrackedState state);

 private:
  std::unique_ptr<lua::LuaVm> createVm() const;
  void installVm(std::unique_ptr<lua::LuaVm> vm);
  bool configureUnlocked(BusinessGameSetup setup, ConfirmationSettings confirmation, const std::string& overrideText,
                         std::string* errorOut);
  void loadEmbeddedBundle(const std::string& reason);
  BusinessStepResult runStep(const BusinessFrameRequest& request);
  BusinessStepResult runStepAfterException(const BusinessFrameRequest& request);
  void acceptOutput(ScriptOutput output, const DisplayModel& fallback, BusinessStepResult& result);
  void applyFallback(const DisplayModel& fallback, BusinessStepResult& result) const;

  const BusinessEngineConfig config_;
  std::mutex mutex_;
  std::unique_ptr<lua::LuaVm> vm_;
  std::optional<ScriptInputContext> inputContext_;
  BusinessGameSetup setup_;
  std::optional<lua::LuaValue> checkpoint_;
  std::optional<DisplayModel> lastGoodDisplay_;
  int64_t stepCounter_ = 0;
  bool scriptLoaded_ = false;
};

// The engine handle's one business engine; no VM and no input context until the first
// configure.
std::unique_ptr<BusinessEngine> createBusinessEngine(BusinessEngineConfig config);
void destroyBusinessEngine(std::unique_ptr<BusinessEngine>& engine);

// The error code of a failure word: "output_not_table" -> "windows_lua_output_invalid",
// "main_missing" -> "windows_lua_main_missing", any other -> "windows_lua_execute_failed".
std::string errorCodeFor(const std::string& word);

struct MappedScriptOutput {
  bool ok = false;  // reading the output did not throw
  ScriptOutput output;
  // The script module that failed this frame, when the script reported one.
  std::optional<std::string> moduleFailure;
};

MappedScriptOutput mapScriptOutput(const lua::LuaValue& value);

// The text of the embedded card-tracking bundle; empty when it was not linked in.
std::string_view embeddedTrackingBundle();

}  // namespace tallyrig::tracking
