// The WebKitGTK user-interface host of the program, seen as the application wires it.
#pragma once

#include <memory>

#include "app_ui_host.h"

std::unique_ptr<IAppUiHost> makeDesktopUiHost();
