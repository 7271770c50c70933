// Reading order of recognised text boxes: lines top to bottom, boxes left to right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recognition/text/ocr_image_view.h"

namespace tallyrig::text {

struct OcrTextLine {
  std::vector<size_t> boxIndices;  // into the box list, left to right
  float centerY = 0.0F;            // mean vertical centre of its boxes
  std::string text;
};

struct OcrOrderedText {
  std::vector<OcrTextLine> lines;  // top to bottom
  std::string text;                // the whole text in reading order
  std::vector<uint32_t> codePoints;  // code points of `text` without whitespace
  float medianHeight = 0.0F;
};

// Groups boxes into lines around seed boxes (a box joins when its centre is within
// half the median box height of the seed's) and joins texts with single spaces.
OcrOrderedText orderTextLines(const std::vector<OcrTextBox>& boxes);

}  // namespace tallyrig::text
