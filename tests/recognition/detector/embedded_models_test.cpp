/*
 * Checks the models at session level, without CardDetector. One test loads the embedded ONNX files
 * from memory; the other loads each fixture model from its path and compares the raw output with
 * values computed by the fixture helpers. The second test follows the order a session needs: load,
 * prepare the input with a letterbox, then run.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/embedded_resources.h"
#include "recognition/detector/embedded_model_routes.h"
#include "recognition/detector/fixture_model.h"
#include "recognition/detector/letterbox.h"
#include "recognition/detector/mnn_session.h"
#include "support/synthetic_frame.h"

namespace {
using tallyrig::detector::MnnOutput;
using tallyrig::detector::MnnSession;
using tallyrig::detector::ModelRoute;
using tallyrig::test::FixtureCell;
using tallyrig::testing::SyntheticFrame;

TEST(EmbeddedModels, EveryEmbeddedModelFileLoads) {
  int loaded = 0;
  for (std::string_view path : tallyrig::embeddedResourcePaths()) {
    if (!path.starts_with("src/model/") || !path.ends_with(".onnx")) continue;
    SCOPED_TRACE(std::string(path));
    const std::string_view bytes = tallyrig::embeddedResource(path);
    MnnSession session;
    std::string error;
    // The input size only shapes the tensor; loading is what is checked here.
    EXPECT_TRUE(session.loadFromBytes(bytes.data(), bytes.size(), {320, 320, "", ""}, 1, &error)) << error;
    ++loaded;
  }
  // Guards against a path filter that matches nothing, which would let the loop pass without
  // loading a model.
  EXPECT_GE(loaded, 3);
}

// Every fixture route model on a frame of its own size (no letterbox) with one coloured
// block covering whole cells of every stride gives the fixture's known output everywhere.
TEST(FixtureModels, ForwardGivesTheKnownOutput) {
  struct Block {
    int32_t x, y, size;
    float r, g, b;
  };
  // Position and size are multiples of 32, and the red of 1.0 is the pixel value 255 scaled to the
  // range of the model input.
  const Block block{32, 64, 64, 1.0f, 0.0f, 0.0f};
  for (const ModelRoute& route : tallyrig::test::fixtureModelRoutes()) {
    const int32_t width = route.spec.inputWidth;
    const int32_t height = route.spec.inputHeight;
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    MnnSession session;
    std::string error;
    ASSERT_TRUE(session.load(route.modelPath, route.spec, 2, &error)) << error;
    SyntheticFrame frame = SyntheticFrame::tight(width, height);
    frame.fillRect(block.x, block.y, block.size, block.size, {255, 0, 0});
    const float* input =
        session.prepareInput(frame.input(1), tallyrig::detector::computeLetterbox(width, height, route.spec));
    ASSERT_NE(input, nullptr);
    const MnnOutput output = session.run(input);
    ASSERT_TRUE(output.valid);
    const std::vector<FixtureCell> cells = tallyrig::test::fixtureCells(width, height);
    ASSERT_EQ(output.shape, (std::vector<int32_t>{1, 32, static_cast<int32_t>(cells.size())}));
    int mismatches = 0;
    // Stops at the first cell after five mismatches, so that a broken model does not flood the
    // log.
    for (size_t i = 0; i < cells.size() && mismatches < 5; ++i) {
      const FixtureCell& cell = cells[i];
      const int32_t left = cell.column * cell.stride;
      const int32_t top = cell.row * cell.stride;
      // The block is half-open: at stride 32 the columns starting at 32 and 64 are inside, and the
      // one at 96 is not.
      const bool inside = left >= block.x && left < block.x + block.size && top >= block.y && top < block.y + block.size;
      const std::vector<float> expected =
          inside ? tallyrig::test::fixtureValues(cell, block.r, block.g, block.b)
                 : tallyrig::test::fixtureValues(cell, 0.0f, 0.0f, 0.0f);
      for (size_t row = 0; row < 32; ++row) {
        const float got = output.data[row * cells.size() + i];
        // The tolerance is absolute up to a magnitude of 1 and relative above it; an expected 200
        // may be off by 0.02.
        if (std::abs(got - expected[row]) > 1e-4f * std::max(1.0f, std::abs(expected[row]))) {
          ADD_FAILURE() << "position " << i << " row " << row << ": " << got << " != " << expected[row];
          ++mismatches;
        }
      }
    }
  }
}

}  // namespace
