#include "ui/webview/web_view.h"

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "ui/webview/bridge_script.h"
#include "ui/webview/web_context.h"

struct WebView::Callbacks {
  static gboolean onMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer data) {
    WebView* self = static_cast<WebView*>(data);
    char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    bool ok = false;
    const std::string answer = self->handleMessage(text != nullptr ? text : "", ok);
    g_free(text);
    if (ok) {
      JSCValue* result = jsc_value_new_string(jsc_value_get_context(value), answer.c_str());
      webkit_script_message_reply_return_value(reply, result);
      g_object_unref(result);
    } else {
      webkit_script_message_reply_return_error_message(reply, answer.c_str());
    }
    return TRUE;
  }

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
    ++static_cast<WebView*>(data)->blockedNewWindows_;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // The policy decision does not say which frame a navigation targets, but only the main
  // frame's loads reach here: the first is the page itself, every later one is stopped
  // before it commits, so the page that is shown never changes.
  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    WebView* self = static_cast<WebView*>(data);
    if (event != WEBKIT_LOAD_STARTED) return;
    if (self->firstLoadPending_) {
      self->firstLoadPending_ = false;
      return;
    }
    ++self->blockedNavigations_;
    webkit_web_view_stop_loading(view);
  }

  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer data) {
    ++static_cast<WebView*>(data)->blockedNewWindows_;
    return nullptr;
  }

  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                gpointer data) {
    ++static_cast<WebView*>(data)->blockedContextMenus_;
    return TRUE;
  }

  static gboolean onPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
};

WebView::WebView(WebContext& context, GtkWidget* window) : token_(makeBridgeToken()) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.handle(),
                                       "user-content-manager", manager, nullptr));
  g_object_unref(manager);  // the view keeps it
  g_object_ref_sink(view_);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "saucer", nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::saucer", G_CALLBACK(Callbacks::onMessage), this);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
}

WebView::~WebView() {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_);
  g_signal_handlers_disconnect_by_data(manager, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_unref(view_);
}

void WebView::expose(const std::string& name, Function function) {
  if (!functions_.contains(name)) order_.push_back(name);
  functions_[name] = std::move(function);
}

void WebView::onDragStart(std::function<void()> handler) { dragHandler_ = std::move(handler); }

void WebView::restrict() {
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(Callbacks::onDecidePolicy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(Callbacks::onLoadChanged), this);
  g_signal_connect(view_, "create", G_CALLBACK(Callbacks::onCreate), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(Callbacks::onContextMenu), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(Callbacks::onPermission), this);
}

void WebView::setUrl(const std::string& url) {
  installBridge();
  webkit_web_view_load_uri(view_, url.c_str());
}

void WebView::evaluate(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void WebView::installBridge() {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_);
  webkit_user_content_manager_remove_all_scripts(manager);
  const std::string source = buildBridgeScript({order_, token_, serviceHost_});
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

std::string WebView::handleMessage(const std::string& text, bool& ok) {
  const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object() || message.value("token", std::string()) != token_) return "unknown caller";
  if (message.value("drag", false)) {
    if (dragHandler_) dragHandler_();
    ok = true;
    return "{}";
  }
  const std::string name = message.value("name", std::string());
  const auto function = functions_.find(name);
  if (function == functions_.end()) return "no function named " + name;
  const auto payload = message.find("payload");
  ok = true;
  return function->second(payload != message.end() && payload->is_string() ? payload->get<std::string>() : "");
}
