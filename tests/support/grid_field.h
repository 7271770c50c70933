// A sample grid of 5 x 5 pixel cells with per-point flags set by hand, for the
// region stages that work on a grid and its classification. Even-row points sit
// at pixel 5k + 2; odd rows are shifted right by half a cell.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "config/preprocess_settings.h"
#include "regions/point_classification.h"
#include "regions/sample_grid.h"

namespace tallyrig::testing {

struct GridField {
  int width;
  int height;
  regions::SampleGrid grid;
  regions::PointClassification classification;
  config::PreprocessSettings settings;

  GridField(int columns, int rows)
      : width(5 * columns), height(5 * rows),
        grid(regions::buildSampleGrid(width, height, std::max(columns, rows), 4 * width)) {
    const size_t n = grid.x.size();
    for (auto* mask : {&classification.active, &classification.handCandidate, &classification.seed,
                       &classification.evidence}) {
      mask->assign(n, 0);
    }
  }
  int index(int column, int row) const { return row * grid.columns + column; }
  // An active seed, or with active false a seed in its cooldown. Active points are
  // hand candidates too.
  void seed(int column, int row, bool active = true) {
    classification.seed[index(column, row)] = 1;
    classification.active[index(column, row)] = active ? 1 : 0;
    classification.handCandidate[index(column, row)] = active ? 1 : 0;
  }
  void seedBlock(int column, int row, int columns, int rows, bool active = true) {
    for (int r = row; r < row + rows; ++r) {
      for (int c = column; c < column + columns; ++c) seed(c, r, active);
    }
  }
  void clear(int column, int row) {
    classification.seed[index(column, row)] = 0;
    classification.active[index(column, row)] = 0;
    classification.handCandidate[index(column, row)] = 0;
  }
  // A light-grey hand point: a hand candidate that is not active.
  void handGrey(int column, int row) { classification.handCandidate[index(column, row)] = 1; }
  void handGreyBlock(int column, int row, int columns, int rows) {
    for (int r = row; r < row + rows; ++r) {
      for (int c = column; c < column + columns; ++c) handGrey(c, r);
    }
  }
  void evidence(int column, int row) {
    const int i = index(column, row);
    classification.evidence[i] = 1;
    classification.evidenceIndices.push_back(i);
  }
};

}  // namespace tallyrig::testing
