// The eight seats of the table in their fixed order; "dealer" is the user's own seat.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tallyrig::tracking {

inline constexpr std::array<std::string_view, 8> kSeatNames = {"dealer", "previous", "next",   "opposite",
                                                               "left1",  "left2",    "right1", "right2"};

// The index of an exact, case-sensitive seat name.
std::optional<int> seatIndexFromName(const std::string& name);

}  // namespace tallyrig::tracking
