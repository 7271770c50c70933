/*
 * Works through the special areas in priority order, each one editing the region list left by
 * those before it. An area first takes out the pass regions it displaces, then, in full-area mode,
 * adds its own records unless they overlap special records already in the list. The sourceProbe of
 * a region drives both steps: only normal regions are removed, and only the others block an
 * addition.
 */
#include "regions/show_card_merge.h"

#include <algorithm>
#include <cmath>

namespace tallyrig::regions {
namespace {

// Edges in 64 bits, because x + w of a region may not fit in int. Right and bottom are exclusive.
struct Box {
  int64_t left = 0;
  int64_t top = 0;
  int64_t right = 0;
  int64_t bottom = 0;
};

Box boxOf(const ActiveRegion& region) {
  return {region.x, region.y, int64_t{region.x} + region.w, int64_t{region.y} + region.h};
}

// Strict comparisons, so boxes that merely share an edge, one ending at 100 and the other starting
// there, don't overlap.
bool overlaps(const Box& a, const Box& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Shared edges count as inside here, so a region equal to the area is inside it.
bool inside(const Box& region, const Box& area) {
  return region.left >= area.left && region.top >= area.top && region.right <= area.right &&
         region.bottom <= area.bottom;
}

bool isShowCardArea(std::string_view name) {
  return name == "opposite_show_card" || name == "left1_show_card" || name == "left2_show_card" ||
         name == "right1_show_card" || name == "right2_show_card";
}

int64_t edge(double value, int64_t limit) {
  // std::clamp would pass NaN through, and converting that to an integer is undefined.
  if (std::isnan(value)) return 0;
  return static_cast<int64_t>(std::clamp(value, 0.0, static_cast<double>(limit)));
}

Box areaBox(const SpecialAreaProbe& probe, int64_t width, int64_t height) {
  const config::NormRect& r = probe.rect;
  return {edge(std::floor(width * r.x), width), edge(std::floor(height * r.y), height),
          edge(std::ceil(width * (r.x + r.w)), width), edge(std::ceil(height * (r.y + r.h)), height)};
}

ActiveRegion fullAreaRecord(const SpecialAreaProbe& probe, const Box& area, int64_t width, int64_t height,
                            int64_t frameIndex, int gridPointCount) {
  const int64_t boxArea = (area.right - area.left) * (area.bottom - area.top);
  ActiveRegion record;
  record.regionId = probe.areaName + "-full-" + std::to_string(frameIndex);
  record.x = static_cast<int>(area.left);
  record.y = static_cast<int>(area.top);
  record.w = static_cast<int>(area.right - area.left);
  record.h = static_cast<int>(area.bottom - area.top);
  record.supportRatio = 1.0;
  record.stableFrameCount = 1;
  record.recordState = "showcard_full_area";
  // The area's share of the frame's sample points, so the planner's point gate sees
  // the area as large as it is.
  const double share = static_cast<double>(gridPointCount) * static_cast<double>(boxArea) /
                       (static_cast<double>(width) * static_cast<double>(height));
  // A 480x270 area of a 1920x1080 frame with 5184 points gets 5184 / 16 = 324. A tiny area still
  // counts one point; without grid points the pixel area stands in, capped to fit int.
  record.samplePointCount = gridPointCount < 1 ? static_cast<int>(std::min<int64_t>(boxArea, INT32_MAX))
                                               : std::max(1, static_cast<int>(std::trunc(share)));
  record.sourceProbe = probe.probeSource;
  record.areaType = probe.areaName;
  return record;
}

}  // namespace

// A lower number is merged earlier, and since earlier additions block later ones, it also decides
// which of two overlapping areas keeps its records.
int areaTypePriority(std::string_view areaName) {
  if (areaName == "dealer_hand") return 0;
  if (areaName == "opposite_show_card") return 1;
  if (areaName == "left1_show_card" || areaName == "left2_show_card") return 2;
  if (areaName == "right1_show_card" || areaName == "right2_show_card") return 3;
  return 10;
}

ShowCardMergeResult mergeShowCardRegions(const std::vector<ActiveRegion>& passRegions,
                                         const std::vector<SpecialAreaProbe>& probes, int frameWidth, int frameHeight,
                                         int64_t frameIndex, int gridPointCount) {
  ShowCardMergeResult result;
  result.regions = passRegions;
  if (probes.empty()) return result;

  std::vector<const SpecialAreaProbe*> ordered;
  for (const SpecialAreaProbe& probe : probes) ordered.push_back(&probe);
  // Stable, so areas of equal priority, such as left1 and left2, keep the order in which the
  // probes came.
  std::stable_sort(ordered.begin(), ordered.end(), [](const SpecialAreaProbe* a, const SpecialAreaProbe* b) {
    return areaTypePriority(a->areaName) < areaTypePriority(b->areaName);
  });
  // At least 1, so the point share in fullAreaRecord never divides by zero.
  const int64_t width = std::max(1, frameWidth);
  const int64_t height = std::max(1, frameHeight);

  for (const SpecialAreaProbe* probe : ordered) {
    const Box area = areaBox(*probe, width, height);
    if (area.right <= area.left || area.bottom <= area.top) continue;
    const bool fullArea = probe->fullScanned && probe->observed;

    std::vector<ActiveRegion> intersecting;
    std::vector<ActiveRegion> kept;
    for (ActiveRegion& region : result.regions) {
      const Box box = boxOf(region);
      if (region.sourceProbe == kNormalRegionSource && fullArea && overlaps(box, area)) {
        // The id is copied before the region is moved from on the next line.
        result.removedIntersectingIds.push_back(region.regionId);
        intersecting.push_back(std::move(region));
      } else if (region.sourceProbe == kNormalRegionSource && !fullArea && inside(box, area)) {
        result.removedInsideIds.push_back(region.regionId);
      } else {
        kept.push_back(std::move(region));
      }
    }
    // Needed before the continue as well, since the old list now holds moved-from regions.
    result.regions = std::move(kept);
    if (!fullArea) continue;

    std::vector<ActiveRegion> additions;
    if (isShowCardArea(probe->areaName)) {
      additions.push_back(fullAreaRecord(*probe, area, width, height, frameIndex, gridPointCount));
      for (const ActiveRegion& region : intersecting) {
        // The full-area record already covers these. Regions that stick out are copied with their
        // whole box, so the part beyond the area still reaches the result.
        if (inside(boxOf(region), area)) continue;
        ActiveRegion copy = region;
        copy.regionId = probe->areaName + "-" + region.regionId;
        copy.recordState = "showcard_intersecting_active";
        // No longer marked as normal, so later areas leave the copy in place and their additions
        // are tested against it.
        copy.sourceProbe = probe->probeSource;
        copy.areaType = probe->areaName;
        additions.push_back(std::move(copy));
      }
    } else {
      // The displaced regions are not copied here; the scan's observations take their place.
      additions = probe->observations;
    }

    // Checked against what earlier probes added, not against each other: the full
    // area and the copies of the regions it cut belong together.
    const size_t existing = result.regions.size();
    for (ActiveRegion& addition : additions) {
      const Box box = boxOf(addition);
      const auto clashes = [&](const ActiveRegion& region) {
        return region.sourceProbe != kNormalRegionSource && overlaps(box, boxOf(region));
      };
      // The range ends at existing, which leaves out what this probe has just appended. Each
      // addition is judged alone, so one may be dropped while the others stay.
      if (std::any_of(result.regions.begin(), result.regions.begin() + static_cast<std::ptrdiff_t>(existing),
                      clashes)) {
        continue;
      }
      result.regions.push_back(std::move(addition));
    }
  }
  return result;
}

}  // namespace tallyrig::regions
