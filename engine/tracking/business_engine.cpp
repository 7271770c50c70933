/*
 * Runs the card-tracking script once per frame and falls back to an earlier or simple display when
 * that fails. Configuring installs a VM with either the replacement script or the embedded bundle
 * and clears the tracked state. A step then builds the input from the context, the request and the
 * last checkpoint, calls the script's main, maps the answer and stores the new checkpoint and
 * display. The public operations on a live engine take mutex_, and the private helpers expect the
 * caller to hold it.
 */
#include "tracking/business_engine.h"

#include <exception>
#include <utility>

#include "common/embedded_resources.h"
#include "common/log.h"
#include "tracking/fallback_display.h"
#include "tracking/script_input.h"

namespace tallyrig::tracking {

using lua::LuaValue;

namespace {

constexpr const char* kChunkName = "=lua_scripts";
constexpr const char* kEntryPoint = "main";
constexpr const char* kBundlePath = "scripts/card_tracking_bundle.lua";

constexpr const char* kOverrideRejected = "script_override_rejected";
constexpr const char* kCompileFailed = "windows_lua_compile_failed";
constexpr const char* kMainMissing = "windows_lua_main_missing";
constexpr const char* kScriptUnavailable = "windows_lua_script_unavailable";
constexpr const char* kTooLarge = "lua_business_too_large";

void setError(std::string* errorOut, const char* word) {
  if (errorOut != nullptr) *errorOut = word;
}

// Calls the frame observer with the frame now and with null when the step ends, by
// whatever road; the observer's own exceptions never reach the step.
class FrameObservation {
 public:
  FrameObservation(const std::function<void(const FrameInput*)>& observer,
                   const FrameInput* frame)
      : observer_(observer) {
    if (observer_) notify(frame);
  }
  ~FrameObservation() {
    if (observer_) notify(nullptr);
  }
  FrameObservation(const FrameObservation&) = delete;
  FrameObservation& operator=(const FrameObservation&) = delete;

 private:
  // Must not throw: it also runs from the destructor, where an escaping exception would end the
  // process.
  void notify(const FrameInput* frame) noexcept {
    try {
      observer_(frame);
    } catch (...) {
    }
  }

  // A reference, not a copy, so the observer must outlive this object; runStep passes the one in
  // config_.
  const std::function<void(const FrameInput*)>& observer_;
};

// The checkpoint is only read here, so the engine still holds it if the script fails. frameCounter
// receives the engine's step number, not a number from the request.
ScriptFrameInput scriptFrameInputOf(const BusinessFrameRequest& request, int64_t stepNumber,
                                    const std::optional<LuaValue>& checkpoint) {
  ScriptFrameInput frame;
  frame.detections = request.detections;
  frame.areas = request.areas;
  frame.ocrAreasGong = request.ocrAreasGong;
  frame.ocrAreasLiangPai = request.ocrAreasLiangPai;
  frame.imageWidth = request.imageWidth;
  frame.imageHeight = request.imageHeight;
  frame.frameCounter = stepNumber;
  frame.monotonicNowMs = request.monotonicNowMs;
  frame.ocrAvailable = request.ocrAvailable;
  frame.state = checkpoint;
  frame.observedAreaTypes = request.observedAreaTypes;
  frame.observedAllAreas = request.observedAllAreas;
  frame.observationSource = request.observationSource;
  return frame;
}

}  // namespace

std::string_view embeddedTrackingBundle() { return embeddedResource(kBundlePath); }

// Words not listed here, such as "disabled_by_failure", "output_mapping_failed" and
// "module_failed:...", all share the general execute code.
std::string errorCodeFor(const std::string& word) {
  if (word == "output_not_table") return "windows_lua_output_invalid";
  if (word == "main_missing") return "windows_lua_main_missing";
  return "windows_lua_execute_failed";
}

MappedScriptOutput mapScriptOutput(const LuaValue& value) {
  MappedScriptOutput mapped;
  try {
    mapped.output = readScriptOutput(value);
    mapped.moduleFailure = scriptModuleFailure(value);
    mapped.ok = true;
  } catch (...) {
    // Discards whatever was read before the exception, so a half-filled output never leaves with
    // ok unset.
    mapped = MappedScriptOutput{};
  }
  return mapped;
}

BusinessEngine::BusinessEngine(BusinessEngineConfig config) : config_(std::move(config)) {}

// Takes no lock, so no other call may still be running on the engine. The VM is destroyed after
// the values and the context have been dropped.
BusinessEngine::~BusinessEngine() {
  lastGoodDisplay_.reset();
  checkpoint_.reset();
  inputContext_.reset();
  lua::LuaVm::destroy(vm_);
}

std::unique_ptr<BusinessEngine> createBusinessEngine(BusinessEngineConfig config) {
  return std::make_unique<BusinessEngine>(std::move(config));
}

void destroyBusinessEngine(std::unique_ptr<BusinessEngine>& engine) { engine.reset(); }

std::unique_ptr<lua::LuaVm> BusinessEngine::createVm() const {
  return lua::LuaVm::create(config_.hooks, config_.instructionLimit, kChunkName, true);
}

// The old VM is destroyed before the new one takes its place; callers pass a VM that is already
// complete or load its source right after.
void BusinessEngine::installVm(std::unique_ptr<lua::LuaVm> vm) {
  lua::LuaVm::destroy(vm_);
  vm_ = std::move(vm);
}

bool BusinessEngine::configure(BusinessGameSetup setup, ConfirmationSettings confirmation,
                               const std::string& overrideText, std::string* errorOut) {
  std::lock_guard lock(mutex_);
  return configureUnlocked(std::move(setup), std::move(confirmation), overrideText, errorOut);
}

// A false return does not mean the engine cannot step: after a rejected replacement the embedded
// bundle is loaded in its place, and scriptLoaded_ tells whether that worked. The error names the
// problem with the replacement.
bool BusinessEngine::configureUnlocked(BusinessGameSetup setup, ConfirmationSettings confirmation,
                                       const std::string& overrideText, std::string* errorOut) {
  if (errorOut != nullptr) errorOut->clear();
  setup_ = std::move(setup);
  inputContext_.emplace(makeScriptInputContext(BusinessGameSetup(setup_), std::move(confirmation)));
  // Cleared before any script is loaded, so even a rejected replacement costs the old checkpoint,
  // the last good display and the step count.
  checkpoint_.reset();
  lastGoodDisplay_.reset();
  stepCounter_ = 0;

  if (!overrideText.empty()) {
    // Checked before a VM is created or the text compiled; a text of exactly the maximum size is
    // accepted.
    if (overrideText.size() > kMaxBusinessOverrideBytes) {
      TR_LOG_WARNING("BusinessEngine::configure", "replacement card-tracking script is larger than 4 MiB");
      loadEmbeddedBundle(kOverrideRejected);
      setError(errorOut, kTooLarge);
      return false;
    }
    // The replacement is tried in a VM of its own, and vm_ takes it over only after it has
    // compiled and turned out to define main.
    auto staged = createVm();
    if (!staged->setSource(overrideText.data(), overrideText.size())) {
      lua::LuaVm::destroy(staged);
      TR_LOG_WARNING("BusinessEngine::configure", "replacement card-tracking script does not compile");
      loadEmbeddedBundle(kOverrideRejected);
      setError(errorOut, kCompileFailed);
      return false;
    }
    if (!staged->hasFunction(kEntryPoint)) {
      lua::LuaVm::destroy(staged);
      TR_LOG_WARNING("BusinessEngine::configure", "replacement card-tracking script defines no main");
      loadEmbeddedBundle(kOverrideRejected);
      setError(errorOut, kMainMissing);
      return false;
    }
    installVm(std::move(staged));
    scriptLoaded_ = true;
    return true;
  }

  installVm(createVm());
  const std::string_view bundle = embeddedTrackingBundle();
  if (vm_->setSource(bundle.data(), bundle.size())) {
    scriptLoaded_ = true;
    return true;
  }
  TR_LOG_ERROR("BusinessEngine::configure", "embedded card-tracking script failed to load");
  // With no VM and scriptLoaded_ false, each later step takes the unavailable branch of runStep
  // until a configure succeeds in loading a script.
  lua::LuaVm::destroy(vm_);
  scriptLoaded_ = false;
  setError(errorOut, kScriptUnavailable);
  return false;
}

void BusinessEngine::loadEmbeddedBundle(const std::string& reason) {
  auto vm = createVm();
  const std::string_view bundle = embeddedTrackingBundle();
  if (vm->setSource(bundle.data(), bundle.size())) {
    // Set on the new VM so that runStep can report why the embedded script is running, through
    // lastResetReason.
    vm->resetWithReason(reason);
    installVm(std::move(vm));
    scriptLoaded_ = true;
    return;
  }
  TR_LOG_ERROR("BusinessEngine::loadEmbeddedBundle", "embedded card-tracking script failed to load");
  lua::LuaVm::destroy(vm);
  lua::LuaVm::destroy(vm_);
  scriptLoaded_ = false;
}

// Has no effect before the first configure, which brings its own confirmation settings.
void BusinessEngine::updateConfirmation(ConfirmationSettings confirmation) {
  std::lock_guard lock(mutex_);
  if (inputContext_) inputContext_->setConfirmation(std::move(confirmation));
}

// The map belongs to the current input context. Configuring builds a new context, so the map has
// to be set again afterwards.
void BusinessEngine::setAreaNameMap(const AreaNameMap* areaNameMap) {
  std::lock_guard lock(mutex_);
  if (inputContext_) inputContext_->setAreaNameMap(areaNameMap);
}

BusinessTrackedState BusinessEngine::trackedState() {
  std::lock_guard lock(mutex_);
  return BusinessTrackedState{checkpoint_, lastGoodDisplay_, stepCounter_};
}

// Replaces all three values together. Since configuring clears them, a restore has to come after
// it. With a restored counter of 41, the next step is number 42.
void BusinessEngine::restoreTrackedState(BusinessTrackedState state) {
  std::lock_guard lock(mutex_);
  checkpoint_ = std::move(state.checkpoint);
  lastGoodDisplay_ = std::move(state.lastGoodDisplay);
  stepCounter_ = state.stepCounter;
}

BusinessStepResult BusinessEngine::step(const BusinessFrameRequest& request) {
  std::lock_guard lock(mutex_);
  try {
    return runStep(request);
  } catch (...) {
    // Still under the lock taken above, so the recovery sees the counter and last good display of
    // the step that failed.
    return runStepAfterException(request);
  }
}

BusinessStepResult BusinessEngine::runStep(const BusinessFrameRequest& request) {
  BusinessStepResult result;
  // Counted before anything can fail, so failed steps use up a number too, and
  // runStepAfterException reports the same number without adding another.
  stepCounter_ += 1;
  result.stepNumber = stepCounter_;
  const DisplayModel fallback = makeFallbackDisplay(request);

  if (!scriptLoaded_ || !vm_ || !inputContext_) {
    result.error = kScriptUnavailable;
    result.errorCode = kScriptUnavailable;
    applyFallback(fallback, result);
    return result;
  }
  if (vm_->isDisabled()) {
    result.error = "disabled_by_failure";
    result.errorCode = errorCodeFor(result.error);
    applyFallback(fallback, result);
    return result;
  }

  ScriptFrameInput frame = scriptFrameInputOf(request, result.stepNumber, checkpoint_);
  // Lives until runStep returns, so the observer gets its null only after the output has been
  // mapped and stored, not directly after the call.
  const FrameObservation observation(config_.frameObserver, request.frame);
  const LuaValue input = buildScriptInput(*inputContext_, std::move(frame));
  lua::LuaCallResult call = vm_->call(kEntryPoint, input);
  // Read before the success check, so a failed call reports its reset reason as well.
  result.resetReason = vm_->lastResetReason();
  result.hasResetReason = !result.resetReason.empty();

  // The checkpoint stays as it was, so the next step resumes from the last one accepted. The
  // mapping failure below behaves the same way.
  if (!call.ok) {
    result.error = call.error;
    result.errorCode = errorCodeFor(result.error);
    applyFallback(fallback, result);
    return result;
  }
  MappedScriptOutput mapped = mapScriptOutput(call.value);
  if (!mapped.ok) {
    result.error = "output_mapping_failed";
    result.errorCode = errorCodeFor(result.error);
    applyFallback(fallback, result);
    return result;
  }
  if (mapped.moduleFailure) {
    // The script contained a failing module and answered with an empty display; the
    // frame counts as failed so the overlay keeps what it showed, while the partial
    // checkpoint the script exported still carries on.
    TR_LOG_DEBUG("BusinessEngine::step", "card-tracking module failed at stage {}", *mapped.moduleFailure);
    if (mapped.output.hasState) {
      checkpoint_ = std::move(mapped.output.state);
    } else {
      // No exported state means the next step starts without a checkpoint instead of reusing the
      // older one. In either case applyFallback leaves result.state empty, so the caller does not
      // see this change.
      checkpoint_.reset();
    }
    result.error = "module_failed:" + *mapped.moduleFailure;
    result.errorCode = errorCodeFor(result.error);
    applyFallback(fallback, result);
    return result;
  }
  acceptOutput(std::move(mapped.output), fallback, result);
  return result;
}

void BusinessEngine::acceptOutput(ScriptOutput output, const DisplayModel& fallback, BusinessStepResult& result) {
  result.ok = true;
  if (output.hasState) {
    // A copy, because the same state is moved into the result at the end.
    checkpoint_ = output.state;
  } else {
    checkpoint_.reset();
  }
  result.usedFallbackDisplay = !output.hasDisplay;
  result.display = output.hasDisplay ? std::move(output.display) : fallback;
  // The fallback is remembered too when the script gave no display, so a later failing frame shows
  // it again.
  lastGoodDisplay_ = result.display;
  result.reusedLastGoodDisplay = false;
  result.events = std::move(output.events);
  result.sessionLogs = std::move(output.sessionLogs);
  result.needsBlackScreenCheck = output.needsBlackScreenCheck;
  result.hasState = output.hasState;
  result.state = output.hasState ? std::move(output.state) : LuaValue();
}

BusinessStepResult BusinessEngine::runStepAfterException(const BusinessFrameRequest& request) {
  BusinessStepResult result;
  result.stepNumber = stepCounter_;
  result.error = "unexpected_exception";
  result.errorCode = errorCodeFor(result.error);
  TR_LOG_ERROR("BusinessEngine::step", "card-tracking step failed with an exception");
  try {
    DisplayModel fallback;
    // Building the fallback may be what threw in the first place, so it is tried again under its
    // own guard and replaced by an empty display if it throws once more.
    try {
      fallback = makeFallbackDisplay(request);
    } catch (...) {
      fallback = DisplayModel{};
    }
    applyFallback(fallback, result);
  } catch (...) {
  }
  return result;
}

// Prefers the last good display over this frame's fallback and does not change it, so a run of
// failures keeps showing the same display. Clearing the remaining members keeps events or logs of
// a failed step from reaching the caller.
void BusinessEngine::applyFallback(const DisplayModel& fallback, BusinessStepResult& result) const {
  result.reusedLastGoodDisplay = lastGoodDisplay_.has_value();
  result.usedFallbackDisplay = !result.reusedLastGoodDisplay;
  result.display = lastGoodDisplay_ ? *lastGoodDisplay_ : fallback;
  result.events.clear();
  result.sessionLogs.clear();
  result.needsBlackScreenCheck = false;
  result.state = LuaValue();
  result.hasState = false;
}

}  // namespace tallyrig::tracking
