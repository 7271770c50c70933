// The 28 card classes of the detector, in the models' class order.
#pragma once

#include <cstdint>

namespace tallyrig::detector {

constexpr int32_t kCardClassCount = 28;

// "RA".."RK" (0..12), "BA".."BK" (13..25), "D" big joker (26), "X" small joker (27);
// null outside 0..27.
const char* cardLabelOf(int32_t classIndex);

// The text the overlay shows for a label: the colour letter dropped ("R10" -> "10"),
// "D" -> "大王", "X" -> "小王"; anything else unchanged; null for null.
const char* cardDisplayText(const char* label);

}  // namespace tallyrig::detector
