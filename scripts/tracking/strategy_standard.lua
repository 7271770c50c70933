-- The seats in play for each player count, in the order in which their play areas are
-- handed to the play confirmation. The order matters: a seat processed earlier in a
-- frame can open a window that skips the seats after it.
strategy_standard = {}

local SEAT_LAYOUTS = {
  [2] = { "dealer", "opposite" },
  [3] = { "dealer", "previous", "next" },
  [4] = { "dealer", "previous", "next", "opposite" },
  [5] = { "dealer", "left1", "left2", "right2", "right1" },
  [6] = { "dealer", "left1", "left2", "opposite", "right2", "right1" },
}

function strategy_standard.seats_for(player_count)
  return SEAT_LAYOUTS[tonumber(player_count)] or SEAT_LAYOUTS[4]
end

function strategy_standard.process(area_results, state, player_count)
  for _, seat in ipairs(strategy_standard.seats_for(player_count)) do
    local area_result = area_results[seat]
    local points = type(area_result) == "table" and area_result.pts or {}
    game_logic.process_player_cards(points, state, seat, area_result)
  end
end
