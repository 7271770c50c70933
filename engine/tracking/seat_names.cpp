/*
 * Finds a seat's index by a linear scan of kSeatNames; unknown names give nothing.
 */
#include "tracking/seat_names.h"

namespace tallyrig::tracking {

std::optional<int> seatIndexFromName(const std::string& name) {
  for (size_t i = 0; i < kSeatNames.size(); ++i) {
    if (kSeatNames[i] == name) return static_cast<int>(i);
  }
  return std::nullopt;
}

}  // namespace tallyrig::tracking
