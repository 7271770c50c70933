#include "session_calls.h"

#include "platform/session_page_calls.h"

void registerSessionPageCalls(IUiBackend& ui, ISessionSecretStore& store) {
  ui.registerSharedHandler("saveSession", [&store](const nlohmann::json& payload) { return onSaveSession(store, payload); });
  ui.registerSharedHandler("loadSession", [&store](const nlohmann::json& payload) { return onLoadSession(store, payload); });
  ui.registerSharedHandler("clearSession",
                           [&store](const nlohmann::json& payload) { return onClearSession(store, payload); });
}
