/*
 * Sorts the sampled points of a frame into colour masks and runs a small timer per point that
 * decides whether it counts as a seed. classifySamplePoints reads the state left in previous,
 * writes current and copies it back, so the same pair has to be passed from frame to frame.
 * suppressStaticSeeds then works on current alone, over connected groups of seeds, and takes out
 * those that have lasted too long. A caller that runs it must copy current to previous once more,
 * or the next frame does not see the change.
 */
#include "regions/point_classification.h"

#include <algorithm>

#include "regions/excluded_rects.h"

namespace tallyrig::regions {

namespace {

// An empty rule list matches nothing.
bool matchesAny(const std::vector<ColorRule>& rules, int r, int g, int b) {
  return std::any_of(rules.begin(), rules.end(),
                     [&](const ColorRule& rule) { return rule.matches(r, g, b); });
}

// Sizes just the five vectors that nextSeedState reads; the others stay empty until current is
// copied over them.
void resetPrevious(PointClassification& previous, size_t n) {
  previous = PointClassification{};
  previous.active.assign(n, 0);
  previous.seed.assign(n, 0);
  previous.suppressed.assign(n, 0);
  previous.ageSeconds.assign(n, 0.0);
  previous.cooldownSeconds.assign(n, 0.0);
}

void resetCurrent(PointClassification& current, size_t n, double dtSeconds) {
  current.dtSeconds = dtSeconds;
  current.pointCount = 0;
  current.suppressionNeeded = false;
  current.evidenceIndices.clear();
  for (auto* mask : {&current.active, &current.handCandidate, &current.evidence, &current.seed,
                     &current.suppressed}) {
    mask->assign(n, 0);
  }
  current.ageSeconds.assign(n, 0.0);
  current.cooldownSeconds.assign(n, 0.0);
  // Old colours may stay here, since the point loop writes all three channels of each point it
  // visits.
  current.r.resize(n);
  current.g.resize(n);
  current.b.resize(n);
}

struct SeedState {
  bool seed = false;
  bool suppressed = false;
  double age = 0.0;
  double cooldown = 0.0;
};

// One step of a point's timer. While active, a seed's age grows by dt; once inactive, it stays a
// seed and keeps ageing until the cooldown runs out. With a cooldown setting of 1.0 and a dt of
// 0.5, two inactive frames are still seeds (1.0 to 0.5, then 0.5 to 0.0) and the third is not. A
// suppressed point keeps its flag until it turns active after being inactive.
SeedState nextSeedState(const PointClassification& previous, size_t i, bool active, double dt,
                        double cooldownSetting) {
  const bool wasActive = previous.active[i] != 0;
  const bool carry = wasActive || !active;  // turning active after inactive starts fresh
  const double age0 = carry ? previous.ageSeconds[i] : 0.0;
  double cool0 = carry ? previous.cooldownSeconds[i] : 0.0;
  SeedState next;
  next.suppressed = carry && previous.suppressed[i] != 0;
  // Loads the cooldown only on the frame where an active seed goes inactive; a suppressed point
  // was no seed and gets none.
  if (previous.seed[i] != 0 && wasActive && !active) cool0 = std::max(cooldownSetting, 0.0);

  if (active) {
    next.seed = !next.suppressed;
    next.age = next.seed ? age0 + dt : 0.0;
  } else if (cool0 > 0.0) {
    next.seed = !next.suppressed;
    next.age = next.seed ? age0 + dt : 0.0;
    next.cooldown = std::max(cool0 - dt, 0.0);
  }
  return next;
}

}  // namespace

// The limits are lopsided, so a tint towards red passes more easily than one towards blue: (200,
// 195, 185) passes with r - b = 15, while (185, 195, 200) fails with r - b = -15.
bool isHandGrey(int r, int g, int b) {
  const int spread = std::max({r, g, b}) - std::min({r, g, b});
  return r >= 108 && r <= 221 && g >= 108 && g <= 220 && b >= 108 && b <= 218 && spread <= 24 &&
         r - g >= -13 && r - g <= 13 && r - b >= -8 && r - b <= 20 && g - b >= -8 && g - b <= 15;
}

void classifySamplePoints(const SampleGrid& grid, const uint8_t* pixels,
                          const config::PreprocessSettings& settings,
                          const std::vector<ColorRule>& activeRules,
                          const std::vector<ColorRule>& evidenceRules, bool evidenceEnabled,
                          double dtSeconds, PointClassification& previous,
                          PointClassification& current) {
  const size_t n = static_cast<size_t>(std::max(grid.columns, 0)) *
                   static_cast<size_t>(std::max(grid.rows, 0));
  // State is carried by index, so a changed point count discards it. This also sizes previous on
  // its first use.
  if (previous.active.size() != n || previous.seed.size() != n ||
      previous.suppressed.size() != n || previous.ageSeconds.size() != n ||
      previous.cooldownSeconds.size() != n) {
    resetPrevious(previous, n);
  }
  resetCurrent(current, n, dtSeconds);
  const size_t points = std::min(n, grid.byteOffset.size());
  const bool anyExcluded = !settings.excludedRects.empty();

  for (size_t i = 0; i < points; ++i) {
    ++current.pointCount;
    const uint8_t* pixel = pixels + grid.byteOffset[i];
    const int r = pixel[0];
    const int g = pixel[1];
    const int b = pixel[2];
    current.r[i] = pixel[0];
    current.g[i] = pixel[1];
    current.b[i] = pixel[2];

    const bool active = isNearWhite(r, g, b) || matchesAny(activeRules, r, g, b);
    current.active[i] = active ? 1 : 0;
    current.handCandidate[i] = (active || isHandGrey(r, g, b)) ? 1 : 0;
    const bool excluded =
        anyExcluded && insideAnyRect(settings.excludedRects, grid.x[i], grid.y[i]);
    // Exclusion is tested here because the block for excluded points below does not clear
    // evidence.
    if (evidenceEnabled && !excluded && matchesAny(evidenceRules, r, g, b)) {
      current.evidence[i] = 1;
      current.evidenceIndices.push_back(static_cast<int>(i));
    }

    const SeedState next = nextSeedState(previous, i, active, dtSeconds, settings.cooldownSeconds);
    current.seed[i] = next.seed ? 1 : 0;
    current.suppressed[i] = next.suppressed ? 1 : 0;
    current.ageSeconds[i] = next.age;
    current.cooldownSeconds[i] = next.cooldown;
    if (next.seed && next.age > settings.holdSeconds) current.suppressionNeeded = true;

    if (excluded) {  // excluded points hold no state, their suppressed flag aside
      current.active[i] = 0;
      current.handCandidate[i] = 0;
      current.seed[i] = 0;
      current.ageSeconds[i] = 0.0;
      current.cooldownSeconds[i] = 0.0;
    }
  }
  // Copied only after the loop, as each step reads last frame's state from previous.
  previous = current;
}

void suppressStaticSeeds(PointClassification& current, const SampleGrid& grid,
                         const config::PreprocessSettings& settings) {
  const int columns = grid.columns;
  const int rows = grid.rows;
  if (columns <= 0 || rows <= 0) return;
  const size_t n = static_cast<size_t>(columns) * static_cast<size_t>(rows);
  if (current.seed.size() != n || current.suppressed.size() != n ||
      current.ageSeconds.size() != n || current.cooldownSeconds.size() != n) {
    return;
  }

  std::vector<uint8_t> visited(n, 0);
  std::vector<int> component;
  for (size_t start = 0; start < n; ++start) {
    if (current.seed[start] == 0 || visited[start] != 0) continue;
    component.clear();
    component.push_back(static_cast<int>(start));
    visited[start] = 1;
    bool hasOldMember = false;
    // Breadth-first walk over the eight neighbours, with the vector as its own queue. It goes by
    // index because push_back may reallocate, and points are marked visited when queued so that
    // none enters twice.
    for (size_t head = 0; head < component.size(); ++head) {
      const int index = component[head];
      if (current.ageSeconds[index] > settings.holdSeconds) hasOldMember = true;
      const int row = index / columns;
      const int column = index % columns;
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
          const int nr = row + dr;
          const int nc = column + dc;
          if ((dr == 0 && dc == 0) || nr < 0 || nr >= rows || nc < 0 || nc >= columns) continue;
          const int neighbour = nr * columns + nc;
          if (current.seed[neighbour] == 0 || visited[neighbour] != 0) continue;
          visited[neighbour] = 1;
          component.push_back(neighbour);
        }
      }
    }
    // Decided after the whole component is collected, since the old member may be the last one
    // found.
    if (!hasOldMember) continue;
    for (const int index : component) {
      const double age = current.ageSeconds[index];
      // A member is spared only if its age is within both limits. With holdSeconds 3 and
      // suppressionPropagationSeconds 1, ages 4, 2 and 0.5 in one component leave only the 0.5
      // point a seed.
      if (age <= settings.suppressionPropagationSeconds && age <= settings.holdSeconds) continue;
      current.suppressed[index] = 1;
      current.seed[index] = 0;
      current.ageSeconds[index] = 0.0;
      current.cooldownSeconds[index] = 0.0;
    }
  }
}

}  // namespace tallyrig::regions
