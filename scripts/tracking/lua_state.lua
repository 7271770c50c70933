-- The script's memory in two halves: the checkpoint, which leaves the script with every
-- frame and comes back as the next frame's input "state", and the runtime, which lives
-- only in this VM's globals. Rules see both through one frame state whose players table
-- is a view that routes every key to its half.
lua_state = {}

lua_state.SCHEMA_VERSION = 2

local RUNTIME_GLOBAL = "__poker_runtime_state_v2"
local GENERATION_GLOBAL = "__poker_runtime_generation_v2"
local CHECKPOINT_PLAYERS = "__checkpoint_players"
local RUNTIME_META = "__runtime_meta"

local function empty()
  return {}
end

local function zero()
  return 0
end

local function no()
  return false
end

local function absent()
  return nil
end

-- Top-level checkpoint keys with their fresh values ("players" and "schema_version"
-- are handled on their own).
local CHECKPOINT_KEYS = {
  { "player_init_hands", empty },
  { "last_dealer_hand", empty },
  { "dealer_hand_cache", empty },
  { "change_dealer_hand_count", zero },
  { "reset_consistent_count", zero },
  { "reset_pending_hand", empty },
  { "reset_pending_first_seen_ms", zero },
  { "recent_dealer_hand_window", empty },
  { "last_hand_observation_for_teammate_ocr", empty },
  { "dealer_finished_waiting_game_end", no },
  { "teammate_hand_cards", empty },
  { "show_card", function() return { min_area = nil, min_area_locked = false } end },
  { "screen_blocked", no },
  { "opposite_init_show_cards", empty },
  { "last_opposite_show_cards", empty },
  { "liang_pai", function() return { active = false, by_area = {}, tracked = {} } end },
  { "tuantuanzhuan", function() return { active = false, by_area = {}, tracked = {} } end },
  { "ocr_scan_index", zero },
  {
    "gong",
    function()
      return { is_in_gong_state = false, gong_active = false, consecutive_empty = 0, ocr_primed = false }
    end,
  },
  { "pending_danzi", empty },
  { "pending_danzi_timestamp", zero },
  { "da_da_a_cards_to_restore", empty },
  { "dealer_eaten_danzi_cards", empty },
  { "da_da_a_opening_ace_discard_count", zero },
  { "da_da_a_opening_ace_position", absent },
  { "da_da_a_opening_ace_track_id", absent },
  { "da_da_a_opening_ace_suit", absent },
  { "da_da_a_danzi_animation_guard", empty },
  { "da_da_a_play_ignore_until_ms", zero },
  { "duole_gouji_opening_single_ignore_until_ms", zero },
}

local PLAYER_CHECKPOINT_KEYS = {
  { "last_finalized_play", empty },
  { "last_finalized_play_with_color", empty },
  { "last_finalized_single_suit", absent },
  { "last_finalized_single_base_card", absent },
  { "last_finalized_single_track_id", absent },
  { "played_history", empty },
  { "played_history_bounds", empty },
  { "played_history_is_single_line", empty },
  { "played_history_timestamps", empty },
}

local PLAYER_RUNTIME_KEYS = {
  { "current_seq", empty },
  { "current_seq_frame_numbers", empty },
  { "current_seq_raw_summary", empty },
  { "current_tree_candidates", empty },
  { "current_tree_candidates_with_color", empty },
  { "current_tree_candidate_meta", empty },
  { "displayed_timeline_candidates", empty },
  { "displayed_timeline_candidate_keys", empty },
  { "pending_confirmed_roots", empty },
  { "pending_confirmed_roots_with_color", empty },
  { "last_single_rank", absent },
  { "last_single_bounds", absent },
  { "ignored_single_card", absent },
  { "tree_analysis_cache", absent },
}

local IS_RUNTIME_KEY = {}
for _, entry in ipairs(PLAYER_RUNTIME_KEYS) do
  IS_RUNTIME_KEY[entry[1]] = true
end

local function fresh_from(keys)
  local t = {}
  for _, entry in ipairs(keys) do
    t[entry[1]] = entry[2]()
  end
  return t
end

-- A fresh table of `keys` in which every key that `source` holds is a deep copy of it.
local function copy_listed(keys, source)
  local t = fresh_from(keys)
  if type(source) == "table" then
    for _, entry in ipairs(keys) do
      local value = source[entry[1]]
      if value ~= nil then
        t[entry[1]] = utils.deep_copy(value)
      end
    end
  end
  return t
end

function lua_state.new_checkpoint_player_state()
  return fresh_from(PLAYER_CHECKPOINT_KEYS)
end

function lua_state.new_runtime_player_state()
  return fresh_from(PLAYER_RUNTIME_KEYS)
end

function lua_state.new_checkpoint()
  local checkpoint = fresh_from(CHECKPOINT_KEYS)
  checkpoint.schema_version = lua_state.SCHEMA_VERSION
  local players = {}
  for _, seat in ipairs(utils.POSITIONS) do
    players[seat] = lua_state.new_checkpoint_player_state()
  end
  checkpoint.players = players
  return checkpoint
end

-- The checkpoint keys of `source` over a fresh checkpoint, with the players taken
-- from `source_players`; everything else of the source is dropped.
local function checkpoint_from(source, source_players)
  local checkpoint = copy_listed(CHECKPOINT_KEYS, source)
  checkpoint.schema_version = lua_state.SCHEMA_VERSION
  local players = {}
  for _, seat in ipairs(utils.POSITIONS) do
    local source_player = type(source_players) == "table" and source_players[seat] or nil
    players[seat] = copy_listed(PLAYER_CHECKPOINT_KEYS, source_player)
  end
  checkpoint.players = players
  return checkpoint
end

function lua_state.normalize_checkpoint(raw)
  local source = type(raw) == "table" and raw or {}
  return checkpoint_from(source, source.players)
end

function lua_state.get_runtime(input)
  local reset_reason = type(input) == "table" and input.runtime_reset_reason or nil
  local runtime = rawget(_G, RUNTIME_GLOBAL)
  if type(runtime) ~= "table" then
    local generation = (rawget(_G, GENERATION_GLOBAL) or 0) + 1
    rawset(_G, GENERATION_GLOBAL, generation)
    runtime = {
      generation = generation,
      last_reset_reason = reset_reason or "vm_bootstrap",
      recreated_this_frame = true,
      players = {},
    }
    rawset(_G, RUNTIME_GLOBAL, runtime)
  else
    runtime.recreated_this_frame = false
    if reset_reason ~= nil then
      runtime.last_reset_reason = reset_reason
    end
  end
  if type(runtime.players) ~= "table" then
    runtime.players = {}
  end
  for _, seat in ipairs(utils.POSITIONS) do
    if type(runtime.players[seat]) ~= "table" then
      runtime.players[seat] = lua_state.new_runtime_player_state()
    end
  end
  return runtime
end

-- One seat seen as a single table: runtime keys live in the runtime half, every other
-- key in the checkpoint half. The halves are looked up on every access so that a
-- whole-seat assignment through the players view takes effect at once.
local function make_player_view(checkpoint_players, runtime_players, seat)
  local function half_for(key)
    local halves = IS_RUNTIME_KEY[key] and runtime_players or checkpoint_players
    local half = halves[seat]
    if type(half) ~= "table" then
      half = IS_RUNTIME_KEY[key] and lua_state.new_runtime_player_state()
        or lua_state.new_checkpoint_player_state()
      halves[seat] = half
    end
    return half
  end
  return setmetatable({}, {
    __index = function(_, key)
      return half_for(key)[key]
    end,
    __newindex = function(_, key, value)
      half_for(key)[key] = value
    end,
  })
end

local function make_players_view(checkpoint_players, runtime_players)
  local player_views = {}
  return setmetatable({}, {
    __index = function(_, seat)
      if seat == nil then
        return nil
      end
      if type(checkpoint_players[seat]) ~= "table" then
        checkpoint_players[seat] = lua_state.new_checkpoint_player_state()
      end
      if type(runtime_players[seat]) ~= "table" then
        runtime_players[seat] = lua_state.new_runtime_player_state()
      end
      local view = player_views[seat]
      if view == nil then
        view = make_player_view(checkpoint_players, runtime_players, seat)
        player_views[seat] = view
      end
      return view
    end,
    __newindex = function(_, seat, t)
      if seat == nil then
        return
      end
      checkpoint_players[seat] = copy_listed(PLAYER_CHECKPOINT_KEYS, t)
      runtime_players[seat] = copy_listed(PLAYER_RUNTIME_KEYS, t)
      player_views[seat] = make_player_view(checkpoint_players, runtime_players, seat)
    end,
  })
end

local function table_or_empty(value)
  return type(value) == "table" and value or {}
end

local function is_da_da_a_game(game_name)
  if type(game_name) ~= "string" then
    return false
  end
  local folded = string.gsub(game_name, "%s", "")
  folded = string.gsub(folded, "[a-z]", string.upper)
  return string.find(folded, "打大A", 1, true) ~= nil
end

function lua_state.compose_state(checkpoint, runtime, input)
  input = table_or_empty(input)
  local checkpoint_players = table_or_empty(checkpoint.players)
  for _, seat in ipairs(utils.POSITIONS) do
    if type(checkpoint_players[seat]) ~= "table" then
      checkpoint_players[seat] = lua_state.new_checkpoint_player_state()
    end
    if type(runtime.players[seat]) ~= "table" then
      runtime.players[seat] = lua_state.new_runtime_player_state()
    end
  end
  rawset(checkpoint, CHECKPOINT_PLAYERS, checkpoint_players)
  rawset(checkpoint, RUNTIME_META, runtime)
  checkpoint.players = make_players_view(checkpoint_players, runtime.players)

  local state = checkpoint
  state.frame_counter = input.frame_counter or 0
  state.pending_logs = {}
  state.pending_events = {}
  state.pending_session_logs = {}
  state.needs_black_screen_check = false
  state._game_name = input.game_name or ""
  state._game_mode = input.game_mode or ""
  state._player_count = input.player_count or 4
  state._deck_count = input.deck_count or 1
  state._runtime_capabilities = table_or_empty(input.runtime_capabilities)
  state._runtime_config = table_or_empty(input.runtime_config)
  state._monotonic_now_ms = tonumber(input.monotonic_now_ms)
  state._is_da_da_a = is_da_da_a_game(input.game_name)
  return state
end

function lua_state.export_checkpoint(state)
  local raw_players = rawget(state, CHECKPOINT_PLAYERS)
  if type(raw_players) ~= "table" then
    raw_players = state.players
  end
  return checkpoint_from(state, raw_players)
end

local function entry_count(value)
  if type(value) ~= "table" then
    return 0
  end
  local n = 0
  for _ in pairs(value) do
    n = n + 1
  end
  return n
end

local function sum_over_seats(players, key)
  local total = 0
  if type(players) ~= "table" then
    return 0
  end
  for _, seat in ipairs(utils.POSITIONS) do
    local player = players[seat]
    if type(player) == "table" then
      total = total + entry_count(player[key])
    end
  end
  return total
end

function lua_state.build_diagnostic(state, input)
  input = table_or_empty(input)
  local checkpoint_players = rawget(state, CHECKPOINT_PLAYERS)
  local runtime = table_or_empty(rawget(state, RUNTIME_META))
  local runtime_players = runtime.players
  local capabilities = table_or_empty(input.runtime_capabilities)
  local liang_pai = table_or_empty(state.liang_pai)
  local tuantuanzhuan = table_or_empty(state.tuantuanzhuan)
  local gong = table_or_empty(state.gong)
  local pending_danzi_count = entry_count(state.pending_danzi)
  local diagnostic = {
    schema_version = lua_state.SCHEMA_VERSION,
    mode = {
      game_name = input.game_name,
      game_mode = input.game_mode,
      player_count = input.player_count,
      deck_count = input.deck_count,
    },
    state_summary = {
      played_history_entries = sum_over_seats(checkpoint_players, "played_history"),
      played_history_timestamp_entries = sum_over_seats(checkpoint_players, "played_history_timestamps"),
      recent_dealer_hand_window_size = entry_count(state.recent_dealer_hand_window),
      pending_danzi_count = pending_danzi_count,
      da_da_a_danzi_animation_guard_count = entry_count(state.da_da_a_danzi_animation_guard),
    },
    rule_state = {
      card_suit_enabled = capabilities.card_suit == true,
      liang_pai_active = liang_pai.active == true,
      tuantuanzhuan_active = tuantuanzhuan.active == true,
      gong_active = gong.gong_active == true,
      gong_state = gong.is_in_gong_state == true,
      screen_blocked = state.screen_blocked == true,
      pending_danzi_count = pending_danzi_count,
    },
    perf_counters = {
      generation = runtime.generation,
      recreated_this_frame = runtime.recreated_this_frame == true,
      sequence_entries = sum_over_seats(runtime_players, "current_seq"),
      candidate_entries = sum_over_seats(runtime_players, "current_tree_candidates"),
      raw_summary_entries = sum_over_seats(runtime_players, "current_seq_raw_summary"),
    },
  }
  if runtime.recreated_this_frame == true then
    diagnostic.reset_reason = runtime.last_reset_reason
  end
  return diagnostic
end
