// What runApplication builds the program from: the engine, the machine's thread count,
// the frame source, the user-interface host, the login token's store and the start-up
// error box. The program
// passes the desktop parts; tests pass doubles that log what happens to them.
#pragma once

#include <memory>
#include <string>

#include "app_frame_source.h"
#include "app_ui_host.h"
#include "engine_api.h"
#include "platform/session_secret_store.h"

class IApplicationParts {
 public:
  virtual ~IApplicationParts() = default;

  virtual const EngineApi& engineApi() = 0;
  // Logical processors as the system reports them (0 when unknown).
  virtual unsigned hardwareConcurrency() = 0;
  virtual std::unique_ptr<IAppFrameSource> createFrameSource() = 0;
  virtual std::unique_ptr<IAppUiHost> createUiHost() = 0;
  virtual std::unique_ptr<ISessionSecretStore> openSessionStore() = 0;
  // Shows a start-up failure to the user (UTF-8 text) and returns once it is dismissed.
  virtual void showStartupError(const std::string& text) = 0;
};
