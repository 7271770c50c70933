#include "config/rect_reader.h"

#include <cmath>

#include "config/member_readers.h"

namespace tallyrig::config {

bool readNumberMember(const nlohmann::json& object, std::string_view key, std::string_view altKey,
                      double& target) {
  if (readDoubleStatus(object, key, target) == MemberStatus::kRead) return true;
  return !altKey.empty() && readDoubleStatus(object, altKey, target) == MemberStatus::kRead;
}

bool readNormRect(const nlohmann::json& value, NormRect& target) {
  if (!value.is_object()) return false;
  NormRect read;
  const bool complete = readNumberMember(value, "x", {}, read.x) && readNumberMember(value, "y", {}, read.y) &&
                        readNumberMember(value, "width", "w", read.w) &&
                        readNumberMember(value, "height", "h", read.h);
  // A document cannot bring a number beyond the double range here: the JSON parser
  // refuses such a number (1e400) anywhere in the text, so the whole document fails
  // as "json_parse_failed", and nlohmann/json offers no way to read it as an
  // infinity and go on. Values built in code can still hold infinities and NaN.
  if (!complete || !std::isfinite(read.x) || !std::isfinite(read.y) || !std::isfinite(read.w) ||
      !std::isfinite(read.h)) {
    return false;
  }
  target = read;
  return true;
}

bool readOptionalNormRect(const nlohmann::json& value, OptionalNormRect& target) {
  if (!readNormRect(value, target.rect)) return false;
  target.set = true;
  return true;
}

void readRectList(const nlohmann::json& array, std::vector<NormRect>& list) {
  if (!array.is_array()) return;
  for (const nlohmann::json& element : array) {
    if (list.size() >= kMaxRectListSize) return;
    NormRect rect;
    if (readNormRect(element, rect)) list.push_back(rect);
  }
}

}  // namespace tallyrig::config
