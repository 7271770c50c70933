// The script put into every page at document start (top frame only): it defines
// window.saucer.exposed[name](text) for each exposed name, each returning a promise of
// the native reply text. Every message carries a per-view token that only this script
// knows, so a frame inside the page cannot reach the native functions. A primary-button
// press inside an element marked `data-webview-drag` (and outside any marked
// `data-webview-ignore`) asks the native side to move the window. The program's settings
// for the page come as window.saucer.settings (frozen; "serviceHost" when one was given).
#pragma once

#include <string>
#include <vector>

struct BridgeScriptOptions {
  std::vector<std::string> names;  // the exposed functions, in exposure order
  std::string token;               // the per-view secret
  std::string serviceHost;         // the service the page talks to; empty: the page's default
};

std::string buildBridgeScript(const BridgeScriptOptions& options);

// A fresh random token (128 bits as hex).
std::string makeBridgeToken();
