// The detector routes over the models stored in the program (src/model/*.onnx), with the
// engine model identifier; what the engine's initialisation hands to the detector.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "recognition/detector/model_route.h"

namespace tallyrig::detector {

// The production route of a route name ("packed_320", "packed_640", "full_fallback");
// none for any other name (the engine's initialisation skips such entries).
std::optional<ModelRouteKind> productionRouteKindOf(std::string_view routeName);

// "src/model/packed-320.onnx", "src/model/packed-640.onnx", "src/model/full-fallback.onnx";
// null for legacy_full and any other kind.
const char* embeddedModelPathOf(ModelRouteKind kind);

// A route over the embedded model of `kind` (bytes borrowed from the program, empty path)
// with the built-in label-set and class-order identifiers and the given input size.
// A kind without an embedded model gets no bytes, so loading it fails with a clear text.
ModelRoute makeEmbeddedModelRoute(ModelRouteKind kind, int32_t inputWidth, int32_t inputHeight);

// packed_320 (320 x 320), packed_640 (640 x 640), full_fallback (1280 x 640), in this order.
std::vector<ModelRoute> defaultModelRoutes();

}  // namespace tallyrig::detector
