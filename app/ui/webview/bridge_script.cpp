#include "ui/webview/bridge_script.h"

#include <random>

#include <glib.h>
#include <nlohmann/json.hpp>

std::string buildBridgeScript(const BridgeScriptOptions& options) {
  const std::string names = nlohmann::json(options.names).dump();
  const std::string token = nlohmann::json(options.token).dump();
  nlohmann::json settings = nlohmann::json::object();
  if (!options.serviceHost.empty()) settings["serviceHost"] = options.serviceHost;
  const std::string settingsText = settings.dump(-1, ' ', true);
  std::string script = R"JS((() => {
  const token = )JS" + token + R"JS(;
  const handler = window.webkit.messageHandlers.saucer;
  const send = (message) => handler.postMessage(JSON.stringify(Object.assign({ token }, message)));
  const exposed = {};
  for (const name of )JS" + names + R"JS() {
    exposed[name] = (text) => send({ name, payload: text === undefined ? "" : String(text) });
  }
  window.saucer = { exposed: Object.freeze(exposed), settings: Object.freeze()JS" + settingsText + R"JS() };
  window.addEventListener("mousedown", (event) => {
    const target = event.target instanceof Element ? event.target : null;
    if (event.button !== 0 || !target || !target.closest("[data-webview-drag]")) return;
    if (target.closest("[data-webview-ignore]")) return;
    send({ drag: true });
  });
})();
)JS";
  return script;
}

std::string makeBridgeToken() {
  // GLib's generator is seeded from the system's random source.
  std::string token;
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) token.push_back(kHex[g_random_int_range(0, 16)]);
  return token;
}
