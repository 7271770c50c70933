/*
 * Turns a grid of per-step class scores into text by taking the best class at each step and
 * translating it through a dictionary, with repeats and blanks removed.
 */
#include "recognition/text/ocr_ctc_decode.h"

#include <cstddef>

#include "recognition/text/ocr_ctc_dictionary.h"

namespace tallyrig::text {
namespace {

int bestClass(const float* data, int step, int steps, int classes, bool classMajor) {
  if (classes < 2) return 0;
  auto score = [&](int c) {
    return classMajor ? data[static_cast<size_t>(c) * steps + step]
                      : data[static_cast<size_t>(step) * classes + c];
  };
  int best = 0;
  float bestScore = score(0);
  for (int c = 1; c < classes; ++c) {
    const float s = score(c);
    if (s > bestScore) {
      best = c;
      bestScore = s;
    }
  }
  return best;
}

}  // namespace

std::string ctcGreedyDecode(const float* data, int steps, int classes, bool classMajor,
                            const std::vector<std::string>& dictionary) {
  std::string text;
  if (classes <= 0 || steps <= 0 || data == nullptr) return text;
  // With 3 entries, class 0 is the blank, 1 to 3 are the entries and 4 is the space.
  const int spaceClass = static_cast<int>(dictionary.size()) + 1;
  int previous = -1;
  for (int t = 0; t < steps; ++t) {
    const int c = bestClass(data, t, steps, classes, classMajor);
    if (c != 0 && c != previous) {
      if (c == spaceClass) {
        text += ' ';
      } else if (c < spaceClass) {
        text += dictionary[static_cast<size_t>(c) - 1];
      }
    }
    // Updated on blanks too, so a blank between two equal classes lets the character appear twice:
    // classes 5, 5, 0, 5 give two characters.
    previous = c;
  }
  return text;
}

std::string ctcGreedyDecode(const float* data, int steps, int classes, bool classMajor) {
  return ctcGreedyDecode(data, steps, classes, classMajor, ctcDictionary());
}

}  // namespace tallyrig::text
