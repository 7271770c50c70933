#include "config/route_defaults.h"

namespace tallyrig::config {

std::vector<RouteDefault> defaultRoutes() {
  return {
      {"packed_320", "packed-320.mnn", 320, 320},
      {"packed_640", "packed-640.mnn", 640, 640},
      {"full_fallback", "full-fallback.mnn", 1280, 640},
  };
}

}  // namespace tallyrig::config
