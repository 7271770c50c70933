/*
 * Decides whether a frame's turn prompt stands and shapes what is reported of it. checkTurnPrompt
 * turns the "dealer" area into pixels, tells the detector whether a recognised card overlaps it,
 * and hands the detector's result to confirmTurnPromptText. That step has the OCR service read an
 * emission's rectangle and takes the emission back, in the detector and in the result, when no
 * keyword is found. It needs out.detections to be filled beforehand, since the card test reads
 * them.
 */
#include "pipeline/turn_prompt_stage.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "common/clock.h"
#include "config/area_list.h"
#include "config/game_config.h"
#include "config/turn_prompt_config.h"
#include "pipeline/frame_result.h"
#include "pipeline/frame_work.h"
#include "pipeline/pipeline_orchestrator.h"
#include "recognition/text/ocr_service.h"

namespace tallyrig::pipeline {
namespace {

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3. Negative values arise when a box starts left of or above the frame.
int64_t roundHalfUp(double value) { return static_cast<int64_t>(std::floor(value + 0.5)); }

}  // namespace

bool cardsInArea(const std::vector<postprocess::CardDetection>& cards, const PixelRect& dealerArea,
                 int32_t frameWidth, int32_t frameHeight) {
  // Summed in 64 bits so that x plus width cannot overflow int32.
  const int64_t areaRight = static_cast<int64_t>(dealerArea.x) + dealerArea.width;
  const int64_t areaBottom = static_cast<int64_t>(dealerArea.y) + dealerArea.height;
  for (const postprocess::CardDetection& card : cards) {
    const int64_t left = roundHalfUp(static_cast<double>(card.x) * frameWidth);
    const int64_t top = roundHalfUp(static_cast<double>(card.y) * frameHeight);
    // The far edge is rounded from x + w, not built from a rounded width: at frame width 10, x
    // 0.25 and w 0.25 give edges 3 and 5, while adding two rounded halves would give 6.
    const int64_t right = roundHalfUp((static_cast<double>(card.x) + card.w) * frameWidth);
    const int64_t bottom = roundHalfUp((static_cast<double>(card.y) + card.h) * frameHeight);
    // The overlap is the nearer right edge minus the farther left edge. A card from 250 to 375
    // against an area starting at 375 gives 0, so boxes that merely touch do not count.
    const int64_t width = std::min(right, areaRight) - std::max(left, static_cast<int64_t>(dealerArea.x));
    const int64_t height = std::min(bottom, areaBottom) - std::max(top, static_cast<int64_t>(dealerArea.y));
    if (width > 0 && height > 0) return true;
  }
  return false;
}

PixelRect textCheckRect(const TurnPromptResult& result, bool capsuleRegion) {
  if (capsuleRegion && result.hitBox.width > 0 && result.hitBox.height > 0) return result.hitBox;
  return result.roi;
}

// Fields not set here, among them roi and probeSource, keep their values, so the result still
// tells where the prompt was searched for.
void markTextMismatch(TurnPromptResult& result) {
  result.emitted = false;
  result.event.clear();
  result.hitBox = PixelRect{};
  result.state = static_cast<int32_t>(TurnPromptState::armed);
  result.reason = "ocr_mismatch";
  result.hitCount = 0;
}

std::string turnPromptEventJson(const TurnPromptResult& result) {
  // Written here rather than through a script value, whose objects come out with
  // sorted keys: the properties keep the order the overlay is promised.
  nlohmann::ordered_json properties = nlohmann::ordered_json::object();
  properties["roi_source"] = result.probeSource;
  properties["x"] = result.hitBox.x;
  properties["y"] = result.hitBox.y;
  properties["width"] = result.hitBox.width;
  properties["height"] = result.hitBox.height;
  nlohmann::ordered_json event = nlohmann::ordered_json::object();
  event["name"] = result.event;
  event["properties"] = std::move(properties);
  // With its default error handler dump() throws on invalid UTF-8, so event and probeSource must
  // hold valid UTF-8.
  return event.dump();
}

void PipelineOrchestrator::checkTurnPrompt(FrameWork& work, FrameResult& out, const config::GameConfig& config) {
  const int64_t startNs = nowNs();
  const FrameInput& frame = work.frame;
  TurnPromptInput input;
  // Without a configured "dealer" area, cardsPresent keeps the default of TurnPromptInput.
  if (const config::NormRect* dealer = config::findArea(config.areas, "dealer")) {
    input.cardsPresent = cardsInArea(out.detections, config::toPixelRectFloorCeil(*dealer, frame.width, frame.height),
                                     frame.width, frame.height);
  }
  input.playedHistoryKnown = playedHistoryKnown_;
  input.playedHistoryCount = playedHistoryCount_;
  out.turnPrompt = turnPromptDetector_.update(frame, input);
  confirmTurnPromptText(out.turnPrompt, frame, config.turnPrompt);
  // Taken after the text check, so the reported time includes any OCR run.
  out.turnPromptMs = msSince(startNs);
}

// A capsule row that is not the turn prompt (a dialog's buttons, a banner) is caught
// by reading its text; without a usable reader the emission stands unchecked.
void PipelineOrchestrator::confirmTurnPromptText(TurnPromptResult& result, const FrameInput& frame,
                                                 const config::TurnPromptConfig& settings) {
  if (!result.emitted || !settings.ocrEnabled || settings.ocrKeywords.empty()) return;
  if (ocrService_ == nullptr || !ocrService_->isAvailable()) return;
  const PixelRect rect = textCheckRect(result, settings.ocrRegionIsCapsule);
  if (rect.width <= 0 || rect.height <= 0 || frame.width <= 0 || frame.height <= 0) return;
  ocrService_->setFrame(&frame);
  // Pixels become fractions of the frame, for example x 480 of 1920 gives 0.25; the size check
  // above also keeps these divisions from dividing by zero.
  const text::OcrRoi roi{static_cast<float>(rect.x) / frame.width, static_cast<float>(rect.y) / frame.height,
                         static_cast<float>(rect.width) / frame.width,
                         static_cast<float>(rect.height) / frame.height, true};
  if (ocrService_->recognizeKeywords(settings.ocrKeywords, roi)) return;
  // Both sides have to be undone: the detector that made the emission, and this frame's copy of
  // its result.
  turnPromptDetector_.revokeDetection();
  markTextMismatch(result);
}

}  // namespace tallyrig::pipeline
