// The business engine's configuration as the engine handle builds it: the text
// hooks of the card-tracking script over the handle's shared text reader.
#pragma once

#include <memory>

#include "recognition/text/ocr_service.h"
#include "tracking/business_engine_config.h"

namespace tallyrig::api {

// Instruction limit 1,000,000; performOcr, performOcrAvailable and the frame
// observer each keep their own share of the reader (null allowed: every hook then
// answers false or does nothing); log and nowMs stay empty.
tracking::BusinessEngineConfig makeOcrBusinessEngineConfig(std::shared_ptr<text::OcrService> reader);

}  // namespace tallyrig::api
