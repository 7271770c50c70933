/*
 * Turns a text probability map into upright boxes in source pixels. The map is thresholded and its
 * contours traced; each contour gets a minimum-area rectangle, which is scored against the map,
 * grown outward, reduced to its bounds and scaled. A candidate that fails a size or score test is
 * dropped without affecting the others. Map coordinates are used directly as pixels of the resized
 * image until the final scaling.
 */
#include "recognition/text/ocr_text_boxes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace tallyrig::text {
namespace {

constexpr float kBinaryThreshold = 0.3F;
constexpr double kMinBoxScore = static_cast<double>(0.6F);
// Applied to the rectangle before growing; kMinGrownSide applies after it.
constexpr double kMinSide = 3.0;
constexpr double kMinGrownSide = 5.0;
constexpr double kEpsilon = 1e-9;

using Quad = std::array<cv::Point2d, 4>;

// Reused per thread: the box mask and the one-polygon list used for filling.
struct TextScratch {
  cv::Mat boxMask;
  // Holds exactly four points from the start, because boxScore assigns them by index without
  // resizing.
  std::vector<std::vector<cv::Point>> polygon{std::vector<cv::Point>(4)};
};

// Each thread has its own scratch, so concurrent calls do not share a mask. The contents last only
// until the next boxScore on the same thread.
TextScratch& textScratch() {
  thread_local TextScratch scratch;
  return scratch;
}

double shortestSide(const Quad& quad) {
  double shortest = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < quad.size(); ++i) {
    // The modulo closes the outline: side 3 runs from corner 3 back to corner 0.
    const cv::Point2d d = quad[(i + 1) % quad.size()] - quad[i];
    shortest = std::min(shortest, std::hypot(d.x, d.y));
  }
  return shortest;
}

// Mean probability under the quadrilateral, or a negative value when it covers no pixel.
double boxScore(const cv::Mat& map, const std::array<cv::Point2f, 4>& corners) {
  float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
  for (const cv::Point2f& p : corners) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  // Limits the bounds to the map, so the row pointers below stay inside it.
  const int xmin = std::clamp(static_cast<int>(std::floor(minX)), 0, map.cols - 1);
  const int xmax = std::clamp(static_cast<int>(std::ceil(maxX)), 0, map.cols - 1);
  const int ymin = std::clamp(static_cast<int>(std::floor(minY)), 0, map.rows - 1);
  const int ymax = std::clamp(static_cast<int>(std::ceil(maxY)), 0, map.rows - 1);
  // A rectangle entirely off one side collapses onto a single edge column or row and is rejected
  // here.
  if (xmax <= xmin || ymax <= ymin) return -1.0;

  TextScratch& scratch = textScratch();
  scratch.boxMask.create(ymax - ymin + 1, xmax - xmin + 1, CV_8UC1);
  // create keeps the old buffer when the size is unchanged, so the previous box's mask has to be
  // wiped.
  scratch.boxMask.setTo(0);
  for (size_t i = 0; i < corners.size(); ++i) {
    // Corners are shifted into mask coordinates. They may lie outside the mask when the rectangle
    // leaves the map; fillPoly clips them.
    scratch.polygon[0][i] = cv::Point(static_cast<int>(corners[i].x) - xmin,
                                      static_cast<int>(corners[i].y) - ymin);
  }
  cv::fillPoly(scratch.boxMask, scratch.polygon, cv::Scalar(1), cv::LINE_8);

  double sum = 0.0;
  size_t count = 0;
  for (int y = 0; y < scratch.boxMask.rows; ++y) {
    const uint8_t* maskRow = scratch.boxMask.ptr<uint8_t>(y);
    const float* mapRow = map.ptr<float>(ymin + y) + xmin;
    for (int x = 0; x < scratch.boxMask.cols; ++x) {
      if (maskRow[x] != 0) {
        sum += mapRow[x];
        ++count;
      }
    }
  }
  return count == 0 ? -1.0 : sum / static_cast<double>(count);
}

// Intersection of the lines through p with direction a and through q with direction b.
cv::Point2d intersect(const cv::Point2d& p, const cv::Point2d& a, const cv::Point2d& q,
                      const cv::Point2d& b) {
  // Solves for the t at which p + a * t lies on the second line. A cross product near zero means
  // parallel lines without a single crossing, so q stands in and the division is avoided.
  const double cross = a.x * b.y - b.x * a.y;
  if (std::abs(cross) < kEpsilon) return q;
  const double t = ((q.x - p.x) * b.y - (q.y - p.y) * b.x) / cross;
  return p + a * t;
}

// Moves every side outward by `distance` and returns the corners of the new sides.
Quad growQuad(const Quad& quad, double distance) {
  // The centroid tells which side of an edge is outside, so the result does not depend on whether
  // the corners run clockwise.
  cv::Point2d centroid(0.0, 0.0);
  for (const cv::Point2d& p : quad) centroid += p;
  centroid *= 1.0 / static_cast<double>(quad.size());

  std::array<cv::Point2d, 4> linePoints;
  std::array<cv::Point2d, 4> lineDirections;
  for (size_t i = 0; i < quad.size(); ++i) {
    const cv::Point2d& from = quad[i];
    const cv::Point2d& to = quad[(i + 1) % quad.size()];
    const cv::Point2d d = to - from;
    const double length = std::hypot(d.x, d.y);
    // A side without length has no normal, so it gets a fixed horizontal direction instead of a
    // division by zero.
    if (length <= kEpsilon) {
      linePoints[i] = from;
      lineDirections[i] = cv::Point2d(1.0, 0.0);
      continue;
    }
    cv::Point2d normal(-d.y / length, d.x / length);
    const cv::Point2d outward = (from + to) * 0.5 - centroid;
    if (normal.dot(outward) < 0.0) normal = -normal;
    linePoints[i] = from + normal * distance;
    lineDirections[i] = d;
  }
  Quad grown;
  for (size_t k = 0; k < quad.size(); ++k) {
    const size_t next = (k + 1) % quad.size();
    // Sides k and k + 1 meet at the old corner k + 1, so the corners come out shifted by one place
    // but still in order around the shape.
    grown[k] = intersect(linePoints[k], lineDirections[k], linePoints[next], lineDirections[next]);
  }
  return grown;
}

}  // namespace

std::vector<OcrTextBox> extractTextBoxes(const float* probabilities, int mapHeight, int mapWidth,
                                         int resizedWidth, int resizedHeight, int sourceWidth,
                                         int sourceHeight) {
  std::vector<OcrTextBox> boxes;
  if (probabilities == nullptr || mapHeight < 1 || mapWidth < 1 || resizedWidth < 1 ||
      resizedHeight < 1 || sourceWidth < 1 || sourceHeight < 1) {
    return boxes;
  }
  // Wraps the caller's scores without copying; they are only read.
  const cv::Mat map(mapHeight, mapWidth, CV_32F, const_cast<float*>(probabilities));
  cv::Mat mask(mapHeight, mapWidth, CV_8UC1);
  for (int y = 0; y < mapHeight; ++y) {
    const float* row = map.ptr<float>(y);
    uint8_t* out = mask.ptr<uint8_t>(y);
    for (int x = 0; x < mapWidth; ++x) out[x] = row[x] > kBinaryThreshold ? 255 : 0;
  }
  std::vector<std::vector<cv::Point>> contours;
  // RETR_LIST returns hole borders along with outer ones in one flat list, so a hole is also a
  // candidate and has to pass the same tests.
  cv::findContours(mask, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);

  const double sx = static_cast<double>(sourceWidth) / resizedWidth;
  const double sy = static_cast<double>(sourceHeight) / resizedHeight;
  for (const std::vector<cv::Point>& contour : contours) {
    // Stops at the cap in contour order, so the boxes kept are the first accepted, not the highest
    // scoring.
    if (boxes.size() >= kMaxTextBoxes) break;
    if (contour.size() < 4) continue;
    std::array<cv::Point2f, 4> corners;
    cv::minAreaRect(contour).points(corners.data());
    Quad quad;
    for (size_t i = 0; i < corners.size(); ++i) quad[i] = cv::Point2d(corners[i].x, corners[i].y);
    // Thin shapes are dropped before scoring, which saves filling a mask for them.
    if (shortestSide(quad) < kMinSide) continue;
    const double score = boxScore(map, corners);
    if (score < kMinBoxScore) continue;  // also when no pixel was covered (-1)

    double area = 0.0;
    double perimeter = 0.0;
    for (size_t i = 0; i < quad.size(); ++i) {
      const cv::Point2d& a = quad[i];
      const cv::Point2d& b = quad[(i + 1) % quad.size()];
      area += a.x * b.y - b.x * a.y;
      perimeter += std::hypot(b.x - a.x, b.y - a.y);
    }
    // The sum above is twice the signed area, and its sign depends on the corner direction, hence
    // the absolute value.
    area = std::abs(area) / 2.0;
    if (perimeter <= kEpsilon) continue;
    // The growth follows the shape's thickness. A 40x10 rectangle has area 400 and perimeter 100,
    // so each side moves out by 8 and the result is 56x26.
    const double distance = 2.0 * area / perimeter;
    const Quad grown = distance > 0.0 ? growQuad(quad, distance) : quad;
    if (shortestSide(grown) < kMinGrownSide) continue;

    double left = grown[0].x, right = grown[0].x, top = grown[0].y, bottom = grown[0].y;
    for (const cv::Point2d& p : grown) {
      left = std::min(left, p.x);
      right = std::max(right, p.x);
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
    }
    // Growing can push corners past the resized image, so the bounds are cut back to it; a box
    // left under one pixel in either direction is then dropped.
    left = std::clamp(left, 0.0, static_cast<double>(resizedWidth));
    right = std::clamp(right, 0.0, static_cast<double>(resizedWidth));
    top = std::clamp(top, 0.0, static_cast<double>(resizedHeight));
    bottom = std::clamp(bottom, 0.0, static_cast<double>(resizedHeight));
    if (right - left < 1.0 || bottom - top < 1.0) continue;

    OcrTextBox box;
    // With a source twice as wide as the resized image, left 100 and right 150 become x = 200 and
    // width = 100.
    box.x = static_cast<float>(left * sx);
    box.y = static_cast<float>(top * sy);
    box.width = static_cast<float>((right - left) * sx);
    box.height = static_cast<float>((bottom - top) * sy);
    boxes.push_back(std::move(box));
  }
  return boxes;
}

}  // namespace tallyrig::text
