// Whether the user's own hand touches a neighbour's play area in four-player
// Guandan: cards just played can lie so close to the hand that both form one
// card-like patch, and then the hand is scanned at once instead of on its cadence.
// A short hold keeps the answer for two frames so that one noisy frame does not end it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/norm_rect.h"
#include "regions/point_classification.h"
#include "regions/sample_grid.h"

namespace tallyrig::regions {

struct WhiteComponentConnection {
  std::string id;                  // "white-component-<n>"
  std::vector<std::string> seats;  // play areas the component touches, in seat-name order
};

struct HandPlayAreaDecision {
  bool connected = false;
  std::string reason;
  std::vector<std::string> connectedSeats;  // only on a fresh connection
  std::vector<std::string> componentIds;    // only on a fresh connection
  int32_t componentCount = 0;
  int32_t holdRemaining = 0;
};

struct HandConnectionHold {
  int32_t holdFrames = 2;
  int32_t remainingFrames = 0;

  void reset() { remainingFrames = 0; }
  // One frame without a fresh connection: connected while hold frames remain.
  HandPlayAreaDecision next(const std::string& reason);
};

// "previous", "next", "opposite".
const std::vector<std::string>& neighbourSeatNames();

// Components of active points that start inside the hand rectangle and grow over the
// whole grid; every component is returned, also one that reaches no seat. A grid and
// classification that do not fit each other or the frame give no components.
std::vector<WhiteComponentConnection> findWhiteComponentConnections(
    const SampleGrid& grid, const PointClassification& classification, int frameWidth, int frameHeight,
    const config::NormRect& handRect, const std::map<std::string, config::NormRect>& seatRects);

// connections absent: no component search could run this frame.
HandPlayAreaDecision decideHandPlayAreaConnection(HandConnectionHold& hold,
                                                  const std::vector<WhiteComponentConnection>* connections,
                                                  std::string_view gameMode, int playerCount);

}  // namespace tallyrig::regions
