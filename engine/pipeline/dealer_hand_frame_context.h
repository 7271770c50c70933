// The dealer-hand connection decision of one frame, with the region count of that
// frame's dealer-hand scan for the hand-colour bootstrap.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "regions/hand_play_area_connection.h"

namespace tallyrig::pipeline {

struct DealerHandFrameContext {
  bool connected = false;
  std::string reason;
  std::vector<std::string> connectedSeats;
  std::vector<std::string> componentIds;
  int32_t componentCount = 0;
  int32_t holdRemaining = 0;
  int32_t handRegionCount = 0;  // regions the dealer-hand scan of this frame observed
  bool handRegionCountSet = false;

  void takeDecision(regions::HandPlayAreaDecision&& decision) {
    connected = decision.connected;
    reason = std::move(decision.reason);
    connectedSeats = std::move(decision.connectedSeats);
    componentIds = std::move(decision.componentIds);
    componentCount = decision.componentCount;
    holdRemaining = decision.holdRemaining;
  }
};

}  // namespace tallyrig::pipeline
