#include "pipeline/frame_rate_gate.h"

#include <cmath>
#include <limits>

namespace tallyrig::pipeline {

namespace {

// The last accepted frame lies within one interval before nextDueMs; a frame earlier
// than that came from a clock that went back (a restarted host, a bad first value, a
// frame far ahead before it), which no amount of waiting would bring back onto the
// old grid.
bool wentBackwards(int64_t nextDueMs, int64_t interval, int64_t nowMs) {
  return static_cast<__int128>(nowMs) < static_cast<__int128>(nextDueMs) - interval;
}

}  // namespace

bool isCadenceDue(int64_t& nextDueMs, int32_t fps, int64_t nowMs) {
  if (fps <= 0 || fps > 1000) return true;
  const int64_t interval = 1000 / fps;
  // The gate starts again from this frame, which is due.
  if (wentBackwards(nextDueMs, interval, nowMs)) nextDueMs = nowMs;
  if (nowMs < nextDueMs) return false;
  const double lag = static_cast<double>(nowMs) - static_cast<double>(nextDueMs);
  double steps = std::floor(lag / static_cast<double>(interval) + 1.0);
  if (steps < 1.0) steps = 1.0;
  // Timestamps near the end of the int64 range would overflow the grid step; the
  // gate then stays shut at the largest time instead of wrapping around, until a
  // frame from a clock that went back starts it again.
  const __int128 next = static_cast<__int128>(nextDueMs) + static_cast<__int128>(steps) * interval;
  const __int128 largest = std::numeric_limits<int64_t>::max();
  nextDueMs = static_cast<int64_t>(next > largest ? largest : next);
  return true;
}

}  // namespace tallyrig::pipeline
