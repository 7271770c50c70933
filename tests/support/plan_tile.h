// A packed-canvas tile from its source rectangle (frame pixels) and its packed
// rectangle (canvas pixels), with the texts mapping back copies onto cards.
#pragma once

#include "recognition/planning/region_packing.h"

namespace tallyrig::test {

inline planning::PlanTile planTile(int sx1, int sy1, int sx2, int sy2, int px1, int py1, int px2, int py2,
                                     const char* regionId = "region-1", const char* trackId = "track-1",
                                     const char* areaType = "play") {
  planning::PlanTile t;
  t.srcX1 = sx1;
  t.srcY1 = sy1;
  t.srcX2 = sx2;
  t.srcY2 = sy2;
  t.packedX1 = px1;
  t.packedY1 = py1;
  t.packedX2 = px2;
  t.packedY2 = py2;
  t.regionId = regionId;
  t.trackId = trackId;
  t.areaType = areaType;
  return t;
}

}  // namespace tallyrig::test
