// The page calls through which both pages reach the login token: "saveSession"
// {authorization}, "loadSession" {} and "clearSession" {}. Replies carry "ok" and
// "persistent" (false while the token lives in memory only, with "note" saying why).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/session_secret_store.h"

nlohmann::json onSaveSession(ISessionSecretStore& store, const nlohmann::json& payload);
nlohmann::json onLoadSession(ISessionSecretStore& store, const nlohmann::json& payload);
nlohmann::json onClearSession(ISessionSecretStore& store, const nlohmann::json& payload);
