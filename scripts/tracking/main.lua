-- The frame driver: restores the checkpoint and the runtime, runs the area processor
-- and the game logic under protection, and returns the display with the exported
-- checkpoint. A failing module still returns a well-formed output whose lua_perf names
-- the failed stage.

local function clock_ms()
  if type(native) == "table" and type(native.now_ms) == "function" then
    return native.now_ms()
  end
  if type(os) == "table" and type(os.clock) == "function" then
    return os.clock() * 1000
  end
  return 0
end

local function diag_log(level, msg)
  if type(native) == "table" and type(native.log) == "function" then
    native.log(level, msg)
  end
end

-- string.format's %d refuses floats with a fraction; counts and sizes from the input
-- are shown truncated instead.
local function as_int(value)
  local n = tonumber(value)
  if n == nil or n ~= n or n == math.huge or n == -math.huge then
    return 0
  end
  if n >= 0 then
    return math.floor(n)
  end
  return math.ceil(n)
end

local function count_of(list)
  return type(list) == "table" and #list or 0
end

local function finish(output, lua_perf, started_ms)
  lua_perf.totalLuaCpuMs = clock_ms() - started_ms
  output.lua_perf = lua_perf
  return output
end

local DEPENDENCIES = { "utils", "lua_state", "area_processor", "game_logic" }

local function missing_dependency()
  for _, name in ipairs(DEPENDENCIES) do
    if type(rawget(_G, name)) ~= "table" then
      return name
    end
  end
  return nil
end

local function area_cards(area_results, name)
  local area = type(area_results) == "table" and area_results[name] or nil
  if type(area) ~= "table" or type(area.pts) ~= "table" then
    return {}
  end
  return area.pts
end

local function area_summary(area_results)
  local hand_count = #area_cards(area_results, "dealer_hand")
  local with_cards, empty_seats, ambiguous = {}, {}, {}
  for _, seat in ipairs(utils.POSITIONS) do
    local pts = area_cards(area_results, seat)
    if #pts > 0 then
      with_cards[#with_cards + 1] =
        string.format("%s=%d[%s]", seat, #pts, table.concat(utils.extract_base_cards(pts), ","))
    else
      empty_seats[#empty_seats + 1] = seat
    end
    local area = type(area_results) == "table" and area_results[seat] or nil
    if type(area) == "table" and area.assignment_status == "ambiguous" then
      ambiguous[#ambiguous + 1] = string.format("%s(%s)", seat, tostring(area.assignment_reason or "unknown"))
    end
  end
  local seats_text
  if #with_cards > 0 then
    seats_text = "识别到: " .. table.concat(with_cards, " | ") .. " ; 无牌: " .. table.concat(empty_seats, ",")
  else
    seats_text = "各出牌区均未识别到牌 (" .. table.concat(empty_seats, ",") .. ")"
  end
  if #ambiguous > 0 then
    seats_text = seats_text .. " ; 区域分配歧义: " .. table.concat(ambiguous, ",")
  end
  return string.format("[区域] 手牌=%d张 | %s", hand_count, seats_text)
end

local function trace_frame(input, state)
  local frame = as_int(input.frame_counter)
  local pts = count_of(input.recognized_pts)
  local players = as_int(input.player_count)
  diag_log(
    "debug",
    string.format(
      "[LuaDiag] frame=%d pts=%d game=%s mode=%s players=%d",
      frame,
      pts,
      tostring(input.game_name or "?"),
      tostring(input.game_mode or "?"),
      players
    )
  )
  utils.log(
    state,
    "debug",
    string.format(
      "Lua main() 第 %d 帧, 识别 %d 目标, 游戏: %s, 模式: %s, 人数: %d",
      frame,
      pts,
      tostring(input.game_name or "unknown"),
      tostring(input.game_mode or "unknown"),
      players
    )
  )
end

-- Module failure: the checkpoint goes on with every change the modules made, the
-- display is empty and the queues go out as they stand.
local function module_failure_output(state, input)
  local checkpoint = lua_state.export_checkpoint(state)
  local diagnostic = lua_state.build_diagnostic(state, input)
  return {
    display = {},
    state = checkpoint,
    diagnostic = diagnostic,
    logs = state.pending_logs or {},
    events = state.pending_events or {},
    session_logs = state.pending_session_logs or {},
  }
end

local function played_position_count(display)
  if type(display) ~= "table" or type(display.played_cards) ~= "table" then
    return 0
  end
  local n = 0
  for _ in pairs(display.played_cards) do
    n = n + 1
  end
  return n
end

function main(input)
  local started_ms = clock_ms()
  local lua_perf = { schema_version = 1 }
  diag_log("info", "[LuaDiag] main() ENTER")

  if type(input) ~= "table" then
    diag_log("error", "[LuaDiag] input is NOT a table, type=" .. type(input))
    lua_perf.failureStage = "input_validation"
    return finish({ display = {}, state = {}, logs = {}, events = {}, session_logs = {} }, lua_perf, started_ms)
  end

  local step_started = clock_ms()
  local missing = missing_dependency()
  if missing ~= nil then
    diag_log("error", "[LuaDiag] global '" .. missing .. "' is nil or not a table")
    lua_perf.failureStage = "dependency_" .. missing
    return finish(
      { display = {}, state = input.state or {}, logs = {}, events = {}, session_logs = {} },
      lua_perf,
      started_ms
    )
  end
  lua_perf.dependencyCheckMs = clock_ms() - step_started

  step_started = clock_ms()
  local checkpoint = lua_state.normalize_checkpoint(input.state)
  lua_perf.normalizeCheckpointMs = clock_ms() - step_started
  step_started = clock_ms()
  local runtime = lua_state.get_runtime(input)
  lua_perf.getRuntimeMs = clock_ms() - step_started
  step_started = clock_ms()
  local state = lua_state.compose_state(checkpoint, runtime, input)
  lua_perf.composeStateMs = clock_ms() - step_started

  trace_frame(input, state)

  step_started = clock_ms()
  local area_ok, area_results = pcall(area_processor.process, input, state)
  lua_perf.areaProcessorMs = clock_ms() - step_started
  if not area_ok then
    diag_log("error", "[LuaDiag] area_processor.process CRASHED: " .. tostring(area_results))
    lua_perf.failureStage = "area_processor"
    return finish(module_failure_output(state, input), lua_perf, started_ms)
  end

  utils.log(state, "info", area_summary(area_results))

  step_started = clock_ms()
  local logic_ok, display = pcall(game_logic.process, input, area_results, state)
  lua_perf.gameLogicMs = clock_ms() - step_started
  if not logic_ok then
    diag_log("error", "[LuaDiag] game_logic.process CRASHED: " .. tostring(display))
    lua_perf.failureStage = "game_logic"
    return finish(module_failure_output(state, input), lua_perf, started_ms)
  end

  local logs = state.pending_logs or {}
  local events = state.pending_events or {}
  local session_logs = state.pending_session_logs or {}
  local needs_black_screen_check = state.needs_black_screen_check or false
  state.pending_logs = nil
  state.pending_events = nil
  state.pending_session_logs = nil
  state.needs_black_screen_check = nil
  state._game_name = nil
  state._game_mode = nil
  state._player_count = nil
  state._deck_count = nil
  state._is_da_da_a = nil
  state._monotonic_now_ms = nil

  step_started = clock_ms()
  local exported = lua_state.export_checkpoint(state)
  lua_perf.exportCheckpointMs = clock_ms() - step_started
  step_started = clock_ms()
  local diagnostic = lua_state.build_diagnostic(state, input)
  lua_perf.diagnosticBuildMs = clock_ms() - step_started

  local frame = as_int(input.frame_counter)
  if frame <= 3 or frame % 100 == 0 then
    diag_log(
      "info",
      string.format(
        "[LuaDiag] main() RETURN frame=%d display_type=%s played_positions=%d logs=%d events=%d",
        frame,
        type(display),
        played_position_count(display),
        #logs,
        #events
      )
    )
  end

  return finish({
    display = display,
    state = exported,
    diagnostic = diagnostic,
    needs_black_screen_check = needs_black_screen_check,
    logs = logs,
    events = events,
    session_logs = session_logs,
  }, lua_perf, started_ms)
end
