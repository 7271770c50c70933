/*
 * Puts boxes into reading order by working on their indices, leaving the input list untouched. The
 * median height sets the join distance, boxes sorted by vertical centre seed the lines one after
 * another, and the finished lines supply the full text. The indices in the result therefore hold
 * only for the list that was passed in.
 */
#include "recognition/text/ocr_text_lines.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "recognition/text/ocr_keyword_match.h"

namespace tallyrig::text {
namespace {

// Needs at least one value, which the caller's empty check ensures. Takes a copy because it sorts;
// an even count averages the middle two, so 10, 20, 30, 40 gives 25.
float medianOf(std::vector<float> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  if (n % 2 == 1) return values[n / 2];
  return (values[n / 2 - 1] + values[n / 2]) / 2.0F;
}

float centerOf(const OcrTextBox& box) { return box.y + box.height / 2.0F; }

// An empty part still gets its separator, so a, empty, b leaves two spaces between a and b.
std::string joinWithSpaces(const std::vector<std::string>& parts) {
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += parts[i];
  }
  return joined;
}

}  // namespace

OcrOrderedText orderTextLines(const std::vector<OcrTextBox>& boxes) {
  OcrOrderedText result;
  if (boxes.empty()) return result;

  std::vector<float> heights;
  heights.reserve(boxes.size());
  for (const OcrTextBox& box : boxes) heights.push_back(box.height);
  result.medianHeight = medianOf(std::move(heights));
  const float joinDistance = result.medianHeight / 2.0F;

  std::vector<size_t> order(boxes.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const float ca = centerOf(boxes[a]);
    const float cb = centerOf(boxes[b]);
    if (ca != cb) return ca < cb;
    return boxes[a].x < boxes[b].x;
  });

  std::vector<bool> used(boxes.size(), false);
  for (size_t position = 0; position < order.size(); ++position) {
    const size_t seed = order[position];
    if (used[seed]) continue;
    used[seed] = true;
    const float seedCenter = centerOf(boxes[seed]);
    OcrTextLine line;
    line.boxIndices.push_back(seed);
    for (size_t later = position + 1; later < order.size(); ++later) {
      const size_t candidate = order[later];
      // Distance is taken to the seed, not to the last box joined, so a slanting row cannot chain
      // on. With join distance 11 and centres 100, 108 and 115, the seed at 100 takes 108 but
      // leaves 115 to seed the next line.
      if (!used[candidate] && std::abs(centerOf(boxes[candidate]) - seedCenter) <= joinDistance) {
        used[candidate] = true;
        line.boxIndices.push_back(candidate);
      }
    }
    std::stable_sort(line.boxIndices.begin(), line.boxIndices.end(),
                     [&](size_t a, size_t b) { return boxes[a].x < boxes[b].x; });
    std::vector<std::string> texts;
    float centerSum = 0.0F;
    for (size_t index : line.boxIndices) {
      texts.push_back(boxes[index].text);
      centerSum += centerOf(boxes[index]);
    }
    line.text = joinWithSpaces(texts);
    line.centerY = centerSum / static_cast<float>(line.boxIndices.size());
    result.lines.push_back(std::move(line));
  }

  std::stable_sort(result.lines.begin(), result.lines.end(),
                   [](const OcrTextLine& a, const OcrTextLine& b) { return a.centerY < b.centerY; });
  std::vector<std::string> lineTexts;
  for (const OcrTextLine& line : result.lines) lineTexts.push_back(line.text);
  result.text = joinWithSpaces(lineTexts);
  result.codePoints = utf8ToCodePoints(result.text);
  return result;
}

}  // namespace tallyrig::text
