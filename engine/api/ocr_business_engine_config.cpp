/*
 * Builds a configuration whose three callbacks capture the reader by value, so the reader lives at
 * least as long as any of them.
 */
#include "api/ocr_business_engine_config.h"

#include <string>
#include <vector>

namespace tallyrig::api {

tracking::BusinessEngineConfig makeOcrBusinessEngineConfig(std::shared_ptr<text::OcrService> reader) {
  tracking::BusinessEngineConfig config;
  config.instructionLimit = 1'000'000;
  config.ocrService = reader;
  config.frameObserver = [reader](const FrameInput* frame) {
    if (reader) reader->setFrame(frame);
  };
  config.hooks.performOcr = [reader](const std::vector<std::string>& keywords, const lua::LuaValue& region) {
    if (!reader) return false;
    // The script's region is parsed anew on each call, and the search runs on the reader that the
    // observer above hands frames to.
    return reader->recognizeKeywords(keywords, text::OcrService::parseOcrRect(region));
  };
  config.hooks.performOcrAvailable = [reader] { return reader != nullptr && reader->isAvailable(); };
  return config;
}

}  // namespace tallyrig::api
