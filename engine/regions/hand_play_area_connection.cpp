/*
 * Labels the connected groups of active grid points, keeps those with a point in the hand
 * rectangle, and notes which seat rectangles each one touches. decideHandPlayAreaConnection turns
 * that list into an answer and updates the caller's HandConnectionHold: a fresh connection refills
 * it, a call without one spends a frame of it, and a game of another kind empties it. The hold
 * counts calls, not time, so the decision belongs once in each frame.
 */
#include "regions/hand_play_area_connection.h"

#include <algorithm>
#include <cstdint>

#include "config/norm_rect.h"
#include "regions/excluded_rects.h"
#include "regions/grid_components.h"

namespace tallyrig::regions {
namespace {

bool isNeighbourSeat(std::string_view seat) { return seat == "next" || seat == "previous" || seat == "opposite"; }

}  // namespace

// With holdFrames at 2, two calls after a fresh connection still answer connected, with
// holdRemaining 1 and then 0. The third answers unconnected and gives the caller's reason.
HandPlayAreaDecision HandConnectionHold::next(const std::string& reason) {
  HandPlayAreaDecision decision;
  if (remainingFrames <= 0) {
    remainingFrames = 0;
    decision.reason = reason;
    return decision;
  }
  remainingFrames -= 1;
  decision.connected = true;
  decision.reason = "hand_connected_hold";
  decision.holdRemaining = remainingFrames;
  return decision;
}

const std::vector<std::string>& neighbourSeatNames() {
  static const std::vector<std::string> names{"previous", "next", "opposite"};
  return names;
}

std::vector<WhiteComponentConnection> findWhiteComponentConnections(
    const SampleGrid& grid, const PointClassification& classification, int frameWidth, int frameHeight,
    const config::NormRect& handRect, const std::map<std::string, config::NormRect>& seatRects) {
  std::vector<WhiteComponentConnection> connections;
  const size_t n = grid.x.size();
  // The loops below index these arrays without bounds checks, so all sizes must agree first.
  // Testing the dimensions for <= 0 before the casts keeps a negative value from turning into a
  // huge size_t.
  if (grid.columns <= 0 || grid.rows <= 0 || n == 0 || grid.y.size() != n || classification.active.size() != n ||
      frameWidth < 1 || frameHeight < 1 || static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.rows) != n) {
    return connections;
  }
  const PixelRect hand = config::toPixelRectFloorCeil(handRect, frameWidth, frameHeight);
  std::vector<std::pair<std::string, PixelRect>> seats;
  for (const auto& [name, rect] : seatRects) {
    seats.emplace_back(name, config::toPixelRectFloorCeil(rect, frameWidth, frameHeight));
  }

  // Growing from every seed over active points anywhere joins exactly the
  // connected groups of active points that hold a seed; each is numbered in the
  // order of its first seed.
  const GridComponents labelled = labelGridComponents(grid, classification.active.data());
  constexpr size_t kNoSeed = SIZE_MAX;
  std::vector<size_t> firstSeed(static_cast<size_t>(labelled.count), kNoSeed);
  // One flag for each pair of component and seat, stored flat: with 3 seats, component 2 and seat
  // 1 share index 7.
  std::vector<uint8_t> touched(static_cast<size_t>(labelled.count) * seats.size(), 0);
  for (const GridRun& run : labelled.runs) {
    const size_t base = static_cast<size_t>(run.row) * grid.columns;
    for (int column = run.first; column <= run.last; ++column) {
      const size_t index = base + column;
      const int px = grid.x[index];
      const int py = grid.y[index];
      if (firstSeed[run.component] == kNoSeed && rectContains(hand, px, py)) firstSeed[run.component] = index;
      for (size_t s = 0; s < seats.size(); ++s) {
        if (rectContains(seats[s].second, px, py)) touched[run.component * seats.size() + s] = 1;
      }
    }
  }

  std::vector<int> seeded;
  for (int component = 0; component < labelled.count; ++component) {
    if (firstSeed[component] != kNoSeed) seeded.push_back(component);
  }
  // Component numbers need not follow the seeds, since a group may begin outside the hand and
  // enter it late. Sorting by first seed gives the ids their order; ties cannot occur, as a point
  // belongs to one component.
  std::sort(seeded.begin(), seeded.end(), [&firstSeed](int a, int b) { return firstSeed[a] < firstSeed[b]; });
  for (const int component : seeded) {
    WhiteComponentConnection connection;
    // Numbering restarts at 1 on each call, so an id does not identify the same component across
    // frames.
    connection.id = "white-component-" + std::to_string(connections.size() + 1);
    for (size_t s = 0; s < seats.size(); ++s) {
      if (touched[component * seats.size() + s] != 0) connection.seats.push_back(seats[s].first);
    }
    connections.push_back(std::move(connection));
  }
  return connections;
}

HandPlayAreaDecision decideHandPlayAreaConnection(HandConnectionHold& hold,
                                                  const std::vector<WhiteComponentConnection>* connections,
                                                  std::string_view gameMode, int playerCount) {
  if (playerCount != 4 || gameMode.find("掼蛋") == std::string_view::npos) {
    // Emptying the hold here keeps a connection from one game from being carried into the next.
    // The mode is matched as a substring, so a longer mode name that contains the word also
    // passes.
    hold.remainingFrames = 0;
    HandPlayAreaDecision decision;
    decision.reason = "not_four_player_guandan";
    return decision;
  }
  // A null list and a list without a neighbour both spend one hold frame; they differ in the
  // reason given once the hold has run out.
  if (connections == nullptr) return hold.next("no_white_component_connection_input");

  HandPlayAreaDecision decision;
  for (const WhiteComponentConnection& connection : *connections) {
    bool reachesNeighbour = false;
    for (const std::string& seat : connection.seats) {
      if (!isNeighbourSeat(seat)) continue;
      // Seats are added per component, so two components that reach the same neighbour list it
      // twice.
      decision.connectedSeats.push_back(seat);
      reachesNeighbour = true;
    }
    if (reachesNeighbour) decision.componentIds.push_back(connection.id);
  }
  if (decision.componentIds.empty()) return hold.next("no_hand_play_area_connection");

  // A negative holdFrames counts as 0: the connection is then reported for this frame alone.
  hold.remainingFrames = std::max(hold.holdFrames, 0);
  decision.connected = true;
  decision.reason = "hand_connected_to_play_area";
  decision.componentCount = static_cast<int32_t>(decision.componentIds.size());
  decision.holdRemaining = hold.remainingFrames;
  return decision;
}

}  // namespace tallyrig::regions
