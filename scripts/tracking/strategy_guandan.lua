-- Guandan with four players: while the players hand over tribute cards ("进贡" / "还贡")
-- the cards in the play areas are no plays. A text check primes the tribute phase; the
-- phase stops play tracking until the cards have appeared and the play areas have then
-- been empty twice in a row, and ends with a full reset so that the next observation of
-- the user's hand starts the new game.
strategy_guandan = {}

strategy_guandan.TRIBUTE_PLAYER_COUNT = 4
strategy_guandan.EMPTY_FRAMES_TO_LEAVE = 2

local TRIBUTE_AREAS = { "dealer", "previous", "next", "opposite" }

function strategy_guandan.init_state(state)
  if type(state.gong) ~= "table" then
    state.gong = { is_in_gong_state = false, gong_active = false, consecutive_empty = 0, ocr_primed = false }
  end
  return state.gong
end

function strategy_guandan.ocr_detected_gong(state)
  local gong = strategy_guandan.init_state(state)
  if not gong.is_in_gong_state then
    gong.ocr_primed = true
  end
end

local function frame_has_cards(area_results)
  for _, name in ipairs(TRIBUTE_AREAS) do
    local area = area_results[name]
    if type(area) == "table" and #utils.extract_base_cards(area.pts or {}) > 0 then
      return true
    end
  end
  return false
end

function strategy_guandan.clear_all_caches(state)
  for _, seat in ipairs(utils.POSITIONS) do
    game_logic.reset_current_sequence(state.players[seat])
  end
end

function strategy_guandan.enter_gong_state(state, has_cards)
  local gong = strategy_guandan.init_state(state)
  gong.is_in_gong_state = true
  gong.gong_active = has_cards
  gong.consecutive_empty = 0
  gong.ocr_primed = false
  -- The last finalised play stays: only what the seats show is dropped.
  for _, seat in ipairs(utils.POSITIONS) do
    local player = state.players[seat]
    game_logic.reset_current_sequence(player)
    player.played_history = {}
    player.played_history_bounds = {}
    player.played_history_is_single_line = {}
    player.played_history_timestamps = {}
  end
end

function strategy_guandan.exit_gong_state(state)
  local gong = strategy_guandan.init_state(state)
  gong.is_in_gong_state = false
  gong.gong_active = false
  gong.consecutive_empty = 0
  gong.ocr_primed = false
  game_logic.reset_played_cards(state)
  game_logic.reset_hand_card_status(state)
end

-- Returns whether the tribute phase took the frame (no play tracking in it).
local function run_tribute_phase(area_results, state)
  local gong = strategy_guandan.init_state(state)
  local has_cards = frame_has_cards(area_results)
  if gong.ocr_primed and not gong.is_in_gong_state then
    strategy_guandan.enter_gong_state(state, has_cards)
    return true
  end
  if not gong.is_in_gong_state then
    return false
  end
  if not gong.gong_active then
    if has_cards then
      gong.gong_active = true
      gong.consecutive_empty = 0
    end
    strategy_guandan.clear_all_caches(state)
  elseif has_cards then
    gong.consecutive_empty = 0
    strategy_guandan.clear_all_caches(state)
  else
    gong.consecutive_empty = (tonumber(gong.consecutive_empty) or 0) + 1
    if gong.consecutive_empty >= strategy_guandan.EMPTY_FRAMES_TO_LEAVE then
      strategy_guandan.exit_gong_state(state)
    else
      strategy_guandan.clear_all_caches(state)
    end
  end
  return true
end

function strategy_guandan.process(area_results, state, player_count, input)
  if tonumber(player_count) == strategy_guandan.TRIBUTE_PLAYER_COUNT and run_tribute_phase(area_results, state) then
    return
  end
  strategy_standard.process(area_results, state, player_count)
end
