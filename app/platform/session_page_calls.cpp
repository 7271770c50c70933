#include "platform/session_page_calls.h"

namespace {

// The token the pages hand over: a bearer text, so nothing longer than a few
// kilobytes and no control characters belongs in it.
constexpr std::size_t kMaxTokenBytes = 4096;

bool plausibleToken(const std::string& token) {
  if (token.size() > kMaxTokenBytes) return false;
  for (unsigned char c : token) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

nlohmann::json withPersistence(ISessionSecretStore& store, nlohmann::json reply) {
  reply["persistent"] = store.persistent();
  if (!store.persistent()) reply["note"] = store.note();
  return reply;
}

}  // namespace

nlohmann::json onSaveSession(ISessionSecretStore& store, const nlohmann::json& payload) {
  if (!payload.is_object() || !payload.contains("authorization") || !payload["authorization"].is_string()) {
    return {{"ok", false}, {"error", "authorization must be a string"}};
  }
  const std::string token = payload["authorization"].get<std::string>();
  if (!plausibleToken(token)) return {{"ok", false}, {"error", "authorization is not a token"}};
  const bool kept = token.empty() ? store.clear() : store.save(token);
  if (!kept) return withPersistence(store, {{"ok", false}, {"error", "keyring refused the login"}});
  return withPersistence(store, {{"ok", true}});
}

nlohmann::json onLoadSession(ISessionSecretStore& store, const nlohmann::json&) {
  return withPersistence(store, {{"ok", true}, {"authorization", store.load()}});
}

nlohmann::json onClearSession(ISessionSecretStore& store, const nlohmann::json&) {
  if (!store.clear()) return withPersistence(store, {{"ok", false}, {"error", "keyring refused to forget the login"}});
  return withPersistence(store, {{"ok", true}});
}
