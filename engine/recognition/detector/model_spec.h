// What a detector model expects: its input size and the label set and class order it
// was trained for (checked against the engine model identifier when a route loads).
#pragma once

#include <cstdint>
#include <string>

namespace tallyrig::detector {

struct ModelSpec {
  int32_t inputWidth = 0;
  int32_t inputHeight = 0;
  std::string labelSetId;        // "label_set:" + 8 hex digits
  std::string classOrderDigest;  // "class_order:" + the same 8 hex digits
};

}  // namespace tallyrig::detector
