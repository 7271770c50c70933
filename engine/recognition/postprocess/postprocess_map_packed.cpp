#include "recognition/postprocess/postprocess_map_packed.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "common/format_string.h"
#include "common/log.h"
#include "recognition/postprocess/postprocess_duplicates.h"
#include "recognition/postprocess/postprocess_map_trace.h"

namespace tallyrig::postprocess {
namespace {

using planning::PlanTile;

constexpr const char* kFunction = "tallyrig::postprocess::mapPacked";
// Canvas coordinates are limited to this range before they become integers, far beyond
// any canvas, so that a wild box cannot overflow.
constexpr double kCoordinateLimit = 1e9;

const MapTraceSettings& traceSettings() {
  static const MapTraceSettings settings = readMapTraceSettings();
  return settings;
}

void trace(const std::string& line) { TR_LOG_DEBUG(kFunction, "{}", line); }

struct PixelBox {
  int64_t x1 = 0;
  int64_t y1 = 0;
  int64_t x2 = 0;
  int64_t y2 = 0;
};

int64_t truncated(double value) {
  return static_cast<int64_t>(std::trunc(std::clamp(value, -kCoordinateLimit, kCoordinateLimit)));
}

bool isFiniteBox(const CardDetection& d) {
  return std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.w) && std::isfinite(d.h);
}

PixelBox canvasBoxOf(const CardDetection& d, float side) {
  return {truncated(d.x * side), truncated(d.y * side), truncated((d.x + d.w) * side),
          truncated((d.y + d.h) * side)};
}

PixelBox overlapWith(const PlanTile& tile, const PixelBox& box) {
  return {std::max<int64_t>(tile.packedX1, box.x1), std::max<int64_t>(tile.packedY1, box.y1),
          std::min<int64_t>(tile.packedX2, box.x2), std::min<int64_t>(tile.packedY2, box.y2)};
}

int64_t areaOf(const PixelBox& b) {
  return std::max<int64_t>(b.x2 - b.x1, 0) * std::max<int64_t>(b.y2 - b.y1, 0);
}

bool hasVisibleText(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return std::isspace(static_cast<unsigned char>(c)) == 0; });
}

struct Mapped {
  int64_t left, top, right, bottom;
  double scaleX, scaleY;
};

// Only the overlapping part of the card box is mapped; both scales are guarded
// against an empty packed side.
Mapped mapThroughTile(const PlanTile& tile, const PixelBox& overlap) {
  Mapped m{};
  const int64_t srcW = std::max<int64_t>(int64_t{tile.srcX2} - tile.srcX1, 0);
  const int64_t srcH = std::max<int64_t>(int64_t{tile.srcY2} - tile.srcY1, 0);
  const int64_t packedW = std::max<int64_t>(int64_t{tile.packedX2} - tile.packedX1, 1);
  const int64_t packedH = std::max<int64_t>(int64_t{tile.packedY2} - tile.packedY1, 1);
  m.scaleX = static_cast<double>(srcW) / static_cast<double>(packedW);
  m.scaleY = static_cast<double>(srcH) / static_cast<double>(packedH);
  auto mapX = [&](int64_t x) {
    const int64_t v = tile.srcX1 + truncated(static_cast<double>(x - tile.packedX1) * m.scaleX);
    return std::clamp<int64_t>(v, tile.srcX1, tile.srcX2);
  };
  auto mapY = [&](int64_t y) {
    const int64_t v = tile.srcY1 + truncated(static_cast<double>(y - tile.packedY1) * m.scaleY);
    return std::clamp<int64_t>(v, tile.srcY1, tile.srcY2);
  };
  m.left = mapX(overlap.x1);
  m.top = mapY(overlap.y1);
  m.right = mapX(overlap.x2);
  m.bottom = mapY(overlap.y2);
  return m;
}

void traceTile(int index, const PlanTile& t, int64_t area) {
  trace(formatString(
      "[mapPacked-trace] tile[%d] packed=(%d,%d,%d,%d) src=(%d,%d,%d,%d) overlapArea=%lld\n", index,
      t.packedX1, t.packedY1, t.packedX2, t.packedY2, t.srcX1, t.srcY1, t.srcX2, t.srcY2,
      static_cast<long long>(area)));
}

void traceNoTile(const CardDetection& d, const PixelBox& c) {
  trace(formatString(
      "[mapPacked-trace] DROP (bestTile=nullptr) label=%s conf=%.8f "
      "card.bounds=(x=%.8f,y=%.8f,w=%.8f,h=%.8f) canvasBox=(%lld,%lld,%lld,%lld)\n",
      d.label.c_str(), d.confidence, d.x, d.y, d.w, d.h, static_cast<long long>(c.x1),
      static_cast<long long>(c.y1), static_cast<long long>(c.x2), static_cast<long long>(c.y2)));
}

void traceEmptyOverlap(const CardDetection& d, int bestIndex, const PixelBox& c, const PlanTile& t) {
  trace(formatString(
      "[mapPacked-trace] DROP (overlap empty) label=%s conf=%.8f bestTileIdx=%d "
      "canvasBox=(%lld,%lld,%lld,%lld) packed=(%d,%d,%d,%d)\n",
      d.label.c_str(), d.confidence, bestIndex, static_cast<long long>(c.x1),
      static_cast<long long>(c.y1), static_cast<long long>(c.x2), static_cast<long long>(c.y2),
      t.packedX1, t.packedY1, t.packedX2, t.packedY2));
}

void traceMapped(const CardDetection& in, const CardDetection& out, const PixelBox& c, int bestIndex,
                 const PlanTile& t, const Mapped& m, const PixelBox& o, int64_t width,
                 int64_t height) {
  trace(formatString(
      "[mapPacked-trace] MAP label=%s conf=%.8f classId=%d card.bounds=(x=%.8f,y=%.8f,w=%.8f,h=%.8f) "
      "canvasBox=(%lld,%lld,%lld,%lld) bestTileIdx=%d packed=(%d,%d,%d,%d) src=(%d,%d,%d,%d) "
      "scaleX=%.10f scaleY=%.10f overlap=(%lld,%lld,%lld,%lld) mapLeft=%lld mapTop=%lld "
      "mapRight=%lld mapBottom=%lld srcW=%lld srcH=%lld out.bounds=(x=%.8f,y=%.8f,w=%.8f,h=%.8f)\n",
      in.label.c_str(), in.confidence, in.classId, in.x, in.y, in.w, in.h,
      static_cast<long long>(c.x1), static_cast<long long>(c.y1), static_cast<long long>(c.x2),
      static_cast<long long>(c.y2), bestIndex, t.packedX1, t.packedY1, t.packedX2, t.packedY2,
      t.srcX1, t.srcY1, t.srcX2, t.srcY2, m.scaleX, m.scaleY, static_cast<long long>(o.x1),
      static_cast<long long>(o.y1), static_cast<long long>(o.x2), static_cast<long long>(o.y2),
      static_cast<long long>(m.left), static_cast<long long>(m.top),
      static_cast<long long>(m.right), static_cast<long long>(m.bottom),
      static_cast<long long>(width), static_cast<long long>(height), out.x, out.y, out.w, out.h));
}

bool traceIsOnFor(const MapTraceSettings& settings, const CardDetection& d) {
  if (!settings.enabled) return false;
  return !settings.yRangeSet || (settings.yMin <= d.y && d.y <= settings.yMax);
}

}  // namespace

std::vector<CardDetection> mapPacked(const std::vector<CardDetection>& detections,
                                     const planning::DetectorInputPlan& plan, int frameWidth,
                                     int frameHeight, uint64_t* droppedCounter) {
  const MapTraceSettings& settings = traceSettings();
  auto drop = [&] {
    if (droppedCounter != nullptr) *droppedCounter += 1;
  };
  if (frameWidth < 1 || frameHeight < 1) {
    for (size_t i = 0; i < detections.size(); ++i) drop();
    return {};
  }
  const int32_t canvasSize = plan.layout.canvasSize;
  const float side = canvasSize < 2 ? 1.0f : static_cast<float>(canvasSize);
  const float frameW = static_cast<float>(frameWidth);
  const float frameH = static_cast<float>(frameHeight);
  const std::vector<PlanTile>& tiles = plan.layout.tiles;

  std::vector<CardDetection> mapped;
  mapped.reserve(detections.size());
  for (const CardDetection& card : detections) {
    const bool tracing = traceIsOnFor(settings, card);
    if (!isFiniteBox(card)) {
      drop();
      continue;
    }
    const PixelBox canvasBox = canvasBoxOf(card, side);

    int bestIndex = -1;
    int64_t bestArea = 0;
    for (size_t i = 0; i < tiles.size(); ++i) {
      const int64_t area = areaOf(overlapWith(tiles[i], canvasBox));
      if (tracing) traceTile(static_cast<int>(i), tiles[i], area);
      if (area > bestArea) {  // strictly larger: the first tile wins ties
        bestArea = area;
        bestIndex = static_cast<int>(i);
      }
    }
    if (bestIndex < 0) {
      if (tracing) traceNoTile(card, canvasBox);
      drop();
      continue;
    }
    const PlanTile& tile = tiles[static_cast<size_t>(bestIndex)];
    const PixelBox overlap = overlapWith(tile, canvasBox);
    if (overlap.x2 <= overlap.x1 || overlap.y2 <= overlap.y1) {
      if (tracing) traceEmptyOverlap(card, bestIndex, canvasBox, tile);
      drop();
      continue;
    }

    const Mapped m = mapThroughTile(tile, overlap);
    const int64_t width = std::max<int64_t>(m.right - m.left, 0);
    const int64_t height = std::max<int64_t>(m.bottom - m.top, 0);
    CardDetection out = card;
    out.x = static_cast<float>(m.left) / frameW;
    out.y = static_cast<float>(m.top) / frameH;
    out.w = static_cast<float>(width) / frameW;
    out.h = static_cast<float>(height) / frameH;
    out.source_region_id = hasVisibleText(tile.regionId) ? std::optional(tile.regionId) : std::nullopt;
    out.track_id = tile.trackId.empty() ? std::nullopt : std::optional(tile.trackId);
    out.source_area_type = tile.areaType.empty() ? std::nullopt : std::optional(tile.areaType);
    if (tracing) traceMapped(card, out, canvasBox, bestIndex, tile, m, overlap, width, height);
    mapped.push_back(std::move(out));
  }
  return suppressDuplicateDetections(mapped, kMapIouThreshold, kMapContainmentThreshold);
}

}  // namespace tallyrig::postprocess
