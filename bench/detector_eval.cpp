// Measures the card-detector models through the engine's own CardDetector on a folder of
// PNG frames, each with a JSON list of {"label", "x", "y", "w", "h"} (frame fractions,
// top-left corner and size; "ignore": true marks a figure that is neither required nor
// counted as wrong; "suit" is the card's corner mark and "dealer_hand": true says it sits right
// of the glyph). Prints per-class precision and recall at IoU 0.5, the share of frames whose
// whole label set is exactly right and the median detection time per frame, then the suit
// matcher's answers on the cards found: right, wrong or none, and its median time per card.
// The matcher runs on the picture the detector saw (the packed canvas on the packed routes,
// where the engine itself samples the larger frame).
//
//   bench_detector_eval --data DIR [--data DIR ...] [--route packed_320|packed_640|full_fallback]
//                       [--models DIR] [--threads 4] [--limit N]
//
// Without --route, DIR holds one folder per route (packed_320/, packed_640/, full_fallback/).
// --data may be given more than once (the generated held-out face sets and the real-art split,
// say): each is measured in turn and a table of all of them closes the report, so that a gain on
// one set can be read against the others. Without --models, the models embedded in the program
// are used.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/box_overlap.h"
#include "recognition/detector/card_detector.h"
#include "recognition/detector/card_labels.h"
#include "recognition/detector/embedded_model_routes.h"
#include "recognition/postprocess/suit_matching.h"

namespace fs = std::filesystem;
using namespace tallyrig;
using namespace tallyrig::detector;

namespace {

constexpr double kMatchIou = 0.5;

struct Box {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int classId = 0;
  double score = 0;
  bool ignore = false;
  std::string suit;
  bool dealerHand = false;
};

struct SuitCounts {
  long right = 0;
  long wrong = 0;
  long none = 0;
  std::vector<double> microsPerCard;
};

struct RouteInfo {
  const char* name;
  ModelRouteKind kind;
  const char* file;
  double classGoal;
  double exactGoal;
};

constexpr RouteInfo kRoutes[] = {
    {"packed_320", ModelRouteKind::Packed320, "packed-320.onnx", 0.99, 0.95},
    {"packed_640", ModelRouteKind::Packed640, "packed-640.onnx", 0.99, 0.95},
    {"full_fallback", ModelRouteKind::FullFallback, "full-fallback.onnx", 0.98, 0.90},
};

// One line of the closing table.
struct RouteSummary {
  std::string data;
  const char* route = "";
  size_t frames = 0;
  long exact = 0;
  double worstPrecision = 1.0, worstRecall = 1.0, medianMs = 0.0;
  bool goalsMet = false;
};

struct ClassCounts {
  std::vector<long> tp = std::vector<long>(kCardClassCount, 0);
  std::vector<long> fp = std::vector<long>(kCardClassCount, 0);
  std::vector<long> fn = std::vector<long>(kCardClassCount, 0);
};

double iou(const Box& a, const Box& b) {
  return tallyrig::intersectionOverUnion(tallyrig::BoxEdges{a.x1, a.y1, a.x2, a.y2},
                                         tallyrig::BoxEdges{b.x1, b.y1, b.x2, b.y2});
}

int classOf(const std::string& label) {
  for (int c = 0; c < kCardClassCount; ++c) {
    if (label == cardLabelOf(c)) return c;
  }
  return -1;
}

std::optional<std::vector<Box>> readLabels(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (!doc.is_array()) return std::nullopt;
  std::vector<Box> out;
  for (const auto& entry : doc) {
    Box b;
    b.classId = classOf(entry.value("label", std::string()));
    if (b.classId < 0) return std::nullopt;
    b.x1 = entry.value("x", 0.0);
    b.y1 = entry.value("y", 0.0);
    b.x2 = b.x1 + entry.value("w", 0.0);
    b.y2 = b.y1 + entry.value("h", 0.0);
    b.ignore = entry.value("ignore", false);
    b.suit = entry.value("suit", std::string());
    b.dealerHand = entry.value("dealer_hand", false);
    out.push_back(b);
  }
  return out;
}

// Undoes the letterbox: model-input fractions to fractions of the detected picture.
Box toSource(const RawDetection& d, const Letterbox& lb) {
  const double sw = std::max(1, lb.scaledWidth), sh = std::max(1, lb.scaledHeight);
  Box b;
  b.x1 = ((d.cx - d.w / 2) * lb.dstWidth - lb.padLeft) / sw;
  b.x2 = ((d.cx + d.w / 2) * lb.dstWidth - lb.padLeft) / sw;
  b.y1 = ((d.cy - d.h / 2) * lb.dstHeight - lb.padTop) / sh;
  b.y2 = ((d.cy + d.h / 2) * lb.dstHeight - lb.padTop) / sh;
  b.classId = d.classId;
  b.score = d.score;
  return b;
}

// Counts one frame; true when its label set came back exactly. `matches` gets each found
// box with the label it was matched to.
bool scoreFrame(std::vector<Box> detections, const std::vector<Box>& truth, ClassCounts& counts,
                std::vector<std::pair<Box, Box>>& matches) {
  std::stable_sort(detections.begin(), detections.end(),
                   [](const Box& a, const Box& b) { return a.score > b.score; });
  std::vector<bool> matched(truth.size(), false);
  int errors = 0;
  for (const Box& d : detections) {
    int best = -1;
    double bestIou = kMatchIou;
    for (size_t k = 0; k < truth.size(); ++k) {
      if (matched[k] || truth[k].ignore || truth[k].classId != d.classId) continue;
      const double v = iou(d, truth[k]);
      if (v >= bestIou) {
        best = static_cast<int>(k);
        bestIou = v;
      }
    }
    if (best >= 0) {
      matched[static_cast<size_t>(best)] = true;
      ++counts.tp[static_cast<size_t>(d.classId)];
      matches.emplace_back(d, truth[static_cast<size_t>(best)]);
      continue;
    }
    const double area = std::max(1e-12, (d.x2 - d.x1) * (d.y2 - d.y1));
    const bool onIgnored = std::any_of(truth.begin(), truth.end(), [&](const Box& t) {
      const double iw = std::max(0.0, std::min(d.x2, t.x2) - std::max(d.x1, t.x1));
      const double ih = std::max(0.0, std::min(d.y2, t.y2) - std::max(d.y1, t.y1));
      return t.ignore && iw * ih >= 0.5 * area;
    });
    if (!onIgnored) {
      ++counts.fp[static_cast<size_t>(d.classId)];
      ++errors;
    }
  }
  for (size_t k = 0; k < truth.size(); ++k) {
    if (!truth[k].ignore && !matched[k]) {
      ++counts.fn[static_cast<size_t>(truth[k].classId)];
      ++errors;
    }
  }
  return errors == 0;
}

std::vector<char> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool loadDetector(CardDetector& detector, const std::optional<fs::path>& modelDir, int threads,
                  std::vector<std::vector<char>>& storage) {
  std::vector<ModelRoute> routes = defaultModelRoutes();
  if (modelDir) {
    for (ModelRoute& route : routes) {
      for (const RouteInfo& info : kRoutes) {
        if (info.kind != route.kind) continue;
        storage.push_back(readFile(*modelDir / info.file));
        route.modelBytes = storage.back().data();
        route.modelSize = storage.back().size();
      }
    }
  }
  DetectorParams params;
  params.numThreads = threads;
  params.inputReuseEps = 0.0f;  // every frame is a new picture: never reuse an output
  std::string error;
  if (!detector.loadRoutes(routes, params, &error)) {
    std::fprintf(stderr, "loading the detector models failed: %s\n", error.c_str());
    return false;
  }
  return true;
}

// The suit matcher on each found card whose label carries a suit, with the settings of a
// game that shows the dealer's hand (so those cards are searched right of the glyph).
void scoreSuits(const tallyrig::FrameInput& frame, const std::vector<std::pair<Box, Box>>& matches,
                SuitCounts& suits) {
  tallyrig::config::CardSuitSettings settings;
  settings.dealer_hand_scan_right = true;
  for (const auto& [found, truth] : matches) {
    if (truth.suit.empty()) continue;
    std::vector<tallyrig::postprocess::CardDetection> cards(1);
    cards[0].label = cardLabelOf(found.classId);
    cards[0].x = static_cast<float>(found.x1), cards[0].y = static_cast<float>(found.y1);
    cards[0].w = static_cast<float>(found.x2 - found.x1), cards[0].h = static_cast<float>(found.y2 - found.y1);
    if (truth.dealerHand) cards[0].source_area_type = "dealer_hand";
    const auto start = std::chrono::steady_clock::now();
    tallyrig::postprocess::matchSuits(frame, cards, settings, false);
    suits.microsPerCard.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!cards[0].suit) ++suits.none;
    else if (*cards[0].suit == truth.suit) ++suits.right;
    else ++suits.wrong;
  }
}

void printSuits(SuitCounts& suits) {
  const long total = suits.right + suits.wrong + suits.none;
  const auto share = [total](long n) { return total > 0 ? static_cast<double>(n) / static_cast<double>(total) : 0.0; };
  std::printf("suits of %ld cards found: right %ld = %.4f, wrong %ld = %.4f, none %ld = %.4f\n", total, suits.right,
              share(suits.right), suits.wrong, share(suits.wrong), suits.none, share(suits.none));
  std::sort(suits.microsPerCard.begin(), suits.microsPerCard.end());
  std::printf("median suit-matching time per card %.1f us\n",
              suits.microsPerCard.empty() ? 0.0 : suits.microsPerCard[suits.microsPerCard.size() / 2]);
}

int evaluateRoute(CardDetector& detector, const RouteInfo& route, const fs::path& folder, long limit,
                  RouteSummary& summary) {
  std::vector<fs::path> images;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".png") images.push_back(entry.path());
  }
  std::sort(images.begin(), images.end());
  if (images.empty()) {
    // An empty folder would print every goal as met; it is nearly always a mistyped path
    // (with --route, --data names the route's own folder).
    std::fprintf(stderr, "no PNG frames in %s\n", folder.c_str());
    return 2;
  }
  if (limit > 0 && static_cast<long>(images.size()) > limit) images.resize(static_cast<size_t>(limit));
  ClassCounts counts;
  SuitCounts suits;
  std::vector<double> times;
  long exact = 0;
  // The engine keeps at most this many detections a frame, so a frame with more figures can
  // never come back exactly; counted apart so that the share is not read as the model's alone.
  const long keptAtMost = DetectorParams{}.maxDetections;
  long overCap = 0;
  for (const fs::path& path : images) {
    const cv::Mat bgr = cv::imread(path.string(), cv::IMREAD_COLOR);
    const auto truth = readLabels(fs::path(path).replace_extension(".json"));
    if (bgr.empty() || !truth) {
      std::fprintf(stderr, "%s: unreadable picture or label file\n", path.c_str());
      return 2;
    }
    cv::Mat rgba;
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    tallyrig::FrameInput frame{rgba.data, rgba.cols, rgba.rows, static_cast<int32_t>(rgba.step), 0};
    const auto start = std::chrono::steady_clock::now();
    const DetectorResult result = detector.detect(frame, route.kind, nullptr);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    std::vector<Box> found;
    for (const RawDetection& d : result.detections) found.push_back(toSource(d, result.letterbox));
    std::vector<std::pair<Box, Box>> matches;
    exact += scoreFrame(found, *truth, counts, matches) ? 1 : 0;
    scoreSuits(frame, matches, suits);
    const auto required = std::count_if(truth->begin(), truth->end(), [](const Box& b) { return !b.ignore; });
    if (required > keptAtMost) ++overCap;
  }
  std::printf("== %s: %zu frames from %s (engine CardDetector)\n", route.name, images.size(), folder.c_str());
  std::printf("%6s %6s %6s %5s %5s %9s %7s\n", "label", "truth", "tp", "fp", "fn", "precision", "recall");
  double worstPrecision = 1.0, worstRecall = 1.0;
  for (int c = 0; c < kCardClassCount; ++c) {
    const size_t i = static_cast<size_t>(c);
    const long tp = counts.tp[i], fp = counts.fp[i], fn = counts.fn[i];
    const double precision = tp + fp > 0 ? static_cast<double>(tp) / static_cast<double>(tp + fp) : 1.0;
    const double recall = tp + fn > 0 ? static_cast<double>(tp) / static_cast<double>(tp + fn) : 1.0;
    worstPrecision = std::min(worstPrecision, precision);
    worstRecall = std::min(worstRecall, recall);
    std::printf("%6s %6ld %6ld %5ld %5ld %9.4f %7.4f\n", cardLabelOf(c), tp + fn, tp, fp, fn, precision, recall);
  }
  const double exactShare = images.empty() ? 0.0 : static_cast<double>(exact) / static_cast<double>(images.size());
  const bool classGoalMet = worstPrecision >= route.classGoal && worstRecall >= route.classGoal;
  const bool exactGoalMet = exactShare >= route.exactGoal;
  std::printf("lowest precision %.4f, lowest recall %.4f; goal >= %.2f: %s\n", worstPrecision, worstRecall,
              route.classGoal, classGoalMet ? "met" : "NOT met");
  std::printf("frames exactly right %ld/%zu = %.4f; goal >= %.2f: %s\n", exact, images.size(), exactShare,
              route.exactGoal, exactGoalMet ? "met" : "NOT met");
  if (overCap > 0) {
    std::printf("%ld of these frames hold more than the %ld figures the engine keeps a frame\n", overCap, keptAtMost);
  }
  std::sort(times.begin(), times.end());
  const double medianMs = times.empty() ? 0.0 : times[times.size() / 2];
  std::printf("median time per frame %.2f ms\n", medianMs);
  printSuits(suits);
  summary.route = route.name;
  summary.frames = images.size();
  summary.exact = exact;
  summary.worstPrecision = worstPrecision;
  summary.worstRecall = worstRecall;
  summary.medianMs = medianMs;
  summary.goalsMet = classGoalMet && exactGoalMet;
  return 0;
}

void printSummary(const std::vector<RouteSummary>& rows) {
  std::printf("== all sets\n%-32s %-14s %7s %13s %9s %7s %9s %s\n", "data", "route", "frames", "exactly right",
              "lowest p", "lowest r", "median ms", "goals");
  for (const RouteSummary& r : rows) {
    const double share = r.frames > 0 ? static_cast<double>(r.exact) / static_cast<double>(r.frames) : 0.0;
    std::printf("%-32s %-14s %7zu %6ld=%.4f %9.4f %7.4f %9.2f %s\n", r.data.c_str(), r.route, r.frames, r.exact, share,
                r.worstPrecision, r.worstRecall, r.medianMs, r.goalsMet ? "met" : "NOT met");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> dataSets;
  std::optional<fs::path> models;
  std::string routeName;
  int threads = 4;
  long limit = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--data") dataSets.emplace_back(value);
    else if (key == "--models") models = value;
    else if (key == "--route") routeName = value;
    else if (key == "--threads") threads = std::stoi(value);
    else if (key == "--limit") limit = std::stol(value);
    else {
      std::fprintf(stderr, "unknown option %s\n", key.c_str());
      return 2;
    }
  }
  if (dataSets.empty()) {
    std::fprintf(stderr, "usage: %s --data DIR [--data DIR ...] [--route NAME] [--models DIR] [--threads N] [--limit N]\n",
                 argv[0]);
    return 2;
  }
  if (!routeName.empty() && std::none_of(std::begin(kRoutes), std::end(kRoutes),
                                         [&](const RouteInfo& r) { return routeName == r.name; })) {
    std::fprintf(stderr, "unknown route %s (packed_320, packed_640 or full_fallback)\n", routeName.c_str());
    return 2;
  }
  CardDetector detector;
  std::vector<std::vector<char>> storage;
  if (!loadDetector(detector, models, threads, storage)) return 1;
  std::vector<RouteSummary> summaries;
  for (const fs::path& data : dataSets) {
    bool any = false;
    for (const RouteInfo& route : kRoutes) {
      if (!routeName.empty() && routeName != route.name) continue;
      const fs::path folder = routeName.empty() ? data / route.name : data;
      if (!fs::is_directory(folder)) continue;
      any = true;
      RouteSummary summary;
      summary.data = data.string();
      if (const int rc = evaluateRoute(detector, route, folder, limit, summary); rc != 0) return rc;
      summaries.push_back(summary);
    }
    if (!any) {
      std::fprintf(stderr, "no route folders in %s\n", data.c_str());
      return 2;
    }
  }
  if (summaries.size() > 1) printSummary(summaries);
  return 0;
}
