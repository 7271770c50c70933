#include "ui/window_functions.h"

#include <cstdint>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

namespace {

const std::string kOk = R"({"ok":true})";
const std::string kInvalidJson = R"({"ok":false,"error":"invalid json"})";

std::string failure(const char* error) {
  return std::string(R"({"ok":false,"error":)") + nlohmann::json(error).dump() + "}";
}

std::optional<nlohmann::json> parse(const std::string& text) {
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// A JSON integer (not 1160.0) that fits 32 bits; nothing otherwise.
std::optional<int64_t> integerField(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<int64_t>();
  if (it->is_number_unsigned()) {
    const uint64_t value = it->get<uint64_t>();
    return value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                               : static_cast<int64_t>(value);
  }
  return std::nullopt;
}

PageFunction sizeFunction(std::function<void(int, int)> apply) {
  return [apply = std::move(apply)](const std::string& text) {
    const std::optional<nlohmann::json> payload = parse(text);
    if (!payload) return kInvalidJson;
    if (!payload->is_object()) return failure("invalid width/height");
    const std::optional<int64_t> width = integerField(*payload, "width");
    const std::optional<int64_t> height = integerField(*payload, "height");
    if (!width || !height) return failure("invalid width/height");
    // Read as 32-bit signed values; anything out of that range counts as not above 0.
    const auto toInt32 = [](int64_t v) {
      return (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) ? 0
                                                                                                  : static_cast<int32_t>(v);
    };
    const int32_t w = toInt32(*width);
    const int32_t h = toInt32(*height);
    if (w <= 0 || h <= 0) return failure("width/height must be > 0");
    apply(w, h);
    return kOk;
  };
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::string sanitizeExternalUrl(std::string_view url) {
  while (!url.empty() && isBlank(url.front())) url.remove_prefix(1);
  while (!url.empty() && isBlank(url.back())) url.remove_suffix(1);
  if (url.empty() || url.size() > 4096) return {};
  size_t schemeLength = 0;
  if (startsWithNoCase(url, "http://")) {
    schemeLength = 7;
  } else if (startsWithNoCase(url, "https://")) {
    schemeLength = 8;
  } else {
    return {};
  }
  if (url.size() <= schemeLength) return {};
  const char first = url[schemeLength];
  if (first == '.' || first == '/' || first == '\\') return {};
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f || c == '"' || c == '\\') return {};
  }
  return std::string(url);
}

std::vector<std::pair<std::string, PageFunction>> makeWindowFunctions(WindowFunctionHost& host) {
  std::vector<std::pair<std::string, PageFunction>> functions;
  functions.emplace_back("showMainWindow", [&host](const std::string&) {
    host.showMainWindowNow();
    return kOk;
  });
  functions.emplace_back("minimizeMainWindow", [&host](const std::string&) {
    host.minimizeMainWindow();
    return kOk;
  });
  functions.emplace_back("quit", [&host](const std::string&) {
    host.quitFromPage();
    return kOk;
  });
  functions.emplace_back("showOverlay", [&host](const std::string& text) {
    // Anything but an explicit false shows the overlay.
    const std::optional<nlohmann::json> payload = parse(text);
    bool show = true;
    if (payload && payload->is_object()) {
      const auto it = payload->find("show");
      if (it != payload->end() && it->is_boolean()) show = it->get<bool>();
    }
    host.showOverlay(show);
    return kOk;
  });
  functions.emplace_back("setOverlaySize", sizeFunction([&host](int w, int h) { host.setOverlaySize(w, h); }));
  functions.emplace_back("setOverlayAlwaysOnTop", [&host](const std::string& text) {
    const std::optional<nlohmann::json> payload = parse(text);
    if (!payload) return kInvalidJson;
    if (!payload->is_object()) return failure("invalid alwaysOnTop");
    const auto it = payload->find("alwaysOnTop");
    if (it == payload->end() || !it->is_boolean()) return failure("invalid alwaysOnTop");
    host.setOverlayAlwaysOnTop(it->get<bool>());
    return kOk;
  });
  functions.emplace_back("setMainWindowSize", sizeFunction([&host](int w, int h) { host.setMainWindowSize(w, h); }));
  functions.emplace_back("openExternal", [&host](const std::string& text) {
    const std::optional<nlohmann::json> payload = parse(text);
    if (!payload) return kInvalidJson;
    if (!payload->is_object() || !payload->contains("url") || !(*payload)["url"].is_string()) {
      return failure("url must be a string");
    }
    const std::string url = sanitizeExternalUrl((*payload)["url"].get<std::string>());
    if (url.empty()) return failure("only http:// and https:// URLs are allowed");
    switch (host.openExternalUrl(url)) {
      case OpenUrlResult::Opened:
        return kOk;
      case OpenUrlResult::RefusedAsRoot:
        return failure("refusing to open a browser as root");
      case OpenUrlResult::Failed:
        break;
    }
    return failure("failed to open external browser");
  });
  return functions;
}
