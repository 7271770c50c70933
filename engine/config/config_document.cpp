#include "config/config_document.h"

namespace tallyrig::config {

std::optional<nlohmann::json> parseConfigDocument(std::string_view text, ConfigParseFailure& failure) {
  // Checked first, so an oversized text costs no parsing.
  if (text.size() > kMaxConfigDocumentBytes) {
    failure = {kConfigParseErrorCode, "json_too_large"};
    return std::nullopt;
  }
  nlohmann::json root = nlohmann::json::parse(text.begin(), text.end(), nullptr,
                                              /*allow_exceptions=*/false, /*ignore_comments=*/true);
  // With exceptions off, bad syntax shows up only as a discarded value; a well-formed array or
  // number as root is refused with the same word.
  if (root.is_discarded() || !root.is_object()) {
    failure = {kConfigParseErrorCode, "json_parse_failed"};
    return std::nullopt;
  }
  return root;
}

}  // namespace tallyrig::config
