// One web view inside a window: named functions the page calls with one text argument
// (the reply text resolves the page's promise), scripts pushed into the page, and the
// restrictions every view of the program runs under.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
class WebContext;

class WebView {
 public:
  using Function = std::function<std::string(const std::string& payload)>;

  WebView(WebContext& context, GtkWidget* window);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  // Exposes (or replaces) a function; effective for pages loaded after the call.
  void expose(const std::string& name, Function function);
  // Called when the user presses the primary button on the page's drag area.
  void onDragStart(std::function<void()> handler);
  // No developer tools, no context menu, no new windows, every permission denied, and only
  // the first main-frame load: later loads of the main frame (reload, link, script) are
  // stopped. Sub-frame loads and in-page history changes are left alone.
  void restrict();
  // The service address the page is given; effective for pages loaded after the call.
  void setServiceHost(std::string host) { serviceHost_ = std::move(host); }
  void setUrl(const std::string& url);
  void evaluate(const std::string& script);

  WebKitWebView* handle() const { return view_; }
  // How many main-frame loads, new windows and context menus were refused.
  int blockedNavigations() const { return blockedNavigations_; }
  int blockedNewWindows() const { return blockedNewWindows_; }
  int blockedContextMenus() const { return blockedContextMenus_; }

 private:
  struct Callbacks;
  void installBridge();
  std::string handleMessage(const std::string& text, bool& ok);

  WebKitWebView* view_ = nullptr;
  std::string token_;
  std::string serviceHost_;
  std::vector<std::string> order_;
  std::unordered_map<std::string, Function> functions_;
  std::function<void()> dragHandler_;
  bool firstLoadPending_ = true;
  int blockedNavigations_ = 0;
  int blockedNewWindows_ = 0;
  int blockedContextMenus_ = 0;
};
