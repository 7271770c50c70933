/*
 * Assembles the object the script reads each frame from the per-game context and the frame's
 * record. buildScriptInput decides once whether jokers are wild in this game, passes that down to
 * each detection and appends the other keys in a set sequence, with small helpers building the
 * nested objects. Nothing is remembered here: what carries over between frames arrives in the
 * context or as the checkpoint in the frame record. A checkpoint, observation or clock reading
 * that the frame lacks is left out as a key.
 */
#include "tracking/script_input.h"

#include <string>
#include <string_view>
#include <utility>

#include "config/card_suit_settings.h"
#include "recognition/detector/card_labels.h"
#include "recognition/postprocess/card_records.h"
#include "tracking/area_names.h"
#include "tracking/blank_text.h"

namespace tallyrig::tracking {

using lua::LuaValue;

namespace {

using Entries = std::vector<LuaValue::Entry>;

LuaValue text(std::string_view value) { return LuaValue::fromString(std::string(value)); }

LuaValue number(double value) { return LuaValue::fromNumber(value); }

LuaValue integer(int64_t value) { return LuaValue::fromInteger(value); }

LuaValue boolean(bool value) { return LuaValue::fromBool(value); }

// An absent value, or one that fails the non-blank test, adds no entry; any other text goes in
// untrimmed.
void addIfNonBlank(Entries& entries, std::string_view key, const std::optional<std::string>& value) {
  if (value && hasNonBlank(*value)) entries.emplace_back(key, text(*value));
}

LuaValue detectionsToLuaValue(const std::vector<postprocess::CardDetection>& detections, bool wildJokers) {
  std::vector<LuaValue> points;
  points.reserve(detections.size());
  for (const auto& detection : detections) points.push_back(detectionToLuaValue(detection, wildJokers));
  return LuaValue::fromArray(std::move(points));
}

// The pipeline's map comes first; a name it lacks, or any name while no map is set, goes through
// camelToSnake. areasToLuaValue does not merge entries, so the resulting names must stay distinct
// for each rectangle to keep its own key.
std::string scriptAreaName(const ScriptInputContext& context, const std::string& name) {
  if (const AreaNameMap* map = context.areaNameMap()) {
    if (auto it = map->find(name); it != map->end()) return it->second;
  }
  return camelToSnake(name);
}

// Entries follow the byte order of the configured names, not of the names the script sees.
LuaValue areasToLuaValue(const ScriptInputContext& context, const std::map<std::string, config::NormRect>& areas) {
  Entries entries;
  entries.reserve(areas.size());
  for (const auto& [name, rect] : areas) entries.emplace_back(scriptAreaName(context, name), rectToLuaValue(rect));
  return LuaValue::fromEntries(std::move(entries));
}

LuaValue imageSizeToLuaValue(int32_t width, int32_t height) {
  Entries entries;
  entries.emplace_back("width", integer(width));
  entries.emplace_back("height", integer(height));
  return LuaValue::fromEntries(std::move(entries));
}

LuaValue runtimeConfigToLuaValue(const ConfirmationSettings& settings) {
  Entries confirmation;
  confirmation.emplace_back("min_confirm_votes", integer(settings.minConfirmVotes));
  confirmation.emplace_back("reason", text(settings.reason));
  // The six measured keys come together or not at all, so the zeros of unset fields are not passed
  // off as measurements.
  if (settings.hasWindowStats) {
    confirmation.emplace_back("window_start", integer(settings.windowStart));
    confirmation.emplace_back("avg320_ms", number(settings.avg320Ms));
    confirmation.emplace_back("avg640_ms", number(settings.avg640Ms));
    confirmation.emplace_back("sum_avg_ms", number(settings.sumAvgMs));
    confirmation.emplace_back("count320", integer(settings.count320));
    confirmation.emplace_back("count640", integer(settings.count640));
  }
  Entries config;
  config.emplace_back("confirmation", LuaValue::fromEntries(std::move(confirmation)));
  return LuaValue::fromEntries(std::move(config));
}

// Both flags are constant and do not depend on the current game; whether a particular card is wild
// is told per card by detectionToLuaValue.
LuaValue runtimeCapabilities() {
  Entries entries;
  entries.emplace_back("card_suit", boolean(true));
  entries.emplace_back("wild_joker", boolean(true));
  return LuaValue::fromEntries(std::move(entries));
}

// Any one of the three fields is enough, and addObservation then writes all four keys, so the
// script can meet an empty type list beside a filled source.
bool hasObservation(const ScriptFrameInput& frame) {
  return !frame.observedAreaTypes.empty() || frame.observedAllAreas || !frame.observationSource.empty();
}

// The types go out twice: as a list in the order given, and as an object keyed by type for direct
// lookup. Types "a" and "b" give the list ["a", "b"] and the object {a = true, b = true}.
void addObservation(Entries& entries, const ScriptFrameInput& frame) {
  std::vector<LuaValue> types;
  Entries observed;
  types.reserve(frame.observedAreaTypes.size());
  observed.reserve(frame.observedAreaTypes.size());
  for (const auto& type : frame.observedAreaTypes) {
    types.push_back(text(type));
    observed.emplace_back(type, boolean(true));
  }
  entries.emplace_back("observed_areas_all", boolean(frame.observedAllAreas));
  entries.emplace_back("observed_area_types", LuaValue::fromArray(std::move(types)));
  entries.emplace_back("observed_areas", LuaValue::fromEntries(std::move(observed)));
  entries.emplace_back("observation_source", text(frame.observationSource));
}

}  // namespace

LuaValue rectToLuaValue(const config::NormRect& rect) {
  Entries entries;
  entries.reserve(4);
  entries.emplace_back("x", number(rect.x));
  entries.emplace_back("y", number(rect.y));
  entries.emplace_back("w", number(rect.w));
  entries.emplace_back("h", number(rect.h));
  return LuaValue::fromEntries(std::move(entries));
}

LuaValue rectListToLuaValue(const std::vector<config::NormRect>& rects) {
  std::vector<LuaValue> elements;
  elements.reserve(rects.size());
  for (const auto& rect : rects) elements.push_back(rectToLuaValue(rect));
  return LuaValue::fromArray(std::move(elements));
}

LuaValue detectionToLuaValue(const postprocess::CardDetection& detection, bool wildJokerGame) {
  const std::string& label = detection.label;
  // A joker is recognised by its label even when the detection carries no wild mark. In a
  // wild-joker game "X" goes out with colored_card "D", label "大王" and original_label "X"; in
  // other games colored_card stays "X" and the label is its ordinary display text.
  const bool sentAsBigJoker = wildJokerGame && (detection.wild_joker || label == "D" || label == "X");
  const std::string working = sentAsBigJoker ? std::string("D") : label;
  const char* display = detector::cardDisplayText(label.c_str());

  Entries entries;
  // Six entries are always written and up to five more depend on the detection, which makes 11.
  entries.reserve(11);
  entries.emplace_back("base_card", text(postprocess::baseCardOf(working.c_str())));
  entries.emplace_back("colored_card", text(working));
  entries.emplace_back("label", text(sentAsBigJoker ? std::string_view("大王") : std::string_view(display)));
  entries.emplace_back("original_label", text(label));
  entries.emplace_back("confidence", number(detection.confidence));
  entries.emplace_back("bounds", rectToLuaValue({detection.x, detection.y, detection.w, detection.h}));
  addIfNonBlank(entries, "track_id", detection.track_id);
  addIfNonBlank(entries, "source_region_id", detection.source_region_id);
  addIfNonBlank(entries, "source_area_type", detection.source_area_type);
  // The suit describes the card as detected, so it is withheld once the card goes out as the big
  // joker.
  if (!sentAsBigJoker) addIfNonBlank(entries, "suit", detection.suit);
  // Follows the detection's own mark alone: an unmarked "D" or "X" is sent as the big joker
  // without this key. Outside wild-joker games the mark is ignored.
  if (wildJokerGame && detection.wild_joker) entries.emplace_back("wild_joker", boolean(true));
  return LuaValue::fromEntries(std::move(entries));
}

// The record is taken by value so that its checkpoint can be moved into the result. A caller that
// moves its record in avoids a deep copy; one that passes a named record keeps its own checkpoint
// intact.
LuaValue buildScriptInput(const ScriptInputContext& context, ScriptFrameInput frame) {
  const BusinessGameSetup& setup = context.setup();
  const bool wildJokers = config::isWildJokerGame(setup.game_name, setup.game_mode);

  Entries entries;
  // At most 29 entries follow: 23 fixed ones, the checkpoint, four for the observation and the
  // clock reading. A new key should keep the total within the reserve to avoid a reallocation.
  entries.reserve(30);
  entries.emplace_back("recognized_pts", detectionsToLuaValue(frame.detections, wildJokers));
  entries.emplace_back("areas", areasToLuaValue(context, frame.areas));
  entries.emplace_back("ocr_areas_gong", rectListToLuaValue(frame.ocrAreasGong));
  entries.emplace_back("ocr_areas_liang_pai", rectListToLuaValue(frame.ocrAreasLiangPai));
  // Without a kept checkpoint the key is missing, which a Lua script reads as nil and can tell
  // apart from an empty checkpoint.
  if (frame.state) entries.emplace_back("state", std::move(*frame.state));
  entries.emplace_back("game_name", text(setup.game_name));
  entries.emplace_back("game_mode", text(setup.game_mode));
  entries.emplace_back("player_count", integer(setup.player_count));
  entries.emplace_back("deck_count", integer(setup.deck_count));
  entries.emplace_back("play_mode", text(setup.play_mode));
  entries.emplace_back("sub_mode", text(setup.sub_mode));
  entries.emplace_back("custom_mode_name", text(setup.custom_mode_name));
  entries.emplace_back("show_played_card_record", boolean(setup.show_played_card_record));
  entries.emplace_back("quick_black_screen_bypass", boolean(setup.quick_black_screen_bypass));
  entries.emplace_back("card_config", text(setup.card_config));
  entries.emplace_back("image_size", imageSizeToLuaValue(frame.imageWidth, frame.imageHeight));
  entries.emplace_back("image_width", integer(frame.imageWidth));
  entries.emplace_back("image_height", integer(frame.imageHeight));
  entries.emplace_back("runtime_config", runtimeConfigToLuaValue(context.confirmation()));
  entries.emplace_back("runtime_capabilities", runtimeCapabilities());
  entries.emplace_back("frame_counter", integer(frame.frameCounter));
  // The frame's answer wins even when it is false: false in the frame and true in the setup sends
  // false. The setup's flag counts only when the frame holds no value.
  entries.emplace_back("ocr_available", boolean(frame.ocrAvailable.value_or(setup.ocr_available)));
  entries.emplace_back("game_config_source", text(setup.game_config_source));
  // The key is always present with an empty object, so a lookup inside it gives nil instead of an
  // error for indexing nil.
  entries.emplace_back("area_config_versions", LuaValue::fromEntries({}));
  if (hasObservation(frame)) addObservation(entries, frame);
  if (frame.monotonicNowMs) entries.emplace_back("monotonic_now_ms", integer(*frame.monotonicNowMs));
  return LuaValue::fromEntries(std::move(entries));
}

}  // namespace tallyrig::tracking
