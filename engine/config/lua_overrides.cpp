#include "config/lua_overrides.h"

#include "config/member_readers.h"

namespace tallyrig::config {
namespace {

void readOverride(const nlohmann::json& lua, const char* key, const char* tooLargeReason,
                  std::string& text, std::string& status, std::string& reason) {
  readStringMember(lua, key, text);
  if (text.empty()) return;
  status = "accepted";
  // The text stays in the record; both script engines refuse such a text by its size,
  // before compiling it, with the same word.
  if (text.size() > kMaxLuaOverrideBytes) {
    status = "compile_failed";
    reason = tooLargeReason;
  }
}

}  // namespace

void parseLuaOverrides(const nlohmann::json& root, LuaOverrides& overrides) {
  auto it = root.find("lua");
  if (it == root.end() || !it->is_object()) return;
  readOverride(*it, "business", "lua_business_too_large", overrides.businessText,
               overrides.businessStatus, overrides.businessReason);
  readOverride(*it, "preprocess", "lua_preprocess_too_large", overrides.preprocessText,
               overrides.preprocessStatus, overrides.preprocessReason);
}

}  // namespace tallyrig::config
