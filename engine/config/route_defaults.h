// The three detector routes every successfully parsed configuration carries,
// whatever the document says: packed 320 x 320, packed 640 x 640, full frame 1280 x 640.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tallyrig::config {

struct RouteDefault {
  std::string name;       // "packed_320", "packed_640", "full_fallback"
  // Descriptive only, never used to locate a model: the models are embedded ONNX
  // data run by OpenCV dnn, whatever file name the route carries.
  std::string modelFile;
  int32_t inputWidth = 0;
  int32_t inputHeight = 0;
};

std::vector<RouteDefault> defaultRoutes();

}  // namespace tallyrig::config
