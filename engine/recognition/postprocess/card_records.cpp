#include "recognition/postprocess/card_records.h"

#include <cstring>

#include "recognition/detector/card_labels.h"

namespace tallyrig::postprocess {
namespace {

void addIfSet(nlohmann::ordered_json& object, const char* key, const std::optional<std::string>& text) {
  if (text) object[key] = *text;
}

}  // namespace

std::string baseCardOf(const char* label) {
  if (label == nullptr) return {};
  if (std::strlen(label) >= 2 && (label[0] == 'R' || label[0] == 'B')) return label + 1;
  return label;
}

nlohmann::ordered_json detectionToJson(const CardDetection& card) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["base_card"] = baseCardOf(card.label.c_str());
  nlohmann::ordered_json bounds = nlohmann::ordered_json::object();
  bounds["h"] = static_cast<double>(card.h);
  bounds["w"] = static_cast<double>(card.w);
  bounds["x"] = static_cast<double>(card.x);
  bounds["y"] = static_cast<double>(card.y);
  object["bounds"] = std::move(bounds);
  object["colored_card"] = card.label;
  object["confidence"] = static_cast<double>(card.confidence);
  object["label"] = detector::cardDisplayText(card.label.c_str());
  object["original_label"] = card.label;
  addIfSet(object, "source_area_type", card.source_area_type);
  addIfSet(object, "source_region_id", card.source_region_id);
  addIfSet(object, "suit", card.suit);
  addIfSet(object, "track_id", card.track_id);
  object["wild_joker"] = card.wild_joker;
  return object;
}

nlohmann::ordered_json detectionsToJson(const std::vector<CardDetection>& cards) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const CardDetection& card : cards) array.push_back(detectionToJson(card));
  return array;
}

}  // namespace tallyrig::postprocess
