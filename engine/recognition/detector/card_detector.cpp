/*
 * Keeps one inference session and one spec per route, both keyed by the route's number, and turns
 * a frame into decoded card boxes. loadRoutes has to succeed once before detect does any
 * inference; until then detect returns an empty result. A detect call picks the session, computes
 * the letterbox, fills the model input, runs it and passes the output with the matching spec to
 * decodeDetections. All of this lives in a State behind a pointer, which a move leaves null, so
 * the methods check it first.
 */
#include "recognition/detector/card_detector.h"

#include <fstream>
#include <unordered_map>

#include "recognition/detector/detector_output_decoder.h"
#include "recognition/detector/letterbox.h"
#include "recognition/detector/mnn_session.h"
#include "recognition/detector/model_identifier.h"

namespace tallyrig::detector {
namespace {

using RouteKey = int32_t;

RouteKey keyOf(ModelRouteKind kind) { return static_cast<RouteKey>(kind); }

bool isProductionKind(ModelRouteKind kind) {
  return kind == ModelRouteKind::Packed320 || kind == ModelRouteKind::Packed640 ||
         kind == ModelRouteKind::FullFallback;
}

// An empty list or one holding just other kinds passes, while one or two of the three production
// kinds fail. Repeated kinds merely set the same flag again.
bool hasCompleteOrNoProductionSet(const std::vector<ModelRoute>& routes) {
  bool seen[3] = {false, false, false};
  for (const ModelRoute& route : routes) {
    // The key doubles as the array index, so the three production kinds must keep the values 0 to
    // 2.
    if (isProductionKind(route.kind)) seen[keyOf(route.kind)] = true;
  }
  const bool all = seen[0] && seen[1] && seen[2];
  const bool none = !seen[0] && !seen[1] && !seen[2];
  return all || none;
}

bool hasBytes(const ModelRoute& route) { return route.modelBytes != nullptr && route.modelSize > 0; }

// The first validation failure of a route as its error text; empty when it passes.
std::string validateRoute(const ModelRoute& route) {
  const char* name = modelRouteName(route.kind);
  // Must come first, because the later messages build a std::string from name, which may not be
  // null.
  if (name == nullptr) return "ONNX model route kind unknown: " + std::to_string(keyOf(route.kind));
  if (!hasBytes(route)) {
    // Opening the file only tests that it can be read; the session loads it again from the path.
    std::ifstream file(route.modelPath, std::ios::binary);
    if (!file.is_open()) return "ONNX model source does not exist: " + route.modelPath;
  }
  const std::string labelSetId = builtinLabelSetId();
  if (route.spec.labelSetId != labelSetId) {
    return std::string(name) + " label_set_id mismatch: " + route.spec.labelSetId + " != " + labelSetId;
  }
  const std::string classOrderDigest = builtinClassOrderDigest();
  if (route.spec.classOrderDigest != classOrderDigest) {
    return std::string(name) + " class_order_digest mismatch: " + route.spec.classOrderDigest + " != " +
           classOrderDigest;
  }
  struct SizeRule {
    ModelRouteKind kind;
    int32_t width;
    int32_t height;
    const char* message;
  };
  // Kinds without a row here, such as LegacyFull, are accepted with whatever input size their spec
  // gives.
  static const SizeRule kSizeRules[] = {
      {ModelRouteKind::Packed320, 320, 320, " spec mismatch: expected 320x320"},
      {ModelRouteKind::Packed640, 640, 640, " spec mismatch: expected 640x640"},
      {ModelRouteKind::FullFallback, 1280, 640, " spec mismatch: expected 1280x640"},
  };
  for (const SizeRule& rule : kSizeRules) {
    if (rule.kind == route.kind && (route.spec.inputWidth != rule.width || route.spec.inputHeight != rule.height)) {
      return std::string(name) + rule.message;
    }
  }
  return {};
}

}  // namespace

// sessions and specs are filled together under the same key, so a session that is found has its
// spec too.
struct CardDetector::State {
  std::unordered_map<RouteKey, std::unique_ptr<MnnSession>> sessions;
  std::unordered_map<RouteKey, ModelSpec> specs;
  DetectorParams params;
  bool loaded = false;
};

CardDetector::CardDetector() : state_(std::make_unique<State>()) {}
// Defined here, like the moves, because State is an incomplete type in the header and unique_ptr
// needs the full type to delete it.
CardDetector::~CardDetector() { clear(); }
CardDetector::CardDetector(CardDetector&&) noexcept = default;
CardDetector& CardDetector::operator=(CardDetector&&) noexcept = default;

std::unique_ptr<CardDetector> CardDetector::create() { return std::make_unique<CardDetector>(); }

// The parameters survive, so params() still reports the last settings afterwards.
void CardDetector::clear() {
  if (!state_) return;
  for (auto& [kind, session] : state_->sessions) session->reset();
  state_->sessions.clear();
  state_->specs.clear();
  state_->loaded = false;
}

bool CardDetector::loadRoutes(const std::vector<ModelRoute>& routes, const DetectorParams& params,
                              std::string* error) {
  // A moved-from detector gets a fresh State here and can be used again.
  if (!state_) state_ = std::make_unique<State>();
  State& s = *state_;
  // Stored before any check, so params() returns the new values even when loading then fails.
  s.params = params;
  const auto fail = [&](std::string text) {
    if (error != nullptr) *error = std::move(text);
    return false;
  };
  if (!hasCompleteOrNoProductionSet(routes)) {
    return fail("ONNX production route set must contain packed_320, packed_640 and full_fallback");
  }
  for (const ModelRoute& route : routes) {
    if (std::string problem = validateRoute(route); !problem.empty()) return fail(std::move(problem));

    auto session = std::make_unique<MnnSession>();
    const MnnSessionOptions options{params.inputReuseEps, params.inputReuseMaxMs};
    std::string sessionError;
    // Bytes in memory win over modelPath when a route carries both.
    const bool fromBytes = hasBytes(route);
    const bool ok = fromBytes ? session->loadFromBytes(route.modelBytes, route.modelSize, route.spec,
                                                       params.numThreads, &sessionError, options)
                              : session->load(route.modelPath, route.spec, params.numThreads, &sessionError, options);
    if (!ok) {
      return fail(std::string(modelRouteName(route.kind)) +
                  (fromBytes ? " MnnSession.loadFromBytes failed: " : " MnnSession.load failed: ") + sessionError);
    }
    // Replaces an earlier session of the same kind; of duplicates in one list the last one stays.
    s.sessions[keyOf(route.kind)] = std::move(session);
    s.specs[keyOf(route.kind)] = route.spec;
  }
  // Reached only when every route has loaded; a failure leaves the flag as it was before the call.
  s.loaded = true;
  return true;
}

DetectorResult CardDetector::detect(const FrameInput& frame, ModelRouteKind routeKind,
                                    DetectorTrace* trace) {
  DetectorResult result;
  if (!state_) return result;
  State& s = *state_;
  // Filled before the early returns, so a caller sees the thresholds in force even when no model
  // runs.
  if (trace != nullptr) {
    *trace = DetectorTrace{};
    trace->confThreshold = s.params.confThreshold;
    trace->nmsIouThreshold = s.params.nmsIouThreshold;
    trace->maxDetections = s.params.maxDetections;
  }
  if (!s.loaded) return result;

  auto found = s.sessions.find(keyOf(routeKind));
  // A route without its own session falls back to the legacy full model if one was loaded.
  if (found == s.sessions.end()) found = s.sessions.find(keyOf(ModelRouteKind::LegacyFull));
  if (found == s.sessions.end()) return result;
  // Reports the route actually used: a Packed320 request served by the fallback answers
  // LegacyFull.
  result.routeKind = static_cast<ModelRouteKind>(found->first);
  MnnSession& session = *found->second;
  const ModelSpec& spec = s.specs[found->first];

  result.letterbox = computeLetterbox(frame.width, frame.height, spec);
  const float* input = session.prepareInput(frame, result.letterbox);
  if (input == nullptr) return result;
  // The input must be prepared first, and the difference and reuse flag are read after the run so
  // that they describe this frame.
  const MnnOutput output = session.run(input);
  result.inputDiff = session.lastInputDiff();
  result.outputReused = session.lastOutputReused();
  if (output.valid) result.detections = decodeDetections(output.data, output.shape, spec, s.params, trace);
  return result;
}

void CardDetector::setInputReuse(float eps, int32_t maxMs) {
  if (!state_) return;
  // Kept in the parameters as well, so params() agrees with the sessions; the next loadRoutes
  // overwrites both values with its own.
  state_->params.inputReuseEps = eps;
  state_->params.inputReuseMaxMs = maxMs;
  for (auto& [kind, session] : state_->sessions) session->setInputReuse(eps, maxMs);
}

DetectorParams CardDetector::params() const { return state_ ? state_->params : DetectorParams{}; }

}  // namespace tallyrig::detector
