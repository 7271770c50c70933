// Wires the login token's page calls "saveSession", "loadSession" and "clearSession" to the
// session store, on both pages: the main page signs in and out, the overlay reads the
// token to ask for advice.
#pragma once

#include "platform/session_secret_store.h"
#include "ui/ui_backend.h"

// The store must outlive the host's windows.
void registerSessionPageCalls(IUiBackend& ui, ISessionSecretStore& store);
