// The program's own parts for runApplication: the X11 frame source, the WebKitGTK
// user-interface host, the linked engine, the keyring's session store and a GTK message box.
#include <thread>

#include "desktop_frame_source.h"
#include "desktop_ui_host.h"
#include "platform/process_message_box.h"
#include "product_identity.h"
#include "run_application.h"

namespace {

class DesktopApplicationParts final : public IApplicationParts {
 public:
  const EngineApi& engineApi() override { return linkedEngineApi(); }
  unsigned hardwareConcurrency() override { return std::thread::hardware_concurrency(); }
  std::unique_ptr<IAppFrameSource> createFrameSource() override { return makeDesktopFrameSource(); }
  std::unique_ptr<IAppUiHost> createUiHost() override { return makeDesktopUiHost(); }
  std::unique_ptr<ISessionSecretStore> openSessionStore() override { return openSessionSecretStore(); }
  void showStartupError(const std::string& text) override { showErrorMessageBox(kProductTitle, text); }
};

}  // namespace

int runApplication(const std::vector<std::string>& args) {
  DesktopApplicationParts parts;
  return runApplication(args, parts);
}
