// Area names as the card-tracking script uses them.
#pragma once

#include <string>
#include <string_view>

namespace tallyrig::tracking {

// camelCase to snake_case byte by byte: an ASCII capital becomes "_" and its lower
// case ("dealerHand" -> "dealer_hand"), only the lower case at position 0
// ("DealerHand" -> "dealer_hand"); every other byte is copied ("ABC" -> "a_b_c").
std::string camelToSnake(std::string_view name);

}  // namespace tallyrig::tracking
