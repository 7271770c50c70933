// The packed canvas picture: the tiles of a packed layout drawn from the frame onto a
// zeroed square, which the packed detector routes run on.
#pragma once

#include <cstdint>
#include <vector>

#include "common/frame_input.h"
#include "recognition/planning/region_packing.h"

namespace tallyrig::planning {

// Owns its pixels; `view` points into `buffer`. Movable (the buffer's storage moves
// with it), not copyable, so the view can never point into a copy's source.
struct PackedCanvas {
  std::vector<uint8_t> buffer;  // side x side x 4 bytes, in the frame's byte order
  FrameInput view;

  PackedCanvas() = default;
  PackedCanvas(PackedCanvas&&) noexcept = default;
  PackedCanvas& operator=(PackedCanvas&&) noexcept = default;
  PackedCanvas(const PackedCanvas&) = delete;
  PackedCanvas& operator=(const PackedCanvas&) = delete;
};

// Draws every tile: a tile at scale 1 is an exact copy, a shrunk one is sampled bilinearly
// (common/bilinear_sample.h) like the full-frame input, so that thin strokes of small figures
// survive; everything outside the tiles stays 0. Tiles with an empty rectangle are skipped, and
// so are tiles reaching outside the frame or the canvas, or any tile of a frame
// without usable pixels.
PackedCanvas composePackedCanvas(const FrameInput& frame, const PackedLayout& layout);

}  // namespace tallyrig::planning
