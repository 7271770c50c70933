// The detector's network on oneDNN computes what OpenCV's reading of the same ONNX file
// computes: the shipped models on real test pictures, every output value, on each route's own
// input size. Models made of operations it does not build are refused with the operation named,
// so that the session can run them on OpenCV instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <opencv2/dnn.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "neural/conv_net.h"
#include "neural/onnx_model.h"

namespace {
using tallyrig::neural::ConvNet;
using tallyrig::neural::ConvNetOutput;
using tallyrig::neural::OnnxGraph;
using tallyrig::neural::readOnnxModel;

// A file that cannot be opened gives an empty vector, not an error, so the failure only shows
// where the bytes are parsed.
std::vector<char> fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// EXPECT_TRUE is used because gtest's ASSERT macros return without a value and so do not compile
// in a function that returns one. After a failed read the test is marked failed, but the graph as
// it stands still goes back to the caller.
OnnxGraph graphOf(const std::string& path) {
  const std::vector<char> bytes = fileBytes(path);
  OnnxGraph graph;
  std::string error;
  EXPECT_TRUE(readOnnxModel(bytes.data(), bytes.size(), &graph, &error)) << path << ": " << error;
  return graph;
}

// A test picture stretched over the whole input, as NCHW floats in 0..1.
std::vector<float> inputFrom(const std::string& picture, int width, int height) {
  cv::Mat bgr = cv::imread(picture, cv::IMREAD_COLOR);
  EXPECT_FALSE(bgr.empty()) << picture;
  cv::Mat rgb;
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  // The aspect ratio is not kept and pixels are only repeated or dropped. That does no harm to the
  // comparison, since both networks read the very same tensor.
  cv::resize(rgb, rgb, cv::Size(width, height), 0, 0, cv::INTER_NEAREST);
  std::vector<float> tensor(3 * static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const cv::Vec3b pixel = rgb.at<cv::Vec3b>(y, x);
      // One whole colour plane follows another, red first. At 320 x 320, channel 1, row 2, column
      // 3 lands at (1 * 320 + 2) * 320 + 3 = 103043.
      for (int c = 0; c < 3; ++c) tensor[(static_cast<size_t>(c) * height + y) * width + x] = pixel[c] / 255.0f;
    }
  }
  return tensor;
}

// The input is not const because cv::Mat wraps its memory without copying it; the vector must
// therefore stay alive and unchanged until forward() returns. The clone gives the caller values
// that do not share the network's buffers.
cv::Mat openCvOutput(const std::string& model, std::vector<float>& input, int width, int height) {
  cv::dnn::Net net = cv::dnn::readNetFromONNX(model);
  const int dims[] = {1, 3, height, width};
  net.setInput(cv::Mat(4, dims, CV_32F, input.data()));
  return net.forward().clone();
}

// Width comes before height here, while ConvNet::build takes height first. Of the routes below
// only the 1280 x 640 one would show the two being swapped, as the others are square.
struct RouteCase {
  const char* model;
  const char* picture;
  int width;
  int height;
};

class ShippedModel : public testing::TestWithParam<RouteCase> {};

TEST_P(ShippedModel, ComputesWhatOpenCvComputes) {
  const RouteCase& route = GetParam();
  const std::string model = std::string(TALLYRIG_SOURCE_DIR) + "/src/model/" + route.model;
  std::vector<float> input = inputFrom(std::string(TALLYRIG_TEST_DATA_DIR) + "/cards/" + route.picture,
                                       route.width, route.height);
  ConvNet net;
  std::string error;
  // ASSERT rather than EXPECT: the run and the comparison below make no sense without a built
  // network.
  ASSERT_TRUE(net.build(graphOf(model), route.height, route.width, 4, &error)) << error;
  ConvNetOutput output;
  ASSERT_TRUE(net.run(input.data(), &output, &error)) << error;
  const cv::Mat expected = openCvOutput(model, input, route.width, route.height);
  ASSERT_EQ(output.dims.size(), static_cast<size_t>(expected.dims));
  // The shapes must agree before any value is read, because the loops below index both outputs
  // with the sizes taken from OpenCV's.
  for (int d = 0; d < expected.dims; ++d) ASSERT_EQ(output.dims[d], expected.size[d]) << "dimension " << d;

  // Rows 0-3 are box centres and sizes in input pixels, rows 4-31 class scores in 0..1.
  const int cells = expected.size[2];
  const float* want = expected.ptr<float>();
  double worstBox = 0.0, worstScore = 0.0;
  int confident = 0;
  for (int row = 0; row < 32; ++row) {
    for (int cell = 0; cell < cells; ++cell) {
      const size_t at = static_cast<size_t>(row) * cells + cell;
      const double difference = std::fabs(output.data[at] - want[at]);
      // Box errors are relative once the value exceeds 1, since coordinates run to hundreds of
      // pixels: 200.1 against 200 counts as 0.0005 and passes. Below 1 the divisor stays 1, so a
      // coordinate near zero does not blow up the ratio. Scores are compared by plain difference.
      if (row < 4) worstBox = std::max(worstBox, difference / std::max(1.0, std::fabs(double(want[at]))));
      else worstScore = std::max(worstScore, difference);
      // Counted on OpenCV's scores, so that two networks agreeing on a picture with nothing in it
      // cannot pass for a meaningful match.
      if (row >= 4 && want[at] >= 0.5f) ++confident;
    }
  }
  EXPECT_LT(worstBox, 1e-3);
  EXPECT_LT(worstScore, 1e-3);
  EXPECT_GT(confident, 0) << "the picture should hold cards the model finds";

  // A second run over the same input gives the same values: nothing is left over from the first.
  std::vector<float> first(output.data, output.data + 32 * static_cast<size_t>(cells));
  // The same output object is filled again, which is why the first values were copied out
  // beforehand.
  ASSERT_TRUE(net.run(input.data(), &output, &error)) << error;
  // Exact equality, with no tolerance, unlike the comparison with OpenCV.
  EXPECT_TRUE(std::equal(first.begin(), first.end(), output.data));
}

INSTANTIATE_TEST_SUITE_P(Routes, ShippedModel,
                         testing::Values(RouteCase{"packed-320.onnx", "real_art_packed_320.png", 320, 320},
                                         RouteCase{"packed-640.onnx", "packed_640.png", 640, 640},
                                         RouteCase{"full-fallback.onnx", "full_fallback.jpg", 1280, 640}),
                         [](const testing::TestParamInfo<RouteCase>& info) {
                           // The size becomes the test's name, such as 1280x640. Names must be
                           // unique within the suite, so a second route of the same size would
                           // need something more in its name.
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST(ConvNetRefuses, WhatItDoesNotBuild) {
  std::string error;
  ConvNet net;
  // The test models pool with AveragePool, which only OpenCV runs.
  EXPECT_FALSE(net.build(graphOf(std::string(TALLYRIG_TEST_DATA_DIR) + "/models/packed-320.onnx"), 320, 320, 1,
                         &error));
  // The operation's name has to be in the message, so a refusal for some other reason does not
  // pass.
  EXPECT_NE(error.find("AveragePool"), std::string::npos) << error;
  EXPECT_FALSE(net.built());

  // A model made for one input size is not built for another.
  error.clear();
  // The same net is used again after its failed build. Clearing the error first keeps the earlier
  // message from being mistaken for this one.
  EXPECT_FALSE(net.build(graphOf(std::string(TALLYRIG_SOURCE_DIR) + "/src/model/packed-320.onnx"), 640, 640, 1,
                         &error));
  EXPECT_NE(error.find("cannot take 640 x 640"), std::string::npos) << error;

  ConvNetOutput output;
  // Both builds failed, so run must refuse before it touches the input, which is null here.
  EXPECT_FALSE(net.run(nullptr, &output, &error));
  EXPECT_EQ(error, "network: not built");
}

}  // namespace

// A small graph of every kind of step the runtime builds, against plain loops: ReLU fused into a
// convolution, a residual addition whose addend is read again afterwards (so it must not be
// written over), one whose addend is done with (written in place), nearest up-sampling, and a
// head that slices to an INT64_MAX end as exporters write "to the end".
namespace reference {

// One picture without a batch dimension, stored channel by channel and row by row. Neither
// accessor checks its range.
struct Image {
  int64_t c, h, w;
  std::vector<float> v;
  float& at(int64_t ch, int64_t y, int64_t x) { return v[(ch * h + y) * w + x]; }
  float at(int64_t ch, int64_t y, int64_t x) const { return v[(ch * h + y) * w + x]; }
};

// Plain convolution with stride 1 and a square kernel, whose weights are ordered output channel,
// input channel, row, column. A 5-row input with padding 1 and a 3 x 3 kernel gives 5 + 2 - 3 + 1
// = 5 rows, so the size is kept.
Image conv(const Image& in, const tallyrig::neural::OnnxTensor& weights, const std::vector<float>& bias, int64_t pad) {
  const int64_t oc = weights.dims[0], k = weights.dims[2];
  Image out{oc, in.h + 2 * pad - k + 1, in.w + 2 * pad - k + 1, {}};
  out.v.assign(static_cast<size_t>(out.c * out.h * out.w), 0.0f);
  for (int64_t o = 0; o < oc; ++o)
    for (int64_t y = 0; y < out.h; ++y)
      for (int64_t x = 0; x < out.w; ++x) {
        float sum = bias[o];
        for (int64_t i = 0; i < in.c; ++i)
          for (int64_t ky = 0; ky < k; ++ky)
            for (int64_t kx = 0; kx < k; ++kx) {
              const int64_t sy = y + ky - pad, sx = x + kx - pad;
              // Skipping positions outside the picture amounts to zero padding: with pad 1, output
              // row 0 and kernel row 0 would read row -1, which adds nothing.
              if (sy < 0 || sx < 0 || sy >= in.h || sx >= in.w) continue;
              sum += in.at(i, sy, sx) * weights.floats[((o * in.c + i) * k + ky) * k + kx];
            }
        out.at(o, y, x) = sum;
      }
  return out;
}

Image relu(Image image) {
  for (float& v : image.v) v = std::max(v, 0.0f);
  return image;
}

// The first operand is taken by value, so the caller's picture survives; the test relies on this
// when it uses r1 and s2 more than once. Both pictures must have the same shape.
Image add(Image a, const Image& b) {
  for (size_t i = 0; i < a.v.size(); ++i) a.v[i] += b.v[i];
  return a;
}

}  // namespace reference

namespace {

using tallyrig::neural::OnnxAttribute;
using tallyrig::neural::OnnxAttributeType;
using tallyrig::neural::OnnxNode;
using tallyrig::neural::OnnxTensor;

// Values fall on both sides of zero, so the ReLU steps have something to clip. The draws depend on
// the order of calls on the shared generator.
OnnxTensor floatTensor(std::string name, std::vector<int64_t> dims, std::mt19937& random) {
  OnnxTensor t{std::move(name), std::move(dims), tallyrig::neural::kOnnxFloat, {}, {}};
  std::uniform_real_distribution<float> spread(-0.5f, 0.5f);
  // The count comes from the tensor, because the dims parameter has already been moved from.
  t.floats.resize(static_cast<size_t>(t.elementCount()));
  for (float& v : t.floats) v = spread(random);
  return t;
}

// Always one-dimensional: {1, 4, -1} gets dims {3}.
OnnxTensor intTensor(std::string name, std::vector<int64_t> ints) {
  return OnnxTensor{std::move(name), {static_cast<int64_t>(ints.size())}, tallyrig::neural::kOnnxInt64, {}, ints};
}

OnnxAttribute ints(std::string name, std::vector<int64_t> values) {
  OnnxAttribute a;
  a.name = std::move(name);
  a.type = OnnxAttributeType::Ints;
  a.ints = std::move(values);
  return a;
}

OnnxAttribute text(std::string name, std::string value) {
  OnnxAttribute a;
  a.name = std::move(name);
  a.type = OnnxAttributeType::String;
  a.s = std::move(value);
  return a;
}

OnnxNode node(std::string op, std::vector<std::string> inputs, std::string output,
              std::vector<OnnxAttribute> attributes = {}) {
  OnnxNode n;
  n.opType = std::move(op);
  n.inputs = std::move(inputs);
  n.outputs = {std::move(output)};
  n.attributes = std::move(attributes);
  return n;
}

TEST(ConvNetSteps, MatchPlainLoops) {
  std::mt19937 random(7);
  OnnxGraph graph;
  graph.opsetVersion = 11;
  graph.inputs = {{"x", tallyrig::neural::kOnnxFloat, {1, 2, 5, 6}}};
  // Doubling 5 x 6 gives 10 x 12, or 120 values per channel once flattened; the slice drops
  // channel 0 of 4, leaving 3.
  graph.outputs = {{"out", tallyrig::neural::kOnnxFloat, {1, 3, 120}}};
  graph.initializers = {floatTensor("w1", {4, 2, 3, 3}, random), floatTensor("b1", {4}, random),
                        floatTensor("w2", {4, 4, 3, 3}, random), floatTensor("b2", {4}, random),
                        floatTensor("w3", {4, 4, 1, 1}, random), floatTensor("b3", {4}, random),
                        intTensor("shape", {1, 4, -1}),        intTensor("starts", {1}),
                        intTensor("ends", {std::numeric_limits<int64_t>::max()}), intTensor("axes", {1})};
  OnnxTensor scales{"scales", {4}, tallyrig::neural::kOnnxFloat, {1, 1, 2, 2}, {}};
  OnnxTensor roi{"roi", {0}, tallyrig::neural::kOnnxFloat, {}, {}};
  graph.initializers.push_back(scales);
  graph.initializers.push_back(roi);
  // One pixel of padding on each side keeps the 3 x 3 convolutions at 5 x 6, which the additions
  // need in order to match shapes.
  const auto pads1 = ints("pads", {1, 1, 1, 1});
  graph.nodes = {
      node("Conv", {"x", "w1", "b1"}, "c1", {pads1}),
      node("Relu", {"c1"}, "r1"),
      node("Conv", {"r1", "w2", "b2"}, "c2", {pads1}),
      node("Add", {"r1", "c2"}, "s"),      // r1 is read again below: not in place
      node("Add", {"s", "r1"}, "s2"),
      node("Conv", {"s2", "w3", "b3"}, "c3"),
      node("Add", {"c3", "s2"}, "a3"),     // s2 is done with: in place
      node("Relu", {"a3"}, "r3"),
      node("Resize", {"r3", "roi", "scales"}, "up",
           {text("mode", "nearest"), text("coordinate_transformation_mode", "asymmetric"),
            text("nearest_mode", "floor")}),
      node("Reshape", {"up", "shape"}, "flat"),
      node("Slice", {"flat", "starts", "ends", "axes"}, "sliced"),
      node("Sigmoid", {"sliced"}, "out"),
  };

  const OnnxTensor& input = floatTensor("x", {1, 2, 5, 6}, random);
  ConvNet net;
  std::string error;
  ASSERT_TRUE(net.build(graph, 5, 6, 2, &error)) << error;
  ConvNetOutput output;
  ASSERT_TRUE(net.run(input.floats.data(), &output, &error)) << error;
  ASSERT_EQ(output.dims, (std::vector<int64_t>{1, 3, 120}));

  auto initializer = [&](const char* name) { return *graph.initializer(name); };
  const reference::Image x{2, 5, 6, input.floats};
  const reference::Image r1 = reference::relu(reference::conv(x, initializer("w1"), initializer("b1").floats, 1));
  // If the runtime wrote this sum over r1, the next addition would go wrong: with r1 = 1 and a
  // convolution result of 3, s is 4 and s2 should be 5, but would come out as 8.
  const reference::Image s = reference::add(r1, reference::conv(r1, initializer("w2"), initializer("b2").floats, 1));
  const reference::Image s2 = reference::add(s, r1);
  const reference::Image r3 =
      reference::relu(reference::add(reference::conv(s2, initializer("w3"), initializer("b3").floats, 0), s2));
  // Starts at 1 because the slice removed channel 0.
  for (int64_t ch = 1; ch < 4; ++ch) {
    for (int64_t y = 0; y < 10; ++y) {
      for (int64_t xx = 0; xx < 12; ++xx) {
        // Integer division repeats the nearest up-sampling with floor: output rows 6 and 7 both
        // read row 3.
        const float expected = 1.0f / (1.0f + std::exp(-r3.at(ch, y / 2, xx / 2)));
        // Channels shift down by one after the slice: channel 2, row 3, column 5 is at (1 * 10 +
        // 3) * 12 + 5 = 161, and the last value at 359, the end of 3 * 120.
        const size_t at = static_cast<size_t>(((ch - 1) * 10 + y) * 12 + xx);
        ASSERT_NEAR(output.data[at], expected, 1e-5) << "channel " << ch << " y " << y << " x " << xx;
      }
    }
  }
}

}  // namespace
