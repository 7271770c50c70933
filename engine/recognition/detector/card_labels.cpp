/*
 * Maps a class index to its fixed label and a label to its overlay text, without allocating.
 */
#include "recognition/detector/card_labels.h"

#include <cstring>

namespace tallyrig::detector {
namespace {

// The position is the class number, so reordering entries would rename detections: index 23 is
// "BJ".
constexpr const char* kLabels[kCardClassCount] = {
    "RA", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "R9", "R10", "RJ", "RQ", "RK",
    "BA", "B2", "B3", "B4", "B5", "B6", "B7", "B8", "B9", "B10", "BJ", "BQ", "BK",
    "D",  "X"};

}  // namespace

const char* cardLabelOf(int32_t classIndex) {
  if (classIndex < 0 || classIndex >= kCardClassCount) return nullptr;
  return kLabels[classIndex];
}

const char* cardDisplayText(const char* label) {
  if (label == nullptr) return nullptr;
  if (std::strcmp(label, "D") == 0) return "大王";
  if (std::strcmp(label, "X") == 0) return "小王";
  // Returns a pointer into the caller's string, valid only as long as label is.
  if ((label[0] == 'R' || label[0] == 'B') && label[1] != '\0') return label + 1;
  return label;
}

}  // namespace tallyrig::detector
