/*
 * Finds capsule-shaped buttons in one rectangle of a frame, by colour on a reduced copy and by
 * outline at full resolution. probeCapsules picks and checks the rectangle, prepares the colour
 * conversions and masks, then runs two mask searches and the outline search into one shared list.
 * Until finishCandidates runs, boxes are relative to the searched rectangle, which is what makes
 * the duplicate test comparable across the searches. The intermediate pictures live in per-thread
 * scratch storage, so the steps depend on their order: masks and kernels must be ready before
 * searchColourMask reads them.
 */
#include "pipeline/capsule_probe.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "common/box_overlap.h"
#include "config/norm_rect.h"
#include "pipeline/capsule_split.h"

namespace tallyrig::pipeline {
namespace {

// The analysis works on a copy of about this many pixels on the frame's longer side.
constexpr double kAnalysisLongSide = 378.0;
constexpr double kRepeatIou = 0.6;

// A structuring element kept between calls and rebuilt only when its size changes.
struct CachedKernel {
  int size = -1;
  cv::Mat kernel;
  // The returned reference is to the cached matrix, so a later request for another size replaces
  // what it shows.
  const cv::Mat& forSize(int wanted) {
    if (wanted != size) {
      kernel = ellipseKernel(wanted);
      size = wanted;
    }
    return kernel;
  }
};

// Every intermediate picture of a call; each thread keeps its own set so that the
// buffers are allocated once and reused from frame to frame.
struct ProbeScratch {
  // These buffers are overwritten as the steps advance. channels in particular is refilled by
  // every split, so a step must finish with its planes before the next split; differenceMask and
  // saturatedMask have to survive until both have been searched.
  cv::Mat reduced, bgr, lab, hsv, grey;
  cv::Mat bands, labFloat, distance, partial;
  cv::Mat differenceMask, saturatedMask, valueMask;
  cv::Mat closed, cleaned, upscaled, labels, stats, centroids;
  cv::Mat blurred, edges;
  std::vector<cv::Mat> channels;
  CachedKernel closeKernel, openKernel, edgeKernel;
};

// The set belongs to the calling thread, so parallel probes on different threads do not share
// buffers and need no lock.
ProbeScratch& scratch() {
  thread_local ProbeScratch perThread;
  return perThread;
}

// Grows the rectangle on four sides and cuts it to the frame: with x = 10 and a margin of 24 the
// left edge becomes 0, not -14. Sums are 64-bit so that large coordinates cannot overflow. A
// margin below 1 returns the input unclipped, which is why searchRectUsable still checks the
// bounds afterwards.
PixelRect grownRect(const PixelRect& c, int32_t margin, int32_t width, int32_t height) {
  if (margin < 1) return c;
  const auto clampTo = [](int64_t value, int32_t limit) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, 0, std::max(limit, 0)));
  };
  const int32_t left = clampTo(static_cast<int64_t>(c.x) - margin, width);
  const int32_t top = clampTo(static_cast<int64_t>(c.y) - margin, height);
  const int32_t right = clampTo(static_cast<int64_t>(c.x) + c.width + margin, width);
  const int32_t bottom = clampTo(static_cast<int64_t>(c.y) + c.height + margin, height);
  return {left, top, right - left, bottom - top};
}

bool frameUsable(const FrameInput& frame) {
  return frame.pixels != nullptr && frame.width > 0 && frame.height > 0 &&
         static_cast<int64_t>(frame.rowStride) >= 4 * static_cast<int64_t>(frame.width);
}

// The pixel view built from this rectangle does no bounds checking against the frame, so a
// rectangle reaching outside must be refused here.
bool searchRectUsable(const PixelRect& p, const FrameInput& frame) {
  return p.width >= 2 && p.height >= 2 && p.x >= 0 && p.y >= 0 &&
         static_cast<int64_t>(p.x) + p.width <= frame.width && static_cast<int64_t>(p.y) + p.height <= frame.height;
}

// Shrinks a full-resolution kernel along with the picture and keeps it odd, so that it has a
// centre pixel. Base 7 at scale 2 gives 3.5, rounds to 4 and becomes 5; base 5 at scale 3 rounds
// to 2 and is raised to 3.
int oddKernelSize(double base, int32_t scale) {
  if (scale <= 1) return static_cast<int>(base);
  int size = static_cast<int>(std::lround(base / scale));
  if (size < 3) size = 3;
  return size | 1;
}

// An analysis-pixel box in the searched rectangle's full-resolution pixels.
cv::Rect toFullResolution(const cv::Rect& box, const cv::Size& analysis, const PixelRect& p) {
  // Scales by the real size ratio, since the reduced size is rounded. A 101-pixel side analysed as
  // 50 has factor 2.02, so start 10 and length 40 become 20 to 101, where a plain doubling would
  // stop at 100. Both ends are rounded and held inside the rectangle, and the span keeps at least
  // one pixel.
  const auto mapSpan = [](int start, int length, double factor, int limit) {
    const int first = std::clamp(static_cast<int>(std::lround(factor * start)), 0, limit - 1);
    int last = std::min(static_cast<int>(std::lround(factor * (start + length))), limit);
    if (last <= first) last = first + 1;
    return std::pair<int, int>{first, last};
  };
  const auto [left, right] =
      mapSpan(box.x, box.width, static_cast<double>(p.width) / analysis.width, p.width);
  const auto [top, bottom] =
      mapSpan(box.y, box.height, static_cast<double>(p.height) / analysis.height, p.height);
  return {left, top, right - left, bottom - top};
}

// The rectangle's background colour: the per-channel median of its top and bottom
// bands, where a button row leaves the client's backdrop showing.
cv::Scalar backgroundLab(const cv::Mat& lab, double bandFraction, ProbeScratch& s) {
  const int rows = lab.rows;
  int band = static_cast<int>(rows * bandFraction);
  // In a picture shorter than the band both ranges cover the whole of it; every row then counts
  // twice, which leaves the median unchanged.
  if (band < 3) band = 3;
  cv::vconcat(lab.rowRange(0, std::min(rows, band)), lab.rowRange(std::max(0, rows - band), rows), s.bands);
  cv::split(s.bands, s.channels);
  return {channelMedian(s.channels[0]), channelMedian(s.channels[1]), channelMedian(s.channels[2])};
}

void buildColourMasks(const config::TurnPromptConfig& settings, ProbeScratch& s) {
  const cv::Scalar background = backgroundLab(s.lab, settings.bgBandFrac, s);
  // Float is needed because an 8-bit subtraction would cut negative differences to 0 and lose
  // pixels darker than the background.
  s.lab.convertTo(s.labFloat, CV_32F);
  cv::subtract(s.labFloat, background, s.labFloat);
  cv::split(s.labFloat, s.channels);
  // Two magnitudes in a row give the three-channel Euclidean distance: differences of 3, 4 and 12
  // make 5 first, then 13, which is compared with deltaE.
  cv::magnitude(s.channels[0], s.channels[1], s.partial);
  cv::magnitude(s.partial, s.channels[2], s.distance);
  cv::compare(s.distance, settings.deltaE, s.differenceMask, cv::CMP_GT);

  cv::split(s.hsv, s.channels);
  // satMin and valMin are shares of full scale, while the 8-bit saturation and value planes run to
  // 255.
  cv::compare(s.channels[1], settings.satMin * 255.0, s.saturatedMask, cv::CMP_GE);
  cv::compare(s.channels[2], settings.valMin * 255.0, s.valueMask, cv::CMP_GE);
  cv::bitwise_and(s.saturatedMask, s.valueMask, s.saturatedMask);
}

// Holds references to locals of probeCapsules, so it must not outlive that call. Both mask
// searches append to the same candidates.
struct ColourSearch {
  const config::TurnPromptConfig& settings;
  const CapsuleLimits& limits;
  const PixelRect& searched;
  int32_t scale;
  HorizontalEdgeMap& edges;
  std::vector<CapsuleCandidate>& candidates;
};

// box and scale describe the mask being measured, fullBox the same blob at full resolution; the
// shape is judged on the former and the latter is stored.
void addColourCandidate(const ColourSearch& search, const cv::Mat& mask, const cv::Rect& box, int32_t scale,
                        const cv::Rect& fullBox) {
  CapsuleShape shape;
  if (!checkCapsuleShape(mask, box, search.settings, scale, search.limits, &shape)) return;
  CapsuleCandidate candidate;
  candidate.x = fullBox.x;
  candidate.y = fullBox.y;
  candidate.w = fullBox.width;
  candidate.h = fullBox.height;
  // One mask pixel stands for scale x scale full-resolution pixels: 300 pixels at scale 3 count as
  // 2,700. This keeps areas comparable in the final sort.
  candidate.area = cv::countNonZero(mask(box)) * scale * scale;
  candidate.aspect = shape.aspect;
  candidate.fill = shape.fill;
  candidate.thickness = shape.thickness;
  candidate.kind = "color";
  insertCapsuleCandidate(search.candidates, candidate, search.limits);
}

// Closing comes first to fill small holes such as lettering, then opening removes specks and thin
// bridges. The kernels are read as they stand, so the caller must have sized them for this scale.
void searchColourMask(const ColourSearch& search, const cv::Mat& mask, ProbeScratch& s) {
  const int32_t j = search.scale;
  const cv::Point centre(-1, -1);
  // This special value makes pixels beyond the picture neutral, so blobs touching its edge are not
  // eroded from outside.
  const cv::Scalar border = cv::morphologyDefaultBorderValue();
  cv::morphologyEx(mask, s.closed, cv::MORPH_CLOSE, s.closeKernel.kernel, centre, 1, cv::BORDER_CONSTANT, border);
  cv::morphologyEx(s.closed, s.cleaned, cv::MORPH_OPEN, s.openKernel.kernel, centre, 1, cv::BORDER_CONSTANT,
                   border);
  const int count = cv::connectedComponentsWithStats(s.cleaned, s.labels, s.stats, s.centroids, 8, CV_32S);
  bool upscaled = false;
  const CapsuleLimits& limits = search.limits;
  // Label 0 is the background.
  for (int label = 1; label < count; ++label) {
    const cv::Rect box(s.stats.at<int>(label, cv::CC_STAT_LEFT), s.stats.at<int>(label, cv::CC_STAT_TOP),
                       s.stats.at<int>(label, cv::CC_STAT_WIDTH), s.stats.at<int>(label, cv::CC_STAT_HEIGHT));
    // Blobs that are too small or too tall are dropped, but too wide ones are kept, since they may
    // be several buttons joined together.
    if (j * box.width < limits.minWidthPx || j * box.height < limits.minHeightPx ||
        j * box.height > limits.maxHeightPx) {
      continue;
    }
    const bool merged = j * box.width > limits.maxWidthPx ||
                        static_cast<double>(box.width) / box.height > search.settings.maxAspect;
    if (!merged) {
      const cv::Rect fullBox = j == 1 ? box : toFullResolution(box, s.cleaned.size(), search.searched);
      addColourCandidate(search, s.cleaned, box, j, fullBox);
      continue;
    }
    // Several capsules side by side: cut at full resolution, where the gaps between
    // buttons are wide enough to see.
    const cv::Mat* fullMask = &s.cleaned;
    cv::Rect fullBlob = box;
    if (j > 1) {
      // Enlarged at most once per mask, and only if a merged blob turns up. The flag is local
      // because the buffer may still hold the previous mask. Nearest-neighbour sampling keeps the
      // mask two-valued.
      if (!upscaled) {
        cv::resize(s.cleaned, s.upscaled, cv::Size(search.searched.width, search.searched.height), 0, 0,
                   cv::INTER_NEAREST);
        upscaled = true;
      }
      fullMask = &s.upscaled;
      fullBlob = toFullResolution(box, s.cleaned.size(), search.searched);
    }
    // The pieces are already in full-resolution pixels, so they are measured with scale 1 and
    // serve as their own full box.
    for (const cv::Rect& piece : splitMergedCapsules(*fullMask, fullBlob, search.settings, limits, search.edges)) {
      addColourCandidate(search, *fullMask, piece, 1, piece);
    }
  }
}

// Works on the full-resolution grey picture, so its boxes need no scaling. Thickness is not
// measured and stays 0, which limits an outline's score to 0.6 x fill.
void searchOutlines(const config::TurnPromptConfig& settings, const CapsuleLimits& limits, ProbeScratch& s,
                    std::vector<CapsuleCandidate>& candidates) {
  cv::medianBlur(s.grey, s.blurred, 3);
  cv::Canny(s.blurred, s.edges, settings.edgeLo, settings.edgeHi, 3, false);
  // Closing bridges gaps in an outline; a broken one would enclose little area and fail the area
  // test below.
  if (settings.edgeClosePx > 0) {
    cv::morphologyEx(s.edges, s.edges, cv::MORPH_CLOSE, s.edgeKernel.forSize(settings.edgeClosePx),
                     cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  }
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(s.edges, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  std::vector<cv::Point> hull;
  for (const std::vector<cv::Point>& contour : contours) {
    const cv::Rect box = cv::boundingRect(contour);
    const double area = std::fabs(cv::contourArea(contour));
    const double aspect = box.height < 1 ? 0.0 : static_cast<double>(box.width) / box.height;
    const double extent =
        box.width < 1 || box.height < 1 ? 0.0 : area / (static_cast<double>(box.width) * box.height);
    if (area < settings.edgeMinArea) continue;
    if (box.width > limits.maxWidthPx || box.height > limits.maxHeightPx || box.width < limits.minWidthPx ||
        box.height < limits.minHeightPx) {
      continue;
    }
    if (aspect < settings.minAspect || aspect > settings.maxAspect) continue;
    if (extent < settings.edgeExtentMin || extent > settings.edgeExtentMax) continue;
    // Compares the outline with its convex hull to reject dented shapes: an area of 900 in a hull
    // of 1,000 has solidity 0.9.
    cv::convexHull(contour, hull);
    const double hullArea = std::fabs(cv::contourArea(hull));
    if (hullArea <= 0.0 || area / hullArea < settings.edgeSolidityMin) continue;
    CapsuleCandidate candidate;
    candidate.x = box.x;
    candidate.y = box.y;
    candidate.w = box.width;
    candidate.h = box.height;
    candidate.area = static_cast<int32_t>(area);
    candidate.aspect = aspect;
    candidate.fill = extent;
    candidate.kind = "edge";
    insertCapsuleCandidate(candidates, candidate, limits);
  }
}

// Candidates move to frame pixels; one closer than the margin to the configured
// rectangle's border (or reaching outside it) says the rectangle is drawn too tight.
void finishCandidates(CapsuleProbeResult& result, const PixelRect& configured, int32_t margin) {
  for (CapsuleCandidate& candidate : result.candidates) {
    // The shift comes first because the configured rectangle is in frame pixels. With its left
    // edge at 100 and a margin of 4, a candidate at 102 is 2 pixels in and marks the rectangle
    // tight; one at 95 gives -5 and does too.
    candidate.x += result.roi.x;
    candidate.y += result.roi.y;
    const bool atBorder = candidate.x - configured.x < margin || candidate.y - configured.y < margin ||
                          (configured.x + configured.width) - (candidate.x + candidate.w) < margin ||
                          (configured.y + configured.height) - (candidate.y + candidate.h) < margin;
    if (atBorder) result.roiTight = true;
    candidate.score = 0.6 * candidate.fill + 0.4 * candidate.thickness;
  }
}

}  // namespace

int32_t capsuleAnalysisScale(int32_t frameWidth, int32_t frameHeight, const PixelRect& searched) {
  // A 1920-pixel side gives 1920 / 378 = 5.08, so 5 is tried first. A searched height of 14 leaves
  // 2 pixels at 5 but 3 at 4, so 4 is returned.
  const int32_t d = static_cast<int32_t>(std::floor(std::max(frameWidth, frameHeight) / kAnalysisLongSide));
  for (int32_t j = d; j >= 2; --j) {
    if (searched.width / j >= 3 && searched.height / j >= 3) return j;
  }
  return 1;
}

void insertCapsuleCandidate(std::vector<CapsuleCandidate>& candidates, const CapsuleCandidate& candidate,
                            const CapsuleLimits& limits) {
  if (candidate.w < limits.minWidthPx || candidate.w > limits.maxWidthPx || candidate.h < limits.minHeightPx ||
      candidate.h > limits.maxHeightPx) {
    return;
  }
  const PixelRect box{candidate.x, candidate.y, candidate.w, candidate.h};
  for (const CapsuleCandidate& listed : candidates) {
    // Two 100 x 40 boxes shifted sideways by 20 share 3,200 of 4,800 pixels, or 0.67, and count as
    // repeats; shifted by 30 they reach 0.54 and both stay.
    if (intersectionOverUnion(box, PixelRect{listed.x, listed.y, listed.w, listed.h}) >= kRepeatIou) return;
  }
  candidates.push_back(candidate);
}

double channelMedian(const cv::Mat& channel) {
  if (channel.empty()) return 0.0;
  cv::Mat values;
  // A view into a larger picture is not continuous and cannot be reshaped in place.
  (channel.isContinuous() ? channel : channel.clone()).reshape(1, 1).convertTo(values, CV_32F);
  float* first = values.ptr<float>();
  float* last = first + values.total();
  // Index total / 2 of the ordered values: 1, 3, 5, 9 gives 5. The reordering touches the float
  // copy, not the caller's image.
  float* middle = first + values.total() / 2;
  std::nth_element(first, middle, last);
  return *middle;
}

cv::Mat ellipseKernel(int size) {
  if (size <= 0) return {};
  return cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(size, size));
}

CapsuleProbeResult probeCapsules(const FrameInput& frame, const config::TurnPromptConfig& settings) {
  CapsuleProbeResult result;
  const config::NormRect* rect = nullptr;
  if (config::isValidNormRect(settings.roi)) {
    rect = &settings.roi;
    result.source = "roi";
  } else if (config::isValidNormRect(settings.fallbackRoi)) {
    rect = &settings.fallbackRoi;
    result.source = "roi_fallback";
  } else {
    result.reason = "disabled";
    return result;
  }
  const PixelRect configured = config::toPixelRectFloorCeil(*rect, frame.width, frame.height);
  result.roi = grownRect(configured, settings.roiMarginPx, frame.width, frame.height);
  if (!frameUsable(frame) || !searchRectUsable(result.roi, frame)) {
    result.reason = "degenerate";
    return result;
  }

  const PixelRect& p = result.roi;
  const CapsuleLimits limits = capsuleLimitsFor(frame.width, settings);
  const int32_t j = capsuleAnalysisScale(frame.width, frame.height, p);
  ProbeScratch& s = scratch();
  // A view of the frame's own bytes, not a copy, so the frame must stay alive during the call. The
  // const_cast satisfies the constructor; the pixels are only read.
  const cv::Mat searched(p.height, p.width, CV_8UC4,
                         const_cast<uint8_t*>(frame.pixels) + static_cast<size_t>(p.y) * frame.rowStride +
                             4 * static_cast<size_t>(p.x),
                         static_cast<size_t>(frame.rowStride));
  const cv::Mat* analysis = &searched;
  if (j > 1) {
    cv::resize(searched, s.reduced, cv::Size(), 1.0 / j, 1.0 / j, cv::INTER_AREA);
    analysis = &s.reduced;
  }
  cv::cvtColor(*analysis, s.bgr, cv::COLOR_RGBA2BGR);
  cv::cvtColor(s.bgr, s.lab, cv::COLOR_BGR2Lab);
  cv::cvtColor(s.bgr, s.hsv, cv::COLOR_BGR2HSV);
  // Grey stays at full resolution even when the colours are reduced, because the outline search
  // and the cutting of merged blobs work there.
  if (j > 1) {
    cv::cvtColor(searched, s.grey, cv::COLOR_RGBA2GRAY);
  } else {
    cv::cvtColor(s.bgr, s.grey, cv::COLOR_BGR2GRAY);
  }
  if (s.bgr.empty() || s.lab.empty() || s.hsv.empty() || s.grey.empty()) {
    result.reason = "degenerate";
    return result;
  }

  buildColourMasks(settings, s);
  s.closeKernel.forSize(oddKernelSize(7, j));
  s.openKernel.forSize(oddKernelSize(5, j));
  HorizontalEdgeMap edges(s.grey);
  const ColourSearch search{settings, limits, p, j, edges, result.candidates};
  searchColourMask(search, s.differenceMask, s);
  searchColourMask(search, s.saturatedMask, s);
  searchOutlines(settings, limits, s, result.candidates);

  // Largest area first, then higher fill; full ties keep the order in which the searches found
  // them.
  std::stable_sort(result.candidates.begin(), result.candidates.end(),
                   [](const CapsuleCandidate& a, const CapsuleCandidate& b) {
                     if (a.area != b.area) return a.area > b.area;
                     return a.fill > b.fill;
                   });
  // A negative maximum counts as 0, which empties the list and ends in "no_candidate".
  if (result.candidates.size() > static_cast<size_t>(std::max(settings.maxCandidates, 0))) {
    result.candidates.resize(static_cast<size_t>(std::max(settings.maxCandidates, 0)));
  }
  // Runs after the cap, so a dropped candidate cannot mark the rectangle as too tight.
  finishCandidates(result, configured, settings.roiTightEdgePx);
  result.present = !result.candidates.empty();
  result.reason = result.present ? "present" : "no_candidate";
  return result;
}

}  // namespace tallyrig::pipeline
