/*
 * Checks which model route lists CardDetector::loadRoutes accepts, the exact error text for those
 * it refuses, and what the detector answers afterwards. Apart from the literal empty list, the
 * lists start as the output of defaultModelRoutes, and the edits depend on its order: index 0 is
 * packed_320, 1 is packed_640 and 2 is full_fallback. A route brings its model as bytes in memory
 * or as a path, and the table covers the choice between the two. Whether a session exists is read
 * from detect: asking for Packed320 and getting LegacyFull back means there was no Packed320
 * session.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/detector/card_detector.h"
#include "recognition/detector/embedded_model_routes.h"
#include "support/synthetic_frame.h"

namespace {
using tallyrig::detector::CardDetector;
using tallyrig::detector::defaultModelRoutes;
using tallyrig::detector::DetectorParams;
using tallyrig::detector::ModelRoute;
using tallyrig::detector::ModelRouteKind;

// Ends in a slash so that a file name can be appended directly. It sits at namespace scope because
// the edit lambdas capture nothing and could not reach a non-static local.
const std::string kModelDir = std::string(TALLYRIG_TEST_DATA_DIR) + "/models/";

using Edit = void (*)(std::vector<ModelRoute>&);

TEST(CardDetectorRoutes, ValidationTexts) {
  struct Case {
    const char* name;
    // A plain function pointer, so a lambda stored here must not capture.
    Edit edit;
    bool ok;
    std::string error;
  };
  // Static for the same reason: a lambda without captures may still name it.
  static const char kGarbage[] = "not a model";
  const Case cases[] = {
      {"the three embedded routes", [](std::vector<ModelRoute>&) {}, true, ""},
      {"an empty list", [](std::vector<ModelRoute>& r) { r.clear(); }, true, ""},
      {"only legacy_full",
       [](std::vector<ModelRoute>& r) {
         // The remaining route keeps the bytes and the 320 x 320 spec of packed_320 and only
         // changes its kind. A list with legacy_full alone is not held to the rule that all three
         // production routes be present.
         r.resize(1);
         r[0].kind = ModelRouteKind::LegacyFull;
       },
       true, ""},
      {"no full_fallback", [](std::vector<ModelRoute>& r) { r.pop_back(); }, false,
       "ONNX production route set must contain packed_320, packed_640 and full_fallback"},
      {"only packed_640", [](std::vector<ModelRoute>& r) { r = {r[1]}; }, false,
       "ONNX production route set must contain packed_320, packed_640 and full_fallback"},
      {"full_fallback at 640 x 640", [](std::vector<ModelRoute>& r) { r[2].spec.inputWidth = 640; }, false,
       "full_fallback spec mismatch: expected 1280x640"},
      {"packed_320 at 320 x 640", [](std::vector<ModelRoute>& r) { r[0].spec.inputHeight = 640; }, false,
       "packed_320 spec mismatch: expected 320x320"},
      {"packed_640 at 320 x 320",
       [](std::vector<ModelRoute>& r) { r[1].spec.inputWidth = r[1].spec.inputHeight = 320; }, false,
       "packed_640 spec mismatch: expected 640x640"},
      {"another label set", [](std::vector<ModelRoute>& r) { r[1].spec.labelSetId = "label_set:00000000"; }, false,
       "packed_640 label_set_id mismatch: label_set:00000000 != label_set:7c3e51a9"},
      {"another class order",
       [](std::vector<ModelRoute>& r) { r[0].spec.classOrderDigest = "class_order:7C3E51A9"; }, false,
       "packed_320 class_order_digest mismatch: class_order:7C3E51A9 != class_order:7c3e51a9"},
      {"the label set is checked before the size",
       [](std::vector<ModelRoute>& r) {
         r[2].spec.labelSetId = "";
         r[2].spec.inputWidth = 1;
       },
       false, "full_fallback label_set_id mismatch:  != label_set:7c3e51a9"},
      {"no bytes and a missing path",
       [](std::vector<ModelRoute>& r) {
         // Without bytes the path is used, and the message comes from the existence check, not
         // from MnnSession.
         r[0].modelBytes = nullptr;
         r[0].modelPath = "/nonexistent/packed-320.onnx";
       },
       false, "ONNX model source does not exist: /nonexistent/packed-320.onnx"},
      {"a size of zero falls back to the path",
       [](std::vector<ModelRoute>& r) {
         // The byte pointer is still set here; a zero size alone is enough to make the loader turn
         // to the path.
         r[0].modelSize = 0;
         r[0].modelPath = "";
       },
       false, "ONNX model source does not exist: "},
      {"a path that is no model",
       [](std::vector<ModelRoute>& r) {
         r[1].modelBytes = nullptr;
         // This file exists, so the route gets past the existence check and fails in
         // MnnSession.load, whose message is prefixed with the route name.
         r[1].modelPath = std::string(TALLYRIG_SOURCE_DIR) + "/tools/make_test_models.py";
       },
       false, "packed_640 MnnSession.load failed: MNN RuntimeManager/Module init failed (OpenCL/CPU)"},
      {"bytes that are no model",
       [](std::vector<ModelRoute>& r) {
         r[2].modelBytes = kGarbage;
         // The size includes the terminating zero, 12 bytes in all. Pointer and size are both
         // non-zero, so loadFromBytes is tried and not the path.
         r[2].modelSize = sizeof kGarbage;
       },
       false, "full_fallback MnnSession.loadFromBytes failed: MNN RuntimeManager/Module init failed (OpenCL/CPU)"},
      {"a model loaded from its path",
       [](std::vector<ModelRoute>& r) {
         r[0].modelBytes = nullptr;
         r[0].modelPath = kModelDir + "packed-320.onnx";
       },
       true, ""},
      {"an unknown route kind",
       [](std::vector<ModelRoute>& r) { r.push_back(r[0]), r.back().kind = static_cast<ModelRouteKind>(7); }, false,
       "ONNX model route kind unknown: 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ModelRoute> routes = defaultModelRoutes();
    c.edit(routes);
    // A new detector for each case keeps an earlier load from affecting the outcome.
    CardDetector detector;
    // The marker shows that a successful load leaves the caller's error string alone instead of
    // clearing it.
    std::string error = "untouched";
    EXPECT_EQ(detector.loadRoutes(routes, DetectorParams{}, &error), c.ok);
    EXPECT_EQ(error, c.ok ? "untouched" : c.error);
  }
}

TEST(CardDetectorRoutes, EmbeddedRoutesCarryTheBuiltInIdentifiers) {
  const std::vector<ModelRoute> routes = defaultModelRoutes();
  // Fatal on a mismatch, because the loop below indexes three routes.
  ASSERT_EQ(routes.size(), 3u);
  const struct {
    ModelRouteKind kind;
    int32_t width, height;
  } expected[] = {{ModelRouteKind::Packed320, 320, 320},
                  {ModelRouteKind::Packed640, 640, 640},
                  {ModelRouteKind::FullFallback, 1280, 640}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(routes[i].kind, expected[i].kind);
    EXPECT_EQ(routes[i].spec.inputWidth, expected[i].width);
    EXPECT_EQ(routes[i].spec.inputHeight, expected[i].height);
    EXPECT_EQ(routes[i].spec.labelSetId, "label_set:7c3e51a9");
    EXPECT_EQ(routes[i].spec.classOrderDigest, "class_order:7c3e51a9");
    EXPECT_NE(routes[i].modelBytes, nullptr);
    EXPECT_GT(routes[i].modelSize, 0u);
    EXPECT_TRUE(routes[i].modelPath.empty());
  }
}

TEST(CardDetectorRoutes, RouteNamesMapToProductionKinds) {
  using tallyrig::detector::productionRouteKindOf;
  EXPECT_EQ(productionRouteKindOf("packed_320"), ModelRouteKind::Packed320);
  EXPECT_EQ(productionRouteKindOf("packed_640"), ModelRouteKind::Packed640);
  EXPECT_EQ(productionRouteKindOf("full_fallback"), ModelRouteKind::FullFallback);
  // LegacyFull is a valid kind but no production route, so its name gives no value. The match is
  // exact too: without the underscore, packed320 is unknown.
  EXPECT_EQ(productionRouteKindOf("legacy_full"), std::nullopt);
  EXPECT_EQ(productionRouteKindOf("packed320"), std::nullopt);
}

TEST(CardDetectorRoutes, FailedLoadLeavesTheDetectorUnloaded) {
  std::vector<ModelRoute> routes = defaultModelRoutes();
  // Only the last route is wrong (1280 x 720 instead of 1280 x 640), so the test also shows that
  // two valid routes before it do not leave a partly loaded detector. The null error pointer must
  // be accepted on failure.
  routes[2].spec.inputHeight = 720;
  CardDetector detector;
  DetectorParams params;
  params.confThreshold = 0.7f;
  EXPECT_FALSE(detector.loadRoutes(routes, params, nullptr));
  // The parameters are taken even when loading fails.
  EXPECT_FLOAT_EQ(detector.params().confThreshold, 0.7f);
  const auto frame = tallyrig::testing::SyntheticFrame::tight(320, 320);
  EXPECT_EQ(detector.detect(frame.input(), ModelRouteKind::Packed320, nullptr).routeKind, ModelRouteKind::LegacyFull);
}

TEST(CardDetectorRoutes, EmptyListLoadsNothingButMarksLoaded) {
  CardDetector detector;
  std::string error;
  // Success here only means that nothing in the list was invalid. With neither a Packed320 nor a
  // legacy session, detect answers LegacyFull with no detections.
  EXPECT_TRUE(detector.loadRoutes({}, DetectorParams{}, &error));
  const auto frame = tallyrig::testing::SyntheticFrame::tight(320, 320);
  const auto result = detector.detect(frame.input(), ModelRouteKind::Packed320, nullptr);
  EXPECT_EQ(result.routeKind, ModelRouteKind::LegacyFull);
  EXPECT_TRUE(result.detections.empty());
}

}  // namespace
