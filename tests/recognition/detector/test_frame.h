// A small RGBA picture for detector tests, owning its bytes. The buffer ends right after
// the last row's pixels (a view into a larger picture), so reading a full row stride
// past the last row is caught by AddressSanitizer.
#pragma once

#include <cstdint>
#include <vector>

#include "common/frame_input.h"

namespace tallyrig::test {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
};

class TestFrame {
 public:
  TestFrame(int32_t width, int32_t height, int32_t rowStride = 0)
      : width_(width), height_(height), rowStride_(rowStride > 0 ? rowStride : 4 * width),
        bytes_(static_cast<size_t>(height - 1) * static_cast<size_t>(rowStride_) + 4 * static_cast<size_t>(width)) {
    fill(0, 0, width, height, {});
  }

  // Paints [x, x + w) x [y, y + h) with an opaque colour.
  void fill(int32_t x, int32_t y, int32_t w, int32_t h, Rgb colour) {
    for (int32_t row = y; row < y + h; ++row) {
      for (int32_t col = x; col < x + w; ++col) {
        uint8_t* pixel = &bytes_[static_cast<size_t>(row) * rowStride_ + 4 * static_cast<size_t>(col)];
        pixel[0] = colour.r;
        pixel[1] = colour.g;
        pixel[2] = colour.b;
        pixel[3] = 255;
      }
    }
  }

  FrameInput view(int64_t timestampMs = 0) const {
    return {bytes_.data(), width_, height_, rowStride_, timestampMs};
  }

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

 private:
  int32_t width_;
  int32_t height_;
  int32_t rowStride_;
  std::vector<uint8_t> bytes_;
};

}  // namespace tallyrig::test
