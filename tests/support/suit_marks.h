// Suit marks and the wild-joker emblem drawn into synthetic frames: the shapes the card
// generator (tools/synth/card_face.py) draws, a second common face of each, and
// outlined forms. Used by the suit tests and by the suit-template generator.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "support/synthetic_frame.h"

namespace tallyrig::testing {

enum class SuitMark { Heart, Diamond, Spade, Club, WildEmblem };

// Generator: the card generator's shape; Common: a broader or narrower face of the
// same mark as other card faces draw it.
enum class MarkFace { Generator, Common };

inline constexpr Rgb kWildOrange{245, 150, 30};

struct MarkPoint {
  double x = 0.0;
  double y = 0.0;
};

struct MarkCircle {
  double cx = 0.0;
  double cy = 0.0;
  double r = 0.0;
};

// A mark on the unit square: the union of its circles and polygons.
struct MarkShape {
  std::vector<MarkCircle> circles;
  std::vector<std::vector<MarkPoint>> polygons;

  bool contains(double x, double y) const {
    for (const MarkCircle& c : circles) {
      if ((x - c.cx) * (x - c.cx) + (y - c.cy) * (y - c.cy) <= c.r * c.r) return true;
    }
    for (const auto& poly : polygons) {
      bool inside = false;
      for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const MarkPoint& a = poly[i];
        const MarkPoint& b = poly[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
      }
      if (inside) return true;
    }
    return false;
  }
};

inline std::vector<MarkPoint> starPolygon() {
  std::vector<MarkPoint> points;
  for (int i = 0; i < 10; ++i) {
    const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
    const double r = i % 2 == 0 ? 0.5 : 0.2;
    points.push_back({0.5 + r * std::cos(angle), 0.52 + r * std::sin(angle)});
  }
  return points;
}

inline MarkShape markShape(SuitMark mark, MarkFace face) {
  const bool common = face == MarkFace::Common;
  switch (mark) {
    case SuitMark::Heart:
      if (common) return {{{0.26, 0.27, 0.26}, {0.74, 0.27, 0.26}}, {{{0.01, 0.33}, {0.5, 0.88}, {0.99, 0.33}}}};
      return {{{0.27, 0.3, 0.25}, {0.73, 0.3, 0.25}}, {{{0.03, 0.38}, {0.5, 0.97}, {0.97, 0.38}}}};
    case SuitMark::Diamond:
      if (common) return {{}, {{{0.5, 0.0}, {0.78, 0.5}, {0.5, 1.0}, {0.22, 0.5}}}};
      return {{}, {{{0.5, 0.0}, {0.88, 0.5}, {0.5, 1.0}, {0.12, 0.5}}}};
    case SuitMark::Spade:
      if (common) {
        return {{{0.26, 0.58, 0.24}, {0.74, 0.58, 0.24}},
                {{{0.03, 0.55}, {0.5, 0.0}, {0.97, 0.55}}, {{0.46, 0.6}, {0.54, 0.6}, {0.64, 1.0}, {0.36, 1.0}}}};
      }
      return {{{0.27, 0.6, 0.23}, {0.73, 0.6, 0.23}},
              {{{0.05, 0.55}, {0.5, 0.0}, {0.95, 0.55}}, {{0.5, 0.6}, {0.3, 1.0}, {0.7, 1.0}}}};
    case SuitMark::Club:
      if (common) {
        return {{{0.5, 0.22, 0.21}, {0.22, 0.6, 0.21}, {0.78, 0.6, 0.21}},
                {{{0.42, 0.45}, {0.58, 0.45}, {0.5, 0.66}},
                 {{0.47, 0.66}, {0.53, 0.66}, {0.56, 0.94}, {0.66, 1.0}, {0.34, 1.0}, {0.44, 0.94}}}};
      }
      return {{{0.5, 0.25, 0.23}, {0.26, 0.58, 0.22}, {0.74, 0.58, 0.22}},
              {{{0.5, 0.45}, {0.32, 1.0}, {0.68, 1.0}}, {{0.4, 0.4}, {0.6, 0.4}, {0.5, 0.7}}}};
    case SuitMark::WildEmblem:
      return {{}, {starPolygon()}};
  }
  return {};
}

// Draws `mark` into the size x size square at (x, y), antialiased by 4 x 4 samples a
// pixel. An outlined mark keeps a rim of `outlineWidth` (fraction of the size) and
// leaves the inside as it was.
inline void drawSuitMark(SyntheticFrame& frame, SuitMark mark, MarkFace face, double x, double y, double size,
                         Rgb colour, bool outlined = false, double outlineWidth = 0.14) {
  const MarkShape shape = markShape(mark, face);
  const double inner = 1.0 - 2.0 * outlineWidth;
  const auto inMark = [&](double u, double v) {
    if (!shape.contains(u, v)) return false;
    if (!outlined) return true;
    return !shape.contains(0.5 + (u - 0.5) / inner, 0.5 + (v - 0.5) / inner);
  };
  constexpr int kSamples = 4;
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const int x1 = static_cast<int>(std::ceil(x + size)), y1 = static_cast<int>(std::ceil(y + size));
  for (int py = y0; py < y1; ++py) {
    for (int px = x0; px < x1; ++px) {
      int hits = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double u = (px + (sx + 0.5) / kSamples - x) / size;
          const double v = (py + (sy + 0.5) / kSamples - y) / size;
          if (inMark(u, v)) ++hits;
        }
      }
      frame.blendPixel(px, py, colour, static_cast<double>(hits) / (kSamples * kSamples));
    }
  }
}

// A rank glyph stand-in: a solid bar the size of the glyph box.
inline void drawGlyphBar(SyntheticFrame& frame, int x, int y, int w, int h, Rgb colour) {
  frame.fillRect(x, y, w, h, colour);
}

}  // namespace tallyrig::testing
