/*
 * Builds the trace settings from environment variables and keeps the struct's defaults when the
 * switch is off or the y range is incomplete.
 */
#include "recognition/postprocess/postprocess_map_trace.h"

#include <cstdlib>
#include <cstring>

namespace tallyrig::postprocess {
namespace {

const char* nonEmptyVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// Text that does not parse gives 0.
float parseNumber(const char* text) {
  char* end = nullptr;
  const float value = std::strtof(text, &end);
  // A leading number is enough: "0.4abc" gives 0.4.
  return end == text ? 0.0f : value;
}

}  // namespace

MapTraceSettings readMapTraceSettings() {
  MapTraceSettings settings;
  const char* flag = std::getenv("TALLYRIG_MAP_TRACE");
  if (flag == nullptr || std::strcmp(flag, "1") != 0) return settings;
  settings.enabled = true;
  const char* yMin = nonEmptyVariable("TALLYRIG_MAP_TRACE_Y_MIN");
  const char* yMax = nonEmptyVariable("TALLYRIG_MAP_TRACE_Y_MAX");
  // One bound alone is ignored: with only the minimum set, yRangeSet stays false and the range
  // stays 0 to 1.
  if (yMin != nullptr && yMax != nullptr) {
    settings.yRangeSet = true;
    settings.yMin = parseNumber(yMin);
    settings.yMax = parseNumber(yMax);
  }
  return settings;
}

}  // namespace tallyrig::postprocess
