#include "config/preprocess_settings_reader.h"

#include "common/log.h"
#include "config/member_readers.h"

namespace tallyrig::config {
namespace {

constexpr int32_t kLargestNativeGate = 64;
constexpr int32_t kNativeComponentGate = 35;

}  // namespace

int32_t gateRegionSamplePoints(int32_t value) {
  if (value > kLargestNativeGate) {
    TR_LOG_WARNING("tallyrig::config::parseEngineConfig",
                   "preprocess.minRegionSamplePoints={} looks like the Lua effective threshold; using native "
                   "component gate 35",
                   value);
    return kNativeComponentGate;
  }
  return value < 1 ? 1 : value;
}

void parsePreprocessSettings(const nlohmann::json& root, PreprocessSettings& settings) {
  const nlohmann::json* section = findObjectMember(root, "preprocess");
  if (section == nullptr) return;
  readIntMember(*section, "sampleLongSidePoints", settings.sampleLongSidePoints);
  readDoubleMember(*section, "holdSeconds", settings.holdSeconds);
  readDoubleMember(*section, "suppressionPropagationSeconds", settings.suppressionPropagationSeconds);
  readDoubleMember(*section, "cooldownSeconds", settings.cooldownSeconds);
  readIntMember(*section, "minRegionAreaPx", settings.minRegionAreaPx);
  readIntMember(*section, "minRegionSamplePoints", settings.minRegionSamplePoints);
  settings.minRegionSamplePoints = gateRegionSamplePoints(settings.minRegionSamplePoints);
  readDoubleMember(*section, "stableMinSupportRatio", settings.stableMinSupportRatio);
  readIntMember(*section, "regionConfirmFrames", settings.regionConfirmFrames);
  readIntMember(*section, "horizontalMergeGapSamplePoints", settings.horizontalMergeGapSamplePoints);
  readIntMember(*section, "maxTracks", settings.maxTracks);
  readIntMember(*section, "missingGraceFrames", settings.missingGraceFrames);
  readIntMember(*section, "trackTtlFrames", settings.trackTtlFrames);
}

}  // namespace tallyrig::config
