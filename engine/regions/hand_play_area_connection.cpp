#include "regions/hand_play_area_connection.h"

#include <algorithm>

#include "pipeline/pixel_rect.h"
#include "regions/excluded_rects.h"

namespace tallyrig::preprocess {
namespace {

bool isNeighbourSeat(std::string_view seat) { return seat == "next" || seat == "previous" || seat == "opposite"; }

}  // namespace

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
  if (grid.columns <= 0 || grid.rows <= 0 || n == 0 || grid.y.size() != n || classification.active.size() != n ||
      frameWidth < 1 || frameHeight < 1 || static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.rows) != n) {
    return connections;
  }
  const engine::PixelRect hand = engine::toPixelRectFloorCeil(handRect, frameWidth, frameHeight);
  std::vector<std::pair<std::string, engine::PixelRect>> seats;
  for (const auto& [name, rect] : seatRects) {
    seats.emplace_back(name, engine::toPixelRectFloorCeil(rect, frameWidth, frameHeight));
  }

  const std::vector<uint8_t>& active = classification.active;
  std::vector<uint8_t> visited(n, 0);
  std::vector<int> stack;
  std::vector<uint8_t> touched(seats.size(), 0);
  const int columns = grid.columns;
  const int rows = grid.rows;
  for (size_t start = 0; start < n; ++start) {
    if (visited[start] != 0 || active[start] == 0 || !rectContains(hand, grid.x[start], grid.y[start])) continue;
    visited[start] = 1;
    stack.assign(1, static_cast<int>(start));
    std::fill(touched.begin(), touched.end(), 0);
    while (!stack.empty()) {
      const int index = stack.back();
      stack.pop_back();
      for (size_t s = 0; s < seats.size(); ++s) {
        if (rectContains(seats[s].second, grid.x[index], grid.y[index])) touched[s] = 1;
      }
      const int row = index / columns;
      const int column = index % columns;
      for (int dr = -1; dr <= 1; ++dr) {
        const int r = row + dr;
        if (r < 0 || r >= rows) continue;
        for (int dc = -1; dc <= 1; ++dc) {
          const int c = column + dc;
          if ((dr == 0 && dc == 0) || c < 0 || c >= columns) continue;
          const int next = r * columns + c;
          if (active[next] == 0 || visited[next] != 0) continue;
          visited[next] = 1;
          stack.push_back(next);
        }
      }
    }
    WhiteComponentConnection connection;
    connection.id = "white-component-" + std::to_string(connections.size() + 1);
    for (size_t s = 0; s < seats.size(); ++s) {
      if (touched[s] != 0) connection.seats.push_back(seats[s].first);
    }
    connections.push_back(std::move(connection));
  }
  return connections;
}

HandPlayAreaDecision decideHandPlayAreaConnection(HandConnectionHold& hold,
                                                  const std::vector<WhiteComponentConnection>* connections,
                                                  std::string_view gameMode, int playerCount) {
  if (playerCount != 4 || gameMode.find("掼蛋") == std::string_view::npos) {
    hold.remainingFrames = 0;
    HandPlayAreaDecision decision;
    decision.reason = "not_four_player_guandan";
    return decision;
  }
  if (connections == nullptr) return hold.next("no_white_component_connection_input");

  HandPlayAreaDecision decision;
  for (const WhiteComponentConnection& connection : *connections) {
    bool reachesNeighbour = false;
    for (const std::string& seat : connection.seats) {
      if (!isNeighbourSeat(seat)) continue;
      decision.connectedSeats.push_back(seat);
      reachesNeighbour = true;
    }
    if (reachesNeighbour) decision.componentIds.push_back(connection.id);
  }
  if (decision.componentIds.empty()) return hold.next("no_hand_play_area_connection");

  hold.remainingFrames = std::max(hold.holdFrames, 0);
  decision.connected = true;
  decision.reason = "hand_connected_to_play_area";
  decision.componentCount = static_cast<int32_t>(decision.componentIds.size());
  decision.holdRemaining = hold.remainingFrames;
  return decision;
}

}  // namespace tallyrig::preprocess
