#include "api/ocr_business_engine_config.h"

#include <string>
#include <vector>

namespace tallyrig::engine {

business::BusinessEngineConfig makeOcrBusinessEngineConfig(std::shared_ptr<ocr::OcrService> reader) {
  business::BusinessEngineConfig config;
  config.instructionLimit = 1'000'000;
  config.ocrService = reader;
  config.frameObserver = [reader](const preprocess::FrameInput* frame) {
    if (reader) reader->setFrame(frame);
  };
  config.hooks.performOcr = [reader](const std::vector<std::string>& keywords, const business::LuaValue& region) {
    if (!reader) return false;
    return reader->recognizeKeywords(keywords, ocr::OcrService::parseOcrRect(region));
  };
  config.hooks.performOcrAvailable = [reader] { return reader != nullptr && reader->isAvailable(); };
  return config;
}

}  // namespace tallyrig::engine
