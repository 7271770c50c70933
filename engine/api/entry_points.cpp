// The seven entry points. Every one catches everything: a failure becomes a code or
// a null result plus the handle's last-error document.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/engine_error.h"
#include "api/engine_handle.h"
#include "api/frame_result_writer.h"
#include "config/model_config.h"
#include "recognition/detector/embedded_model_routes.h"
#include "tallyrig.h"

using tallyrig::api::EngineHandle;
using tallyrig::api::setLastError;
namespace api = tallyrig::api;
namespace config = tallyrig::config;

namespace {

// The first failing check's reason ("frame_null", "pixels_null", "width_nonpositive",
// "height_nonpositive", "frame_too_large", "rowStride_too_large",
// "rowStride_too_small"), or null for a usable frame.
const char* invalidFrameReason(const tallyrig_frame* frame) {
  constexpr int32_t kMaxSide = 65536;
  constexpr int32_t kMaxRowStride = 1048576;
  if (frame == nullptr) return "frame_null";
  if (frame->pixels == nullptr) return "pixels_null";
  if (frame->width <= 0) return "width_nonpositive";
  if (frame->height <= 0) return "height_nonpositive";
  if (frame->width > kMaxSide || frame->height > kMaxSide) return "frame_too_large";
  if (frame->rowStride > kMaxRowStride) return "rowStride_too_large";
  if (frame->rowStride < 4 * frame->width) return "rowStride_too_small";
  return nullptr;
}

// Texts handed across the boundary: NUL-terminated blocks of exactly the text length
// plus one byte, from an allocator that reports failure by null, released only by
// tallyrig_free_string. Null when the block cannot be allocated; never throws.
char* copyToOwnedText(std::string_view text) noexcept {
  auto* block = static_cast<char*>(std::malloc(text.size() + 1));
  if (block == nullptr) return nullptr;
  std::memcpy(block, text.data(), text.size());
  block[text.size()] = '\0';
  return block;
}

// The configuration's route entries over the models stored in the program; entries
// without a production route are skipped.
std::vector<tallyrig::detector::ModelRoute> detectorRoutesOf(const config::ModelConfig& modelConfig) {
  std::vector<tallyrig::detector::ModelRoute> routes;
  for (const auto& entry : modelConfig.routes) {
    const auto kind = tallyrig::detector::productionRouteKindOf(entry.name);
    if (!kind) continue;
    routes.push_back(tallyrig::detector::makeEmbeddedModelRoute(*kind, entry.inputWidth, entry.inputHeight));
  }
  return routes;
}

tallyrig::detector::DetectorParams detectorParamsOf(const config::ModelConfig& modelConfig) {
  tallyrig::detector::DetectorParams params;
  params.confThreshold = 0.5f;
  params.nmsIouThreshold = 0.1f;
  params.maxDetections = 100;
  params.numThreads = modelConfig.inference.numThreads;
  params.inputReuseEps = static_cast<float>(modelConfig.inference.inputReuseEps);
  params.inputReuseMaxMs = modelConfig.inference.inputReuseMaxMs;
  return params;
}

int initialize(EngineHandle& handle, const char* text) {
  if (text == nullptr) {
    setLastError(handle, TALLYRIG_INVALID_JSON, "invalid_json", "json_null");
    return TALLYRIG_INVALID_JSON;
  }
  const config::ModelConfig modelConfig = config::parseModelConfig(std::string(text));
  if (!modelConfig.ok) {
    setLastError(handle, modelConfig.code, "init_parse_failed", modelConfig.detail);
    return modelConfig.code;
  }
  handle.gameSet = false;
  std::string reason;
  if (!handle.detector->loadRoutes(detectorRoutesOf(modelConfig), detectorParamsOf(modelConfig), &reason)) {
    setLastError(handle, TALLYRIG_MODEL_LOAD_FAILED, "model_load_failed", reason);
    return TALLYRIG_MODEL_LOAD_FAILED;
  }
  // Text models that fail to load never fail init: the reader then answers every
  // availability question with false.
  std::string ocrDetail;
  std::string ocrCode;
  (void)handle.ocrService->init(&ocrDetail, &ocrCode);
  handle.resetCounters();
  handle.initialized = true;
  handle.gameSet = false;
  return TALLYRIG_OK;
}

int setGame(EngineHandle& handle, const char* text) {
  if (!handle.initialized) {
    setLastError(handle, TALLYRIG_NOT_INITIALIZED, "not_initialized", "set_game_before_init");
    return TALLYRIG_NOT_INITIALIZED;
  }
  if (text == nullptr) {
    setLastError(handle, TALLYRIG_INVALID_JSON, "invalid_json", "json_null");
    return TALLYRIG_INVALID_JSON;
  }
  config::GameConfig gameConfig = config::parseEngineConfig(std::string(text));
  if (!gameConfig.ok) {
    setLastError(handle, gameConfig.code, "set_game_parse_failed", gameConfig.detail);
    return gameConfig.code;
  }
  // Every parsed document hands its input-reuse values to the detector, before the
  // game is applied; no later failure restores the earlier values.
  handle.detector->setInputReuse(static_cast<float>(gameConfig.inference.inputReuseEps),
                                 gameConfig.inference.inputReuseMaxMs);
  const config::GameConfig snapshot = handle.gameConfig;
  const bool hadGame = handle.gameSet;
  // Applying a game clears what the business engine has tracked of the running one
  // (checkpoint, last good display, step count); a rolled-back game gets it back.
  std::optional<tallyrig::tracking::BusinessTrackedState> trackedState;
  if (hadGame) trackedState = handle.businessEngine->trackedState();
  std::string message;
  std::string detail;
  const int result = handle.applyGameConfig(gameConfig, message, detail);
  if (result == TALLYRIG_OK) {
    handle.gameConfig = std::move(gameConfig);
    handle.resetCounters();
    handle.pipeline.resetForGame();
    handle.pipeline.configureConfirmation(api::confirmationSettingsOf(handle.gameConfig));
    handle.pipeline.applyGameConfig(handle.gameConfig);
    handle.gameSet = true;
    return TALLYRIG_OK;
  }
  if (!hadGame) {
    setLastError(handle, result, message, detail);
    return result;
  }
  std::string rollbackMessage;
  std::string rollbackDetail;
  if (handle.applyGameConfig(snapshot, rollbackMessage, rollbackDetail) != TALLYRIG_OK) {
    handle.gameSet = false;
    setLastError(handle, result, "set_game_rollback_failed", rollbackDetail);
    return result;
  }
  handle.businessEngine->restoreTrackedState(std::move(*trackedState));
  // The earlier game keeps running.
  handle.pipeline.applyGameConfig(handle.gameConfig);
  setLastError(handle, result, message, detail);
  return result;
}

char* feed(EngineHandle& handle, const api::EngineFrame* frame) {
  if (!handle.initialized) {
    setLastError(handle, TALLYRIG_NOT_INITIALIZED, "not_initialized", "feed_before_init");
    return nullptr;
  }
  if (!handle.gameSet) {
    setLastError(handle, TALLYRIG_NOT_READY, "not_ready", "feed_before_set_game");
    return nullptr;
  }
  if (const char* reason = invalidFrameReason(frame)) {
    setLastError(handle, TALLYRIG_INVALID_ARGUMENT, "invalid_frame", reason);
    return nullptr;
  }
  const tallyrig::FrameInput input{frame->pixels, frame->width, frame->height, frame->rowStride,
                                               frame->timestampMs};
  tallyrig::pipeline::FrameResult result;
  handle.pipeline.processFrame(result, handle.frameCounter, handle.screenBlocked, handle.gameConfig, input);
  const std::string document = api::serializeFrameResult(result);
  char* text = copyToOwnedText(document);
  if (text == nullptr) {
    // The frame has been processed and counted all the same.
    setLastError(handle, TALLYRIG_NOT_READY, "not_ready", "alloc_failed");
    return nullptr;
  }
  handle.lastError.clear();
  return text;
}

}  // namespace

tallyrig_handle* tallyrig_create(void) {
  try {
    return std::make_unique<EngineHandle>().release();
  } catch (...) {
    return nullptr;
  }
}

void tallyrig_destroy(tallyrig_handle* handle) { std::unique_ptr<EngineHandle> owned(handle); }

int tallyrig_init(tallyrig_handle* handle, const char* engineConfigJson) {
  if (handle == nullptr) return TALLYRIG_INVALID_ARGUMENT;
  try {
    return initialize(*handle, engineConfigJson);
  } catch (const std::exception& error) {
    setLastError(*handle, TALLYRIG_INVALID_JSON, "init_exception", error.what());
  } catch (...) {
    setLastError(*handle, TALLYRIG_INVALID_JSON, "init_unknown_exception", "");
  }
  return TALLYRIG_INVALID_JSON;
}

int tallyrig_set_game(tallyrig_handle* handle, const char* gameConfigJson) {
  if (handle == nullptr) return TALLYRIG_INVALID_ARGUMENT;
  try {
    return setGame(*handle, gameConfigJson);
  } catch (const std::exception& error) {
    setLastError(*handle, TALLYRIG_INVALID_JSON, "set_game_exception", error.what());
  } catch (...) {
    setLastError(*handle, TALLYRIG_INVALID_JSON, "set_game_unknown_exception", "");
  }
  return TALLYRIG_INVALID_JSON;
}

char* tallyrig_feed(tallyrig_handle* handle, const tallyrig_frame* frame) {
  if (handle == nullptr) return nullptr;
  try {
    return feed(*handle, frame);
  } catch (const std::exception& error) {
    setLastError(*handle, TALLYRIG_NOT_READY, "feed_exception", error.what());
  } catch (...) {
    setLastError(*handle, TALLYRIG_NOT_READY, "feed_unknown_exception", "");
  }
  return nullptr;
}

char* tallyrig_last_error(tallyrig_handle* handle) {
  if (handle == nullptr || handle->lastError.empty()) return nullptr;
  return copyToOwnedText(handle->lastError);
}

void tallyrig_free_string(char* text) { std::free(text); }
