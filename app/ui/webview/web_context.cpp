#include "ui/webview/web_context.h"

#include <string_view>

#include <webkit2/webkit2.h>

namespace {
constexpr std::string_view kPrefix = "saucer://embedded/";

void serveRequest(WebKitURISchemeRequest* request, gpointer data) {
  const WebContext* context = static_cast<const WebContext*>(data);
  const EmbeddedFile* file = context->find(webkit_uri_scheme_request_get_uri(request));
  if (file == nullptr) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no embedded file %s",
                                webkit_uri_scheme_request_get_uri(request));
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The bytes are linked into the program and outlive every request: no copy, no free.
  GInputStream* stream = g_memory_input_stream_new_from_data(file->content.data(),
                                                             static_cast<gssize>(file->content.size()), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(file->content.size()));
  webkit_uri_scheme_response_set_content_type(response, file->mimeType.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}
}  // namespace

WebContext::WebContext(AssetMap assets) : assets_(std::move(assets)) {
  context_ = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context_, "saucer", serveRequest, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, "saucer");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "saucer");
}

WebContext::~WebContext() { g_object_unref(context_); }

const EmbeddedFile* WebContext::find(const char* uri) const {
  if (uri == nullptr) return nullptr;
  std::string_view text(uri);
  if (!text.starts_with(kPrefix)) return nullptr;
  text.remove_prefix(kPrefix.size());
  text = text.substr(0, text.find_first_of("?#"));
  const auto it = assets_.find(std::string(text));
  return it == assets_.end() ? nullptr : &it->second;
}
