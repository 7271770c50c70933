/*
 * Builds ready-to-load routes from model bytes held in the program, looking each kind up by its
 * resource path. The identifiers come from the same built-in functions that the detector's
 * validation compares against.
 */
#include "recognition/detector/embedded_model_routes.h"

#include <string_view>

#include "common/embedded_resources.h"
#include "recognition/detector/model_identifier.h"

namespace tallyrig::detector {

std::optional<ModelRouteKind> productionRouteKindOf(std::string_view routeName) {
  for (ModelRouteKind kind : {ModelRouteKind::Packed320, ModelRouteKind::Packed640, ModelRouteKind::FullFallback}) {
    if (routeName == modelRouteName(kind)) return kind;
  }
  return std::nullopt;
}

const char* embeddedModelPathOf(ModelRouteKind kind) {
  switch (kind) {
    case ModelRouteKind::Packed320: return "src/model/packed-320.onnx";
    case ModelRouteKind::Packed640: return "src/model/packed-640.onnx";
    case ModelRouteKind::FullFallback: return "src/model/full-fallback.onnx";
    default: return nullptr;
  }
}

ModelRoute makeEmbeddedModelRoute(ModelRouteKind kind, int32_t inputWidth, int32_t inputHeight) {
  ModelRoute route;
  route.kind = kind;
  route.spec = {inputWidth, inputHeight, builtinLabelSetId(), builtinClassOrderDigest()};
  if (const char* path = embeddedModelPathOf(kind)) {
    const std::string_view bytes = embeddedResource(path);
    // With no bytes both fields stay unset and hasBytes in the detector fails, which sends it to
    // the empty modelPath.
    if (!bytes.empty()) {
      // Borrowed, not copied: the route does not own this memory.
      route.modelBytes = bytes.data();
      route.modelSize = bytes.size();
    }
  }
  return route;
}

// All three kinds are needed together, and these sizes must match the detector's size rules, or
// loadRoutes refuses the list.
std::vector<ModelRoute> defaultModelRoutes() {
  return {makeEmbeddedModelRoute(ModelRouteKind::Packed320, 320, 320),
          makeEmbeddedModelRoute(ModelRouteKind::Packed640, 640, 640),
          makeEmbeddedModelRoute(ModelRouteKind::FullFallback, 1280, 640)};
}

}  // namespace tallyrig::detector
