// Pictures and text boxes the text reader passes between its stages.
#pragma once

#include <cstdint>
#include <string>

namespace tallyrig::text {

// A borrowed picture of 4 bytes per pixel in R, G, B, A order (the queried
// rectangle of a frame, or a text box inside it).
struct OcrImageView {
  const uint8_t* pixels = nullptr;  // top-left pixel
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowStride = 0;  // bytes from one row to the next
};

// True when the view can be read: pixels, a positive size and 4 bytes per pixel.
inline bool isReadable(const OcrImageView& view) {
  return view.pixels != nullptr && view.width > 0 && view.height > 0 &&
         static_cast<int64_t>(view.rowStride) >= 4 * static_cast<int64_t>(view.width);
}

// An axis-aligned text box in pixels of the queried rectangle, with the text
// recognition read from it (empty until recognition ran).
struct OcrTextBox {
  float x = 0.0F;
  float y = 0.0F;
  float width = 0.0F;
  float height = 0.0F;
  std::string text;
};

}  // namespace tallyrig::text
