// The named screen areas of a game: rectangles keyed by the document's snake_case
// names, kept in byte order of those keys and listed under camelCase names.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/norm_rect.h"

namespace tallyrig::config {

constexpr size_t kMaxAreaCount = 32;

struct AreaConfig {
  std::string name;  // camelCase, e.g. "oppositeShowCard"
  NormRect rect;     // as read; no range rule applied
};

// Document key -> rectangle; std::string compares bytes as unsigned, so the map
// iterates in ascending byte order with a prefix before its extensions.
using AreaMap = std::map<std::string, NormRect>;

// "opposite_show_card" -> "oppositeShowCard": underscores dropped, a lower-case ASCII
// letter right after one upper-cased, every other byte copied.
std::string toCamelCaseAreaName(std::string_view key);

// The members of the inner "areas" object that read as rectangles, in key order,
// until the map holds kMaxAreaCount; anything but an object adds nothing.
void readNamedAreas(const nlohmann::json& namedAreas, AreaMap& map);

// Adds rect under name when it is set, the name is new and the map has room.
void addAreaIfAbsent(AreaMap& map, const std::string& name, const OptionalNormRect& rect);

// Replaces list by the map's entries in map order, names in camelCase.
void buildAreaList(std::vector<AreaConfig>& list, const AreaMap& map);

// The first entry named exactly `name`, or null.
const NormRect* findArea(const std::vector<AreaConfig>& list, std::string_view name);

}  // namespace tallyrig::config
