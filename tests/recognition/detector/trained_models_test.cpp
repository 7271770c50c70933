// The trained models embedded in the program find the cards of generated frames
// (tests/data/cards, written by tools/make_detector_test_frames.py with held-out fonts and
// backgrounds) and of a packed canvas of real card art: every labelled corner figure comes back
// with its class at IoU >= 0.5, and nothing else does.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/box_overlap.h"
#include "recognition/detector/card_detector.h"
#include "recognition/detector/card_labels.h"
#include "recognition/detector/embedded_model_routes.h"

namespace {
using tallyrig::detector::CardDetector;
using tallyrig::detector::cardLabelOf;
using tallyrig::detector::defaultModelRoutes;
using tallyrig::detector::DetectorParams;
using tallyrig::detector::DetectorResult;
using tallyrig::detector::ModelRouteKind;
using tallyrig::detector::RawDetection;

struct Box {
  std::string label;
  double x1, y1, x2, y2;
  bool ignore;
};

double iou(const Box& a, const Box& b) {
  return tallyrig::intersectionOverUnion(tallyrig::BoxEdges{a.x1, a.y1, a.x2, a.y2},
                                         tallyrig::BoxEdges{b.x1, b.y1, b.x2, b.y2});
}

std::vector<Box> readLabels(const std::string& path) {
  std::ifstream in(path);
  const nlohmann::json doc = nlohmann::json::parse(in);
  std::vector<Box> out;
  for (const auto& e : doc) {
    const double x = e.at("x"), y = e.at("y"), w = e.at("w"), h = e.at("h");
    out.push_back({e.at("label").get<std::string>(), x, y, x + w, y + h, e.value("ignore", false)});
  }
  return out;
}

// Model-input fractions back to fractions of the picture the detector was given.
Box toPicture(const RawDetection& d, const DetectorResult& r) {
  const auto& lb = r.letterbox;
  const double sw = lb.scaledWidth, sh = lb.scaledHeight;
  return {cardLabelOf(d.classId), ((d.cx - d.w / 2) * lb.dstWidth - lb.padLeft) / sw,
          ((d.cy - d.h / 2) * lb.dstHeight - lb.padTop) / sh, ((d.cx + d.w / 2) * lb.dstWidth - lb.padLeft) / sw,
          ((d.cy + d.h / 2) * lb.dstHeight - lb.padTop) / sh, false};
}

TEST(TrainedModels, EveryRouteFindsTheCardsOfAGeneratedFrame) {
  CardDetector detector;
  DetectorParams params;
  params.numThreads = 2;
  std::string error;
  ASSERT_TRUE(detector.loadRoutes(defaultModelRoutes(), params, &error)) << error;
  const struct {
    ModelRouteKind kind;
    const char* picture;
  } cases[] = {{ModelRouteKind::Packed320, "packed_320.png"},
               {ModelRouteKind::Packed640, "packed_640.png"},
               {ModelRouteKind::FullFallback, "full_fallback.jpg"},
               // cards of a real card theme the models were trained on
               {ModelRouteKind::Packed320, "real_art_packed_320.png"}};
  const std::string dir = std::string(TALLYRIG_TEST_DATA_DIR) + "/cards/";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    const cv::Mat bgr = cv::imread(dir + c.picture, cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    cv::Mat rgba;
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    const tallyrig::FrameInput frame{rgba.data, rgba.cols, rgba.rows, static_cast<int32_t>(rgba.step), 0};
    const std::string name(c.picture);
    const std::vector<Box> truth = readLabels(dir + name.substr(0, name.find('.')) + ".json");

    const DetectorResult result = detector.detect(frame, c.kind, nullptr);
    ASSERT_EQ(result.routeKind, c.kind);
    std::vector<bool> found(truth.size(), false);
    for (const RawDetection& d : result.detections) {
      const Box box = toPicture(d, result);
      int best = -1;
      double bestIou = 0.5;
      for (size_t k = 0; k < truth.size(); ++k) {
        if (found[k] || truth[k].ignore || truth[k].label != box.label) continue;
        if (const double v = iou(box, truth[k]); v >= bestIou) {
          best = static_cast<int>(k);
          bestIou = v;
        }
      }
      if (best >= 0) {
        found[static_cast<size_t>(best)] = true;
        continue;
      }
      // A detection mostly on a figure cut by a tile edge is neither required nor wrong.
      const double area = std::max(1e-12, (box.x2 - box.x1) * (box.y2 - box.y1));
      const bool onIgnored = std::any_of(truth.begin(), truth.end(), [&](const Box& t) {
        const double iw = std::max(0.0, std::min(box.x2, t.x2) - std::max(box.x1, t.x1));
        const double ih = std::max(0.0, std::min(box.y2, t.y2) - std::max(box.y1, t.y1));
        return t.ignore && iw * ih >= 0.5 * area;
      });
      EXPECT_TRUE(onIgnored) << "unexpected " << box.label << " at " << box.x1 << "," << box.y1;
    }
    for (size_t k = 0; k < truth.size(); ++k) {
      EXPECT_TRUE(found[k] || truth[k].ignore) << "missed " << truth[k].label << " at " << truth[k].x1 << ","
                                               << truth[k].y1;
    }
  }
}

}  // namespace
