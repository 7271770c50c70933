// Whether the dealer's hand touches a neighbour's play area this frame, which forces
// its scan whatever its cadence says.
#include <map>

#include "common/frame_input.h"
#include "config/game_config.h"
#include "pipeline/pipeline_orchestrator.h"
#include "regions/hand_play_area_connection.h"
#include "regions/region_analysis_state.h"

namespace tallyrig::pipeline {

void PipelineOrchestrator::evaluateDealerHandConnection(const config::GameConfig& config, const FrameInput& frame,
                                                        DealerHandFrameContext& out) {
  regions::HandPlayAreaDecision decision;
  const auto hand = areaRects_.find("dealerHand");
  std::map<std::string, config::NormRect> seats;
  for (const std::string& seat : regions::neighbourSeatNames()) {
    // Seats without a configured area are left out, so the search may run with only some of the
    // neighbours.
    if (const auto found = areaRects_.find(seat); found != areaRects_.end()) seats.emplace(seat, found->second);
  }
  // The order of the tests sets which reason is reported: a three-player game without a hand area
  // gets the player-count reason.
  if (config.playerCount != 4) {
    decision.reason = "not_four_player_guandan";
  } else if (hand == areaRects_.end()) {
    decision.reason = "dealer_hand_not_configured";
  } else if (seats.empty()) {
    decision.reason = "no_play_area";
  } else {
    const std::vector<regions::WhiteComponentConnection> connections = regions::findWhiteComponentConnections(
        regionAnalysisState_->grid, regionAnalysisState_->current, frame.width, frame.height, hand->second, seats);
    // The hold state is handed over only on this branch; the other three leave it as it was.
    decision = regions::decideHandPlayAreaConnection(handConnectionHold_, &connections, config.gameMode, 4);
  }
  // The decision fields of out are replaced on every path, while its hand region count stays
  // untouched.
  out.takeDecision(std::move(decision));
}

}  // namespace tallyrig::pipeline
