// The engine's one clock: steady_clock in nanoseconds, durations in milliseconds.
#pragma once

#include <chrono>
#include <cstdint>

namespace tallyrig {

inline int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline double elapsedMs(int64_t startNs, int64_t endNs) {
  return static_cast<double>(endNs - startNs) / 1.0e6;
}

inline double msSince(int64_t startNs) { return elapsedMs(startNs, nowNs()); }

}  // namespace tallyrig
