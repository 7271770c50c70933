#include "config/turn_prompt_config.h"

#include <cmath>
#include <string_view>

#include "config/member_readers.h"
#include "config/rect_reader.h"

namespace tallyrig::config {
namespace {

constexpr const char* kConfigInvalid = "turnPrompt_config_invalid";

bool inUnitRange(double value) { return value >= 0.0 && value <= 1.0; }

// A wrong type fails with prefix + key + "_invalid"; a missing member is no error.
bool statusAccepted(MemberStatus status, std::string_view prefix, std::string_view key,
                    std::string& errorText) {
  if (status != MemberStatus::kWrongType) return true;
  errorText.assign(prefix).append(key).append("_invalid");
  return false;
}

bool readTurnPromptInt(const nlohmann::json& object, std::string& errorText, std::string_view key,
                       int32_t& target) {
  return statusAccepted(readIntStatus(object, key, target), "turnPrompt.", key, errorText);
}

bool readTurnPromptDouble(const nlohmann::json& object, std::string& errorText, std::string_view key,
                          double& target) {
  return statusAccepted(readDoubleStatus(object, key, target), "turnPrompt.", key, errorText);
}

bool readCapsuleProbeInt(const nlohmann::json& object, std::string& errorText, std::string_view key,
                         int32_t& target) {
  return statusAccepted(readIntStatus(object, key, target), "turnPrompt.capsuleProbe.", key, errorText);
}

bool readCapsuleProbeDouble(const nlohmann::json& object, std::string& errorText, std::string_view key,
                            double& target) {
  return statusAccepted(readDoubleStatus(object, key, target), "turnPrompt.capsuleProbe.", key, errorText);
}

bool fail(std::string& errorText, const char* text) {
  errorText = text;
  return false;
}

bool readCounters(const nlohmann::json& turnPrompt, TurnPromptConfig& config, std::string& errorText) {
  return readTurnPromptInt(turnPrompt, errorText, "confirmFrames", config.confirmFrames) &&
         readTurnPromptInt(turnPrompt, errorText, "gapFrames", config.gapFrames) &&
         readTurnPromptInt(turnPrompt, errorText, "cooldownFrames", config.cooldownFrames) &&
         readTurnPromptDouble(turnPrompt, errorText, "iouThreshold", config.iouThreshold) &&
         readTurnPromptInt(turnPrompt, errorText, "roiMarginPx", config.roiMarginPx);
}

bool readRoi(const nlohmann::json& turnPrompt, TurnPromptConfig& config, std::string& errorText) {
  const nlohmann::json* roi = findMember(turnPrompt, "roi");
  if (roi == nullptr) return true;
  // A rectangle that reads but is out of range is kept; the region fallback may replace it.
  return readNormRect(*roi, config.roi) || fail(errorText, "turnPrompt.roi_invalid");
}

bool readCapsuleProbe(const nlohmann::json& turnPrompt, TurnPromptConfig& config, std::string& errorText) {
  const nlohmann::json* probe = findMember(turnPrompt, "capsuleProbe");
  if (probe == nullptr) return true;
  if (!probe->is_object()) return fail(errorText, "turnPrompt.capsuleProbe_invalid");
  const nlohmann::json& p = *probe;
  std::string& e = errorText;
  return readCapsuleProbeDouble(p, e, "minW", config.minW) && readCapsuleProbeDouble(p, e, "minH", config.minH) &&
         readCapsuleProbeDouble(p, e, "maxW", config.maxW) && readCapsuleProbeDouble(p, e, "maxH", config.maxH) &&
         readCapsuleProbeDouble(p, e, "deltaE", config.deltaE) &&
         readCapsuleProbeDouble(p, e, "satMin", config.satMin) &&
         readCapsuleProbeDouble(p, e, "valMin", config.valMin) &&
         readCapsuleProbeDouble(p, e, "bgBandFrac", config.bgBandFrac) &&
         readCapsuleProbeDouble(p, e, "minAspect", config.minAspect) &&
         readCapsuleProbeDouble(p, e, "maxAspect", config.maxAspect) &&
         readCapsuleProbeDouble(p, e, "minFill", config.minFill) &&
         readCapsuleProbeDouble(p, e, "minThick", config.minThick) &&
         readCapsuleProbeDouble(p, e, "splitGapFrac", config.splitGapFrac) &&
         readCapsuleProbeInt(p, e, "splitGapPx", config.splitGapPx) &&
         readCapsuleProbeDouble(p, e, "splitEdgeZMAD", config.splitEdgeZMAD) &&
         readCapsuleProbeInt(p, e, "edgeLo", config.edgeLo) && readCapsuleProbeInt(p, e, "edgeHi", config.edgeHi) &&
         readCapsuleProbeInt(p, e, "edgeClosePx", config.edgeClosePx) &&
         readCapsuleProbeInt(p, e, "edgeMinArea", config.edgeMinArea) &&
         readCapsuleProbeDouble(p, e, "edgeExtentMin", config.edgeExtentMin) &&
         readCapsuleProbeDouble(p, e, "edgeExtentMax", config.edgeExtentMax) &&
         readCapsuleProbeDouble(p, e, "edgeSolidityMin", config.edgeSolidityMin) &&
         readCapsuleProbeInt(p, e, "maxCandidates", config.maxCandidates);
}

bool readKeywords(const nlohmann::json& keywords, TurnPromptConfig& config, std::string& errorText) {
  if (!keywords.is_array()) return fail(errorText, "turnPrompt.ocr.keywords_invalid");
  config.ocrKeywords.clear();
  for (const nlohmann::json& element : keywords) {
    // Elements after the sixteenth keyword are not looked at, whatever their type.
    if (config.ocrKeywords.size() >= kMaxTurnPromptKeywords) break;
    if (!element.is_string()) return fail(errorText, "turnPrompt.ocr.keywords_invalid");
    const std::string& keyword = element.get_ref<const std::string&>();
    if (!keyword.empty()) config.ocrKeywords.push_back(keyword);
  }
  if (config.ocrKeywords.empty()) config.ocrEnabled = false;
  return true;
}

bool readTextCheck(const nlohmann::json& turnPrompt, TurnPromptConfig& config, std::string& errorText) {
  const nlohmann::json* ocr = findMember(turnPrompt, "ocr");
  if (ocr == nullptr) return true;
  if (!ocr->is_object()) return fail(errorText, "turnPrompt.ocr_invalid");
  if (readBoolStatus(*ocr, "enabled", config.ocrEnabled) == MemberStatus::kWrongType) {
    return fail(errorText, "turnPrompt.ocr.enabled_invalid");
  }
  if (const nlohmann::json* region = findMember(*ocr, "region")) {
    if (*region == "capsule") {
      config.ocrRegionIsCapsule = true;
    } else if (*region == "roi") {
      config.ocrRegionIsCapsule = false;
    } else {
      return fail(errorText, "turnPrompt.ocr.region_invalid");
    }
  }
  const nlohmann::json* keywords = findMember(*ocr, "keywords");
  return keywords == nullptr || readKeywords(*keywords, config, errorText);
}

void applyRegionFallbacks(const OptionalNormRect& areasTurnPrompt, const NormRect* dealerArea,
                          TurnPromptConfig& config) {
  if (!isValidNormRect(config.roi) && areasTurnPrompt.set && isValidNormRect(areasTurnPrompt.rect)) {
    config.roi = areasTurnPrompt.rect;
  }
  if (dealerArea != nullptr && isValidNormRect(*dealerArea)) config.fallbackRoi = *dealerArea;
}

}  // namespace

bool TurnPromptConfig::isValid() const {
  return confirmFrames > 0 && gapFrames >= 0 && cooldownFrames >= 0 && iouThreshold > 0.0 &&
         iouThreshold <= 1.0 && deltaE > 0.0 && inUnitRange(satMin) && inUnitRange(valMin) &&
         inUnitRange(bgBandFrac) && inUnitRange(minFill) && inUnitRange(minThick) && inUnitRange(splitGapFrac) &&
         inUnitRange(edgeExtentMin) && inUnitRange(edgeExtentMax) && inUnitRange(edgeSolidityMin) &&
         edgeExtentMin <= edgeExtentMax && !std::isnan(minAspect) && !std::isnan(maxAspect) &&
         minAspect > 0.0 && minAspect < maxAspect && minW > 0.0 && minH > 0.0 && minW < maxW && minH < maxH &&
         maxW <= 1.0 && maxH <= 1.0 && roiMarginPx >= 0 && roiTightEdgePx >= 0 && maxCandidates >= 1 &&
         maxCandidates <= 16 && splitGapPx > 0 && splitEdgeZMAD > 0.0 && edgeLo >= 0 && edgeLo < edgeHi &&
         edgeHi <= 255 && edgeClosePx >= 0 && edgeClosePx <= 15 && edgeMinArea > 0;
}

bool TurnPromptConfig::isUsable() const {
  return isValid() && (isValidNormRect(roi) || isValidNormRect(fallbackRoi));
}

bool parseTurnPromptConfig(const nlohmann::json& turnPrompt, const OptionalNormRect& areasTurnPrompt,
                           const NormRect* dealerArea, TurnPromptConfig& config, std::string& errorText) {
  config = TurnPromptConfig{};
  // Any value other than a boolean switches the detector off without complaint.
  if (readBoolStatus(turnPrompt, "enabled", config.enabled) == MemberStatus::kWrongType) {
    config.enabled = false;
    return true;
  }
  if (!config.enabled) return true;
  if (!readCounters(turnPrompt, config, errorText) || !readRoi(turnPrompt, config, errorText) ||
      !readCapsuleProbe(turnPrompt, config, errorText) || !readTextCheck(turnPrompt, config, errorText)) {
    return false;
  }
  applyRegionFallbacks(areasTurnPrompt, dealerArea, config);
  return config.isValid() || fail(errorText, kConfigInvalid);
}

}  // namespace tallyrig::config
