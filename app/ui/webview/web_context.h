// The one web context both windows share. It serves the embedded files under
// "saucer://embedded/<path>" from memory; the scheme is marked secure and CORS-enabled so
// module scripts and service calls from the pages work.
#pragma once

#include <memory>

#include "ui/embedded_pages.h"

typedef struct _WebKitWebContext WebKitWebContext;

class WebContext {
 public:
  explicit WebContext(AssetMap assets);
  ~WebContext();
  WebContext(const WebContext&) = delete;
  WebContext& operator=(const WebContext&) = delete;

  WebKitWebContext* handle() const { return context_; }
  // The file served for a saucer URL; null for any other URL or an unknown path.
  const EmbeddedFile* find(const char* uri) const;

 private:
  AssetMap assets_;
  WebKitWebContext* context_ = nullptr;
};
