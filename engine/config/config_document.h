// The common first steps of both configuration documents: the size limit and a
// lenient, exception-free parse (comments allowed, a leading byte-order mark skipped)
// whose root must be an object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tallyrig::config {

constexpr size_t kMaxConfigDocumentBytes = 8388608;  // 8 MiB
constexpr int32_t kConfigParseErrorCode = 2;         // the engine's code for invalid JSON

struct ConfigParseFailure {
  int32_t code = kConfigParseErrorCode;
  std::string detail;  // "json_too_large" or "json_parse_failed"
};

// The root object, or the failure. Never throws for bad content.
std::optional<nlohmann::json> parseConfigDocument(std::string_view text, ConfigParseFailure& failure);

}  // namespace tallyrig::config
