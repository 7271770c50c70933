// Greedy CTC decoding of the recognition model's per-step class scores.
#pragma once

#include <string>
#include <vector>

namespace tallyrig::text {

// Text of `steps` time steps of `classes` scores each: the best class per step (the
// lowest class among equal scores), repeats collapsed, blanks dropped. Scores are
// laid out [steps, classes], or [classes, steps] when `classMajor`. Class 0 is the
// blank, 1..N the dictionary's entries, N + 1 the space; larger classes give nothing.
std::string ctcGreedyDecode(const float* data, int steps, int classes, bool classMajor);

// The same over an explicit dictionary (tests and other character lists).
std::string ctcGreedyDecode(const float* data, int steps, int classes, bool classMajor,
                            const std::vector<std::string>& dictionary);

}  // namespace tallyrig::text
