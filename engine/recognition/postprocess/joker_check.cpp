#include "recognition/postprocess/joker_check.h"

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <typeinfo>

namespace tallyrig::postprocess {
namespace {

constexpr float kInsetRatio = 0.15f;
constexpr int64_t kSamplesPerSide = 32;
constexpr int64_t kMinBoxPixels = 4;
constexpr double kNearThresholdDistance = 3.0;
constexpr int32_t kBigJokerClass = 26;
constexpr int32_t kSmallJokerClass = 27;

bool imageIsUsable(const FrameInput& image) {
  return image.pixels != nullptr && image.width >= 1 && image.height >= 1 &&
         int64_t{image.rowStride} >= 4 * int64_t{image.width};
}

// trunc(value) for a finite float, limited to lo..hi before the conversion so that a
// far-away box cannot overflow the integer.
int64_t truncLimited(float value, int64_t lo, int64_t hi) {
  if (value <= static_cast<float>(lo)) return lo;
  if (value >= static_cast<float>(hi)) return hi;
  return static_cast<int64_t>(std::trunc(value));
}

struct Span {
  int64_t begin = 0;
  int64_t end = 0;
};

// The pixel span of [origin, origin + length) on a side of `side` pixels: the start
// clamped into the side, the end into start + 1..side.
Span pixelSpan(int32_t side, float origin, float length) {
  const float sideF = static_cast<float>(side);
  Span span;
  span.begin = truncLimited(sideF * origin, -1, side);
  if (span.begin >= side) span.begin = side - 1;
  if (span.begin < 0) span.begin = 0;
  span.end = truncLimited(sideF * (origin + length), -1, int64_t{side} + 1);
  if (span.end > side) {
    span.end = side;
  } else {
    span.end = std::max(span.end, span.begin + 1);
  }
  return span;
}

Span inset(const Span& span) {
  const int64_t by = static_cast<int64_t>(static_cast<float>(span.end - span.begin) * kInsetRatio);
  return {span.begin + by, span.end - by};
}

// Mean redness of the darkest fifth of the samples, found through luminance bins.
double darkestFifthRedness(const FrameInput& image, const Span& cols, const Span& rows) {
  std::array<int64_t, 256> count{};
  std::array<int64_t, 256> redness{};
  const int64_t stepX = std::max<int64_t>((cols.end - cols.begin) / kSamplesPerSide, 1);
  const int64_t stepY = std::max<int64_t>((rows.end - rows.begin) / kSamplesPerSide, 1);
  int64_t samples = 0;
  for (int64_t y = rows.begin; y < rows.end; y += stepY) {
    const uint8_t* row = image.pixels + y * image.rowStride;
    for (int64_t x = cols.begin; x < cols.end; x += stepX) {
      const uint8_t* p = row + 4 * x;
      const int r = p[0];
      const int g = p[1];
      const int b = p[2];
      const int bin = (77 * r + 150 * g + 29 * b) >> 8;
      count[bin] += 1;
      redness[bin] += r - std::max(g, b);
      ++samples;
    }
  }
  const int64_t k = std::max<int64_t>(samples / 5, 1);
  int64_t remaining = k;
  double sum = 0.0;
  for (int bin = 0; bin < 256; ++bin) {
    if (count[bin] == 0) continue;
    const int64_t taken = std::min(remaining, count[bin]);
    sum += static_cast<double>(taken) * static_cast<double>(redness[bin]) /
           static_cast<double>(count[bin]);
    if (remaining <= count[bin]) break;
    remaining -= taken;
  }
  return sum / static_cast<double>(k);
}

std::string typeNameOf(const std::exception& error) {
  const char* mangled = typeid(error).name();
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

JokerCorrection correctionFor(const CardDetection& detection, const std::string& originalLabel) {
  JokerCorrection record;
  record.originalLabel = originalLabel;
  record.label = originalLabel;
  record.x = detection.x;
  record.y = detection.y;
  record.w = detection.w;
  record.h = detection.h;
  return record;
}

void checkOne(const FrameInput& image, CardDetection& detection, JokerReport& report) {
  const std::string originalLabel = detection.label;
  JokerCorrection record = correctionFor(detection, originalLabel);
  try {
    const auto verdict = joker_reclassifier(image, detection.x, detection.y, detection.w, detection.h);
    if (!verdict) {
      report.invalidRoi += 1;
      record.status = "fallback_invalid_roi";
      report.corrections.push_back(std::move(record));
      return;
    }
    const double distance = std::abs(verdict->score - kJokerRednessThreshold);
    if (distance < kNearThresholdDistance) report.nearThreshold += 1;
    if (!report.minThresholdDistance || *report.minThresholdDistance > distance) {
      report.minThresholdDistance = distance;
    }
    if (verdict->label == originalLabel) {
      report.unchanged += 1;
      record.status = "unchanged";
    } else {
      record.status = "corrected";
      if (originalLabel == "D") {
        report.correctedFromD += 1;
      } else {
        report.correctedFromX += 1;
      }
    }
    record.label = verdict->label;
    record.score = verdict->score;
    record.thresholdDistance = distance;
    report.corrections.push_back(std::move(record));
    detection.label = verdict->label;
    detection.classId = verdict->label == "D" ? kBigJokerClass : kSmallJokerClass;
  } catch (const std::exception& error) {
    report.errors += 1;
    report.lastError = typeNameOf(error);
    JokerCorrection failed = correctionFor(detection, originalLabel);
    failed.status = "fallback_error";
    failed.error = report.lastError;
    report.corrections.push_back(std::move(failed));
  }
}

}  // namespace

std::optional<JokerVerdict> joker_reclassifier(const FrameInput& image, float x,
                                               float y, float w, float h) {
  if (!imageIsUsable(image)) return std::nullopt;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) {
    throw std::invalid_argument("joker_reclassifier: non-finite bounds");
  }
  const Span cols = pixelSpan(image.width, x, w);
  const Span rows = pixelSpan(image.height, y, h);
  if (cols.end - cols.begin < kMinBoxPixels || rows.end - rows.begin < kMinBoxPixels) {
    return std::nullopt;
  }
  const Span innerCols = inset(cols);
  const Span innerRows = inset(rows);
  if (innerCols.end <= innerCols.begin || innerRows.end <= innerRows.begin) return std::nullopt;

  JokerVerdict verdict;
  verdict.score = darkestFifthRedness(image, innerCols, innerRows);
  verdict.label = verdict.score > kJokerRednessThreshold ? "D" : "X";
  return verdict;
}

void reclassifyJokers(const FrameInput& image, std::vector<CardDetection>& detections,
                      JokerReport* report) {
  JokerReport scratch;
  JokerReport& out = report != nullptr ? *report : scratch;
  for (CardDetection& detection : detections) {
    if (detection.label != "D" && detection.label != "X") continue;
    out.examined += 1;
    checkOne(image, detection, out);
  }
}

}  // namespace tallyrig::postprocess
