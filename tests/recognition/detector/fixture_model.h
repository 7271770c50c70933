// The output the fixture detector models (tools/make_test_models.py) give: for each cell
// of strides 8, 16 and 32 (levels in that order, cells row-major) the box of the cell
// (centre, 4 x stride wide and high, in input pixels) and fixed class scores of the
// cell's mean colour: class 0 rises with red, 13 with green, 26 with blue.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "recognition/detector/embedded_model_routes.h"

namespace tallyrig::test {

struct FixtureCell {
  int32_t stride = 0;
  int32_t column = 0;
  int32_t row = 0;
};

inline std::vector<FixtureCell> fixtureCells(int32_t width, int32_t height) {
  std::vector<FixtureCell> cells;
  for (int32_t stride : {8, 16, 32}) {
    for (int32_t row = 0; row < height / stride; ++row) {
      for (int32_t column = 0; column < width / stride; ++column) cells.push_back({stride, column, row});
    }
  }
  return cells;
}

inline float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

// The 32 output rows of one cell whose mean colour is (r, g, b) in 0..1.
inline std::vector<float> fixtureValues(const FixtureCell& cell, float r, float g, float b) {
  std::vector<float> values(32, sigmoid(-8.0f));
  values[0] = (static_cast<float>(cell.column) + 0.5f) * static_cast<float>(cell.stride);
  values[1] = (static_cast<float>(cell.row) + 0.5f) * static_cast<float>(cell.stride);
  values[2] = values[3] = 4.0f * static_cast<float>(cell.stride);
  values[4 + 0] = sigmoid(20 * r - 10 * g - 10 * b - 10);
  values[4 + 13] = sigmoid(20 * g - 10 * r - 10 * b - 10);
  values[4 + 26] = sigmoid(20 * b - 10 * r - 10 * g - 10);
  return values;
}

// A route over the fixture model file of `kind` in tests/data/models (the program embeds
// the trained models, whose output is not known in advance).
inline detector::ModelRoute fixtureModelRoute(detector::ModelRouteKind kind, int32_t width, int32_t height) {
  detector::ModelRoute route = detector::makeEmbeddedModelRoute(kind, width, height);
  route.modelBytes = nullptr;
  route.modelSize = 0;
  const char* file = kind == detector::ModelRouteKind::Packed640      ? "packed-640.onnx"
                     : kind == detector::ModelRouteKind::FullFallback ? "full-fallback.onnx"
                                                                       : "packed-320.onnx";
  route.modelPath = std::string(TALLYRIG_TEST_DATA_DIR) + "/models/" + file;
  return route;
}

// The three production routes over the fixture models, as defaultModelRoutes() lists them.
inline std::vector<detector::ModelRoute> fixtureModelRoutes() {
  std::vector<detector::ModelRoute> routes;
  for (const detector::ModelRoute& route : detector::defaultModelRoutes()) {
    routes.push_back(fixtureModelRoute(route.kind, route.spec.inputWidth, route.spec.inputHeight));
  }
  return routes;
}

}  // namespace tallyrig::test
