/*
 * Finds rings by fitting circles twice. Each component is fitted alone and passes a loose check,
 * the survivors with similar circles are clustered, and the joined points of each cluster are
 * fitted again under a strict check. The second circle is then probed against the ring mask, which
 * must be set along the circle and mostly clear just inside and outside it. Apart from the running
 * ring number in RingFitState, nothing is kept between calls, and geometry stays in cells until
 * the final box is converted to pixels.
 */
#include "regions/ring_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tallyrig::regions {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int kSectors = 16;
constexpr int kProbeAngles = 32;
// In radians, about 67.5 degrees; compared with CircleFit::largestGap by both the combined check
// and the probe.
constexpr double kMaxAngularGap = 1.1781;
constexpr double kClusterDistance = 2.5;
constexpr int kMinComponentPoints = 12;  // components of 11 points or fewer are ignored
constexpr int kMinCombinedPoints = 48;

using Matrix3 = std::array<std::array<double, 4>, 3>;  // augmented with the right-hand side

// Gaussian elimination with partial pivoting; false on a (near) singular system.
bool solve3(Matrix3 m, std::array<double, 3>& solution) {
  for (int col = 0; col < 3; ++col) {
    int pivot = col;
    for (int row = col + 1; row < 3; ++row) {
      if (std::abs(m[row][col]) > std::abs(m[pivot][col])) pivot = row;
    }
    // The pivot is the largest entry left in its column, so a tiny one means the equations are
    // dependent, as with points that coincide or lie on one line.
    if (std::abs(m[pivot][col]) < 1e-15) return false;
    std::swap(m[col], m[pivot]);
    for (int row = col + 1; row < 3; ++row) {
      const double factor = m[row][col] / m[col][col];
      for (int k = col; k < 4; ++k) m[row][k] -= factor * m[col][k];
    }
  }
  // Back substitution from the last row up; each divisor is a pivot that passed the test above.
  for (int row = 2; row >= 0; --row) {
    double value = m[row][3];
    for (int k = row + 1; k < 3; ++k) value -= m[row][k] * solution[k];
    solution[row] = value / m[row][row];
  }
  return true;
}

double normalisedAngle(double dy, double dx) {
  double angle = std::atan2(dy, dx);
  if (angle < 0.0) angle += kTwoPi;
  // A tiny negative angle plus a full turn can round to exactly kTwoPi, which this brings back to
  // 0 to keep the range half-open.
  if (angle >= kTwoPi) angle -= kTwoPi;
  return angle;
}

// Needs at least one point and a positive radius, which fitCircle ensures before calling. Dividing
// by the radius makes the limits of the checks independent of ring size.
void measureResiduals(const std::vector<RingPoint>& points, CircleFit& fit) {
  std::vector<double> residuals;
  residuals.reserve(points.size());
  for (const RingPoint& p : points) {
    const double distance = std::hypot(p.x - fit.centreX, p.y - fit.centreY);
    residuals.push_back(std::abs(distance - fit.radius) / fit.radius);
  }
  std::sort(residuals.begin(), residuals.end());
  const size_t n = residuals.size();
  fit.medianResidual = residuals[n / 2];
  // Both ranks are taken without interpolation: 12 points give index 6 for the median and floor(11
  // * 0.9) = 9 for this one.
  fit.p90Residual = residuals[static_cast<size_t>(std::floor(static_cast<double>(n - 1) * 0.9))];
}

void measureAngles(const std::vector<RingPoint>& points, CircleFit& fit) {
  std::array<bool, kSectors> filled{};
  std::vector<double> angles;
  angles.reserve(points.size());
  for (const RingPoint& p : points) {
    const double angle = normalisedAngle(p.y - fit.centreY, p.x - fit.centreX);
    angles.push_back(angle);
    // A quarter turn gives 0.25 * 16 = sector 4; the clamp keeps rounding from stepping outside
    // the array.
    const int sector = std::clamp(static_cast<int>(std::floor(angle / kTwoPi * kSectors)), 0,
                                  kSectors - 1);
    filled[sector] = true;
  }
  fit.sectorCoverage = static_cast<int>(std::count(filled.begin(), filled.end(), true));
  int run = 0;
  // Two laps let a run continue from sector 15 into sector 0: with 14, 15, 0 and 1 filled the
  // result is 4, where a single lap would find 2.
  for (int step = 0; step < 2 * kSectors; ++step) {
    run = filled[step % kSectors] ? run + 1 : 0;
    fit.longestRun = std::max(fit.longestRun, run);
  }
  std::sort(angles.begin(), angles.end());
  // Starts with the gap across angle 0, which the sorted neighbours below don't cover: 0.5 and 6.0
  // are about 0.78 apart that way. A single point gives a full turn.
  double gap = angles.front() + kTwoPi - angles.back();
  for (size_t i = 1; i < angles.size(); ++i) gap = std::max(gap, angles[i] - angles[i - 1]);
  fit.largestGap = gap;
}

// Only the end of the mask is tested here. The caller must check the column, because one past the
// last would read the next row.
bool ringMaskAt(const std::vector<uint8_t>& mask, int column, int row, int columns) {
  const size_t index = static_cast<size_t>(row) * columns + column;
  return index < mask.size() && mask[index] != 0;
}

struct ProbeCell {
  bool inside = false;
  int column = 0;
  int row = 0;
};

ProbeCell probeCell(const CircleFit& fit, double theta, double rho, int columns, int rows) {
  ProbeCell cell;
  const double cx = std::floor(fit.centreX + std::cos(theta) * rho + 0.5);
  const double cy = std::floor(fit.centreY + std::sin(theta) * rho + 0.5);
  // Compared as doubles before the casts below, since converting a value that int can't hold is
  // undefined.
  cell.inside = cx >= 0.0 && cx < columns && cy >= 0.0 && cy < rows;
  if (cell.inside) {
    cell.column = static_cast<int>(cx);
    cell.row = static_cast<int>(cy);
  }
  return cell;
}

// Box in pixels around the ring with 5 cells of margin. Near edges round down and far edges up,
// then all are held to the frame. Centre 30, radius 10 and cells of 20 pixels give k = 15 and a
// span from 300 to 900.
PixelRect ringBox(const CircleFit& fit, double cellW, double cellH, int frameWidth,
                  int frameHeight) {
  const double k = fit.radius + 5.0;
  auto clampTo = [](double value, int limit) {
    return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(limit)));
  };
  const int x0 = clampTo(std::floor((fit.centreX - k) * cellW), frameWidth);
  const int y0 = clampTo(std::floor((fit.centreY - k) * cellH), frameHeight);
  const int x1 = clampTo(std::ceil((fit.centreX + k) * cellW), frameWidth);
  const int y1 = clampTo(std::ceil((fit.centreY + k) * cellH), frameHeight);
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

// Algebraic least squares: the circle equation is linear in its unknowns, so one 3x3 solve gives
// the circle without iteration. With fewer than 3 points, a singular system or no positive radius,
// the default fit with ok false comes back.
CircleFit fitCircle(const std::vector<RingPoint>& points) {
  CircleFit fit;
  const size_t n = points.size();
  if (n < 3) return fit;
  double meanX = 0.0;
  double meanY = 0.0;
  for (const RingPoint& p : points) {
    meanX += p.x;
    meanY += p.y;
  }
  meanX /= static_cast<double>(n);
  meanY /= static_cast<double>(n);

  // Unknowns (2A, 2B, C) of 2Au + 2Bv + C = u^2 + v^2 on the centred points.
  double suu = 0, suv = 0, svv = 0, su = 0, sv = 0, szu = 0, szv = 0, sz = 0;
  for (const RingPoint& p : points) {
    // Working relative to the mean keeps the sums small, so less precision is lost in the
    // elimination.
    const double u = p.x - meanX;
    const double v = p.y - meanY;
    const double z = u * u + v * v;
    suu += u * u, suv += u * v, svv += v * v;
    su += u, sv += v;
    szu += z * u, szv += z * v, sz += z;
  }
  const Matrix3 system = {{{suu, suv, su, szu},
                           {suv, svv, sv, szv},
                           {su, sv, static_cast<double>(n), sz}}};
  std::array<double, 3> solution{};
  if (!solve3(system, solution)) return fit;
  const double a = solution[0] / 2.0;
  const double b = solution[1] / 2.0;
  // C stands for r^2 - A^2 - B^2, so the squares are added back. Four points one unit from their
  // mean along the axes give suu = svv = 2, sz = 4 and n = 4, hence A = B = 0, C = 1 and radius 1.
  const double radiusSquared = solution[2] + a * a + b * b;
  // Written as a negation so that NaN is rejected too.
  if (!(radiusSquared > 0.0)) return fit;

  fit.ok = true;
  fit.centreX = meanX + a;
  fit.centreY = meanY + b;
  fit.radius = std::sqrt(radiusSquared);
  // Both measurements read the centre and radius, so those must be set first.
  measureResiduals(points, fit);
  measureAngles(points, fit);
  return fit;
}

// The loose check for a single component, which may be just an arc: 5 filled sectors with 4 in a
// row are enough. Radii of exactly 8 and 24 pass.
std::string checkRingComponent(const CircleFit& fit, int pointCount) {
  if (pointCount <= 11) return "component_too_small";
  // Ahead of the radius tests, because a failed fit has radius 0 and would be reported as too
  // small.
  if (!fit.ok) return "component_fit_failed";
  if (fit.radius < 8.0) return "component_radius_too_small";
  if (fit.radius > 24.0) return "component_radius_too_large";
  if (fit.medianResidual > 0.12) return "component_median_residual";
  if (fit.p90Residual > 0.2) return "component_p90_residual";
  if (fit.sectorCoverage <= 4) return "component_sector_coverage";
  if (fit.longestRun <= 3) return "component_continuous_sectors";
  return {};
}

// The strict check for a joined cluster, which has to be nearly closed: at least 14 of 16 sectors,
// smaller residuals and no wide gap.
std::string checkCombinedRing(const CircleFit& fit, int pointCount) {
  if (pointCount < kMinCombinedPoints) return "combined_too_small";
  if (!fit.ok) return "combined_fit_failed";
  if (fit.radius < 8.0) return "combined_radius_too_small";
  if (fit.radius > 24.0) return "combined_radius_too_large";
  if (fit.medianResidual > 0.08) return "combined_median_residual";
  if (fit.p90Residual > 0.15) return "combined_p90_residual";
  if (fit.sectorCoverage <= 13) return "combined_sector_coverage";
  // Coverage alone doesn't settle this: empty sectors 0 and 8 leave 14 filled but runs of only 7,
  // which fails, while empty sectors 0 and 1 leave a run of 14.
  if (fit.longestRun <= 11) return "combined_continuous_sectors";
  if (fit.largestGap > kMaxAngularGap) return "combined_angular_gap";
  return {};
}

// Samples the masks at 32 evenly spaced angles. ringMask and current.active must both be row-major
// with the given number of columns.
RingProbe probeRing(const CircleFit& fit, const std::vector<uint8_t>& ringMask,
                    const PointClassification& current, int columns, int rows) {
  RingProbe probe;
  if (!fit.ok) {
    probe.reason = "no_combined_fit";
    return probe;
  }
  if (fit.largestGap > kMaxAngularGap) {
    probe.reason = "combined_angular_gap";
    return probe;
  }
  const double r = fit.radius;
  auto maskHit = [&](double theta, double rho, const std::vector<uint8_t>& mask) {
    const ProbeCell cell = probeCell(fit, theta, rho, columns, rows);
    if (!cell.inside) {
      // A position off the grid counts as a miss, so a ring cut by the frame edge loses ring hits.
      ++probe.outOfBounds;
      return false;
    }
    return ringMaskAt(mask, cell.column, cell.row, columns);
  };
  for (int s = 0; s < kProbeAngles; ++s) {
    const double theta = s * kTwoPi / kProbeAngles;
    bool onRing = false;
    // The call stands left of the || so that all three radii are evaluated and counted in
    // outOfBounds even after a hit. One cell of tolerance either way absorbs an uneven ring.
    for (const double rho : {r - 1.0, r, r + 1.0}) onRing = maskHit(theta, rho, ringMask) || onRing;
    if (onRing) ++probe.ringHits;
    if (maskHit(theta, r - 4.0, ringMask)) ++probe.innerHits;
    if (maskHit(theta, r + 4.0, ringMask)) ++probe.outerHits;
    // Reported to the caller only; it has no part in acceptance.
    if (maskHit(theta, r / 2.0, current.active)) ++probe.halfRadiusActiveHits;
  }
  // Needs at least 26 of 32 ring hits and at most 4 hits on each side, so a filled disc fails on
  // its inner hits.
  probe.accepted = probe.outerHits < 5 && probe.innerHits < 5 && probe.ringHits > 25;
  if (probe.accepted) {
    probe.reason = "accepted";
  } else if (probe.ringHits <= 25) {
    probe.reason = "probe_ring_coverage";
  } else if (probe.innerHits < 5) {
    // Enough ring hits and few inner ones leave the outer hits as the cause. When both sides fail,
    // the inner reason below is given.
    probe.reason = "probe_outer_contrast";
  } else {
    probe.reason = "probe_inner_contrast";
  }
  return probe;
}

std::vector<std::vector<int>> clusterRingCandidates(const std::vector<CircleFit>& candidates) {
  std::vector<std::vector<int>> clusters;
  std::vector<bool> assigned(candidates.size(), false);
  for (size_t start = 0; start < candidates.size(); ++start) {
    if (assigned[start]) continue;
    assigned[start] = true;
    std::vector<int> cluster{static_cast<int>(start)};
    // The cluster doubles as the work queue and grows while it is walked. Circles of equal radius
    // centred at x = 0, 2 and 4 end up together, as the middle one links the outer two.
    for (size_t head = 0; head < cluster.size(); ++head) {
      const CircleFit& member = candidates[cluster[head]];
      for (size_t other = 0; other < candidates.size(); ++other) {
        if (assigned[other]) continue;
        const CircleFit& candidate = candidates[other];
        const double distance =
            std::hypot(candidate.centreX - member.centreX, candidate.centreY - member.centreY);
        if (distance <= kClusterDistance &&
            std::abs(candidate.radius - member.radius) <= kClusterDistance) {
          assigned[other] = true;
          cluster.push_back(static_cast<int>(other));
        }
      }
    }
    clusters.push_back(std::move(cluster));
  }
  return clusters;
}

RingFitResult fitGlobalRings(RingFitState& ringState,
                             const std::vector<std::vector<RingPoint>>& components,
                             const std::vector<std::string>& componentNames,
                             const std::vector<uint8_t>& ringMask,
                             const PointClassification& current, int columns, int rows,
                             int frameWidth, int frameHeight) {
  RingFitResult result;
  if (columns <= 0 || rows <= 0) return result;

  std::vector<int> candidateComponents;
  std::vector<CircleFit> candidateFits;
  for (size_t i = 0; i < components.size(); ++i) {
    const int count = static_cast<int>(components[i].size());
    if (count < kMinComponentPoints) continue;
    const CircleFit fit = fitCircle(components[i]);
    if (!checkRingComponent(fit, count).empty()) continue;
    // Clusters index candidateFits, which skips rejected components; this parallel list leads back
    // to the component.
    candidateComponents.push_back(static_cast<int>(i));
    candidateFits.push_back(fit);
  }

  const double cellW = static_cast<double>(frameWidth) / columns;
  const double cellH = static_cast<double>(frameHeight) / rows;
  for (const std::vector<int>& cluster : clusterRingCandidates(candidateFits)) {
    std::vector<RingPoint> joined;
    std::string name;
    for (const int member : cluster) {
      const int component = candidateComponents[member];
      joined.insert(joined.end(), components[component].begin(), components[component].end());
      // The first non-empty name in cluster order is used, starting with the earliest component.
      if (name.empty() && static_cast<size_t>(component) < componentNames.size()) {
        name = componentNames[component];
      }
    }
    if (joined.size() < static_cast<size_t>(kMinCombinedPoints)) continue;
    // Fitted afresh from all the points, as several arcs together fix the circle better than any
    // one of them.
    const CircleFit fit = fitCircle(joined);
    if (!checkCombinedRing(fit, static_cast<int>(joined.size())).empty()) continue;
    const RingProbe probe = probeRing(fit, ringMask, current, columns, rows);
    if (!probe.accepted) continue;

    RingMatch match;
    // The number advances only for accepted rings, so rejected clusters leave no holes in the
    // numbering.
    match.id = "global-ring-" + std::to_string(ringState.nextRingNumber++);
    match.ruleId = name.empty() ? match.id : name;
    match.box = ringBox(fit, cellW, cellH, frameWidth, frameHeight);
    match.ringHits = probe.ringHits;
    match.halfRadiusActiveHits = probe.halfRadiusActiveHits;
    match.sectorCoverage = fit.sectorCoverage;
    match.ringHitFraction = probe.ringHits / 32.0;
    match.halfHitFraction = probe.halfRadiusActiveHits / 32.0;
    // Must precede the move below, which gives away the match's strings.
    result.namedRects.push_back({match.id, match.box});
    result.matches.push_back(std::move(match));
  }
  return result;
}

}  // namespace tallyrig::regions
