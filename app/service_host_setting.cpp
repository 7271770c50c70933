#include "service_host_setting.h"

#include <regex>

ServiceHostSetting parseServiceHost(const char* value) {
  if (value == nullptr || *value == '\0') return {};
  std::string text(value);
  // A path, query or credentials would change where every request goes behind the
  // pages' backs: only an origin is taken.
  static const std::regex origin(R"(^(https?)://([A-Za-z0-9.-]+|\[[0-9A-Fa-f:.]+\])(:[0-9]{1,5})?/?$)",
                                 std::regex::icase);
  std::smatch match;
  if (!std::regex_match(text, match, origin)) {
    return {false, "", std::string(kServiceHostVariable) + " 必须是 http:// 或 https:// 开头的服务地址（如 http://127.0.0.1:38080），而不是: " + text};
  }
  if (match[3].matched && std::stoi(match[3].str().substr(1)) > 65535) {
    return {false, "", std::string(kServiceHostVariable) + " 的端口超出 1-65535: " + text};
  }
  if (text.back() == '/') text.pop_back();
  return {true, text, ""};
}
