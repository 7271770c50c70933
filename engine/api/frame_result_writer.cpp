/*
 * Turns one frame's result into a single line of JSON. Helpers build a part each, and
 * serializeFrameResult joins them under the root and dumps the text. The ordered JSON type keeps
 * insertion order, so the order of the assignments is the order of the keys in the output.
 * Script-made values arrive as JSON text and are parsed back, so they nest as values instead of
 * quoted strings.
 */
#include "api/frame_result_writer.h"

#include "common/clock.h"
#include "recognition/postprocess/card_records.h"

namespace tallyrig::api {
namespace {

using Json = nlohmann::ordered_json;

// An empty route key is left out, while the other plan keys are written whatever their value.
Json planToJson(const pipeline::FrameResult& r) {
  Json plan = Json::object();
  plan["type"] = r.type;
  if (!r.routeKey.empty()) plan["routeKey"] = r.routeKey;
  plan["preprocess_fps"] = r.preprocessFps;
  plan["target_size"] = r.targetSize;
  plan["min_region_sample_points"] = r.minRegionSamplePoints;
  plan["max_roi_upscale"] = r.maxRoiUpscale;
  plan["overlay_split"] = r.overlaySplit;
  return plan;
}

Json regionToJson(const ActiveRegion& region) {
  Json object = Json::object();
  object["id"] = region.regionId;
  object["trackId"] = region.trackId;
  Json bbox = Json::object();
  bbox["x"] = region.x;
  bbox["y"] = region.y;
  bbox["width"] = region.w;
  bbox["height"] = region.h;
  object["bbox"] = std::move(bbox);
  object["supportRatio"] = region.supportRatio;
  object["stableFrameCount"] = region.stableFrameCount;
  object["recordState"] = region.recordState;
  object["samplePointCount"] = region.samplePointCount;
  object["evidencePointCount"] = region.evidencePointCount;
  if (!region.sourceProbe.empty()) object["source"] = region.sourceProbe;
  if (!region.areaType.empty()) object["areaType"] = region.areaType;
  return object;
}

Json preprocessToJson(const pipeline::PreprocessBlock& block) {
  Json object = Json::object();
  object["rawRegionCount"] = block.rawRegionCount;
  object["stableRegionCount"] = block.stableRegionCount;
  object["samplePointCount"] = block.samplePointCount;
  object["evidencePointCountTotal"] = block.evidencePointCountTotal;
  object["evidenceMaxPointCount"] = block.evidenceMaxPointCount;
  // Starts as an explicit array so that a frame without regions gives [] and not null.
  Json regions = Json::array();
  for (const auto& region : block.regions) regions.push_back(regionToJson(region));
  object["regions"] = std::move(regions);
  return object;
}

// An optional field that is unset leaves its key out, while one that is set but empty is still
// written, so a reader can tell "no value" from "empty".
Json displayToJson(const tracking::DisplayModel& display) {
  Json object = Json::object();
  Json seats = Json::object();
  for (const auto& [seat, plays] : display.played_cards) seats[seat] = plays;
  object["played_cards"] = std::move(seats);
  if (display.player_init_hands) object["player_init_hands"] = *display.player_init_hands;
  if (display.opposite_init_show_cards) object["opposite_init_show_cards"] = *display.opposite_init_show_cards;
  if (display.teammate_hand_cards) object["teammate_hand_cards"] = *display.teammate_hand_cards;
  if (display.remaining_cards_override) {
    Json counts = Json::object();
    for (const auto& [label, count] : *display.remaining_cards_override) counts[label] = count;
    object["remaining_cards_override"] = std::move(counts);
  }
  // This flag appears when true and is otherwise absent; screen_blocked below is an optional, so a
  // known false is written.
  if (display.clear_remaining_cards_override) object["clear_remaining_cards_override"] = true;
  if (display.screen_blocked) object["screen_blocked"] = *display.screen_blocked;
  object["da_da_a_cards_to_restore"] = display.da_da_a_cards_to_restore;
  object["dealer_eaten_danzi_cards"] = display.dealer_eaten_danzi_cards;
  if (display.available_card_labels_override) {
    object["available_card_labels_override"] = *display.available_card_labels_override;
  }
  if (display.clear_available_card_labels_override) object["clear_available_card_labels_override"] = true;
  return object;
}

// Script values cross as the text LuaValue::toJson wrote; a text that does not parse
// back (a string with invalid UTF-8, say) is discarded.
Json parseScriptValue(const std::string& text) {
  // The null argument means no parser callback. With exceptions off, bad text comes back as a
  // discarded value, which callers must test before using it.
  return Json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
}

// Discarded texts leave no gap: three texts with a broken second one give two elements, so
// positions need not match the input.
Json scriptValuesToJson(const std::vector<std::string>& texts) {
  Json array = Json::array();
  for (const std::string& text : texts) {
    Json value = parseScriptValue(text);
    if (!value.is_discarded()) array.push_back(std::move(value));
  }
  return array;
}

// Falls back to {} when there is no state or its text does not parse. A text that parses to
// something other than an object passes through as it is.
Json stateToJson(const pipeline::FrameResult& r) {
  if (!r.hasState) return Json::object();
  Json value = parseScriptValue(r.state);
  return value.is_discarded() ? Json::object() : value;
}

// Either an error code or a measured frame time brings the diagnostic block; detail alone does
// not, so a detail without both is dropped.
bool hasDiagnostic(const pipeline::FrameResult& r) { return !r.code.empty() || r.frameMs > 0.0; }

// The serialization time comes in as an argument because the caller is still measuring it while
// the document is built; the other values are copied from the result.
Json timingsToJson(const pipeline::FrameResult& r, double serializeMs) {
  Json t = Json::object();
  t["preprocessMs"] = r.preprocessMs;
  t["inferenceMs"] = r.inferenceMs;
  t["postprocessMs"] = r.postprocessMs;
  t["luaMs"] = r.luaMs;
  t["ocrMs"] = r.ocrMs;
  t["frameMs"] = r.frameMs;
  t["luaResolveMs"] = r.luaResolveMs;
  t["specialAreaMs"] = r.specialAreaMs;
  t["turnPromptMs"] = r.turnPromptMs;
  t["ackMs"] = r.ackMs;
  t["serializeMs"] = serializeMs;
  t["ppSampleMs"] = r.ppSampleMs;
  t["ppClassifyMs"] = r.ppClassifyMs;
  t["ppSuppressMs"] = r.ppSuppressMs;
  t["ppRingFitMs"] = r.ppRingFitMs;
  t["ppRegionsMs"] = r.ppRegionsMs;
  t["ppSplitMs"] = r.ppSplitMs;
  t["ppMergeMs"] = r.ppMergeMs;
  t["ppSnapshotMs"] = r.ppSnapshotMs;
  t["ppTrackMs"] = r.ppTrackMs;
  t["ppAssembleMs"] = r.ppAssembleMs;
  t["modelInputDiff"] = r.modelInputDiff;
  return t;
}

}  // namespace

std::string serializeFrameResult(const pipeline::FrameResult& r) {
  // Taken before any part is built, so that serializeMs includes the parsing of script values.
  const int64_t startNs = nowNs();
  Json root = Json::object();
  root["frameIndex"] = r.frameIndex;
  root["timestampMs"] = r.timestampMs;
  root["nextFrameDelayMs"] = r.nextFrameDelayMs;
  root["plan"] = planToJson(r);
  root["preprocess"] = preprocessToJson(r.preprocess);
  root["recognized"] = postprocess::detectionsToJson(r.detections);
  root["display"] = displayToJson(r.display);
  root["events"] = scriptValuesToJson(r.events);
  root["sessionLogs"] = scriptValuesToJson(r.sessionLogs);
  root["state"] = stateToJson(r);
  if (hasDiagnostic(r)) {
    Json diagnostic = Json::object();
    if (!r.code.empty()) diagnostic["code"] = r.code;
    if (!r.detail.empty()) diagnostic["detail"] = r.detail;
    // Covers building the document up to here, not the timings object or the dump.
    const double serializeMs = msSince(startNs);
    diagnostic["timings"] = timingsToJson(r, serializeMs);
    root["diagnostic"] = std::move(diagnostic);
  }
  // An indent of -1 keeps the text on one line, and non-ASCII characters stay as UTF-8. The strict
  // handler throws on invalid UTF-8 in a string; tallyrig_feed catches that and returns null with
  // a feed_exception error, although the frame has already been processed.
  return root.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::strict);
}

}  // namespace tallyrig::api
