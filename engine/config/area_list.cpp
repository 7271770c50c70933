/*
 * Collects named rectangles in a map ordered by document key, then flattens it into a list with
 * camelCase names for lookup. Entries already in the map win over later ones of the same key.
 */
#include "config/area_list.h"

#include "config/rect_reader.h"

namespace tallyrig::config {

std::string toCamelCaseAreaName(std::string_view key) {
  std::string name;
  name.reserve(key.size());
  bool afterUnderscore = false;
  for (const char c : key) {
    if (c == '_') {
      afterUnderscore = true;
      continue;
    }
    // The flag lasts for one character: "a_1b" gives "a1b", and a leading underscore makes "_ab"
    // into "Ab".
    name.push_back(afterUnderscore && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    afterUnderscore = false;
  }
  return name;
}

void readNamedAreas(const nlohmann::json& namedAreas, AreaMap& map) {
  if (!namedAreas.is_object()) return;
  for (const auto& [key, value] : namedAreas.items()) {
    if (map.size() >= kMaxAreaCount) return;
    NormRect rect;
    // A value that does not read as a rectangle is skipped and takes up no room in the map.
    if (readNormRect(value, rect)) map.emplace(key, rect);
  }
}

void addAreaIfAbsent(AreaMap& map, const std::string& name, const OptionalNormRect& rect) {
  if (!rect.set || map.size() >= kMaxAreaCount || map.count(name) != 0) return;
  map.emplace(name, rect.rect);
}

void buildAreaList(std::vector<AreaConfig>& list, const AreaMap& map) {
  list.clear();
  list.reserve(map.size());
  // Distinct keys can meet in one name: "aB" and "a_b" both become "aB", and findArea then returns
  // the former, since 'B' sorts before '_'.
  for (const auto& [key, rect] : map) list.push_back({toCamelCaseAreaName(key), rect});
}

const NormRect* findArea(const std::vector<AreaConfig>& list, std::string_view name) {
  for (const AreaConfig& area : list) {
    if (area.name == name) return &area.rect;
  }
  return nullptr;
}

}  // namespace tallyrig::config
