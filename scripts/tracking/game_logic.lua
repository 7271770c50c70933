-- The game logic of one frame: per-seat play confirmation by votes across frames, the
-- frame flow of the rules and the display model built from the state.
--
-- Recognition is noisy and plays appear progressively, so nothing is decided on one
-- frame. Every frame in which a seat's area shows cards adds one observation to a
-- sliding window; a candidate tree analysis over the window finds the plays that were
-- seen steadily and counts the observations supporting each (its votes); a candidate
-- with enough votes becomes pending, and the next observed empty frame of the area
-- finalises the pending plays into the seat's played history.
game_logic = {}

game_logic.MAX_SEQUENCE_WINDOW = 30
game_logic.MIN_ROOT_SELF_CONSECUTIVE = 2
game_logic.DISPLAY_CANDIDATE_MIN_SCORE = 2
game_logic.DEFAULT_MIN_CONFIRM_VOTES = 4
game_logic.MIN_CONFIRM_VOTES_MIN = 2
game_logic.MIN_CONFIRM_VOTES_MAX = 4
game_logic.SINGLE_CARD_MOVEMENT_IOU_THRESHOLD = 0.0
game_logic.SINGLE_CARD_AREA_ENLARGE_RATIO = 1.05

local CANDIDATE_KEY_SEPARATOR = "\31"
local RECENT_DEALER_HAND_WINDOW = 6

local VALID_SUITS = { ["♥"] = true, ["♦"] = true, ["♠"] = true, ["♣"] = true }

local function contains_text(text, fragment)
  return type(text) == "string" and string.find(text, fragment, 1, true) ~= nil
end

local function cards_text(cards)
  return table.concat(cards or {}, ",")
end

-- Defined with the Da Da A rules, used by the play confirmation above them.
local guarded_representatives, finalise_da_da_a_bombs, da_da_a_opening_ace_discarded

local function area_points(area_results, name)
  local area = area_results[name]
  return type(area) == "table" and type(area.pts) == "table" and area.pts or {}
end

-- string.format's %d refuses floats; numbers that came through the host may be floats.
local function int(value)
  local n = tonumber(value) or 0
  if n ~= n or n == math.huge or n == -math.huge then
    return 0
  end
  return math.floor(n)
end

-- Stable insertion sort: equal elements keep their order, so results never depend on
-- the sort algorithm.
local function stable_sort(list, less)
  for i = 2, #list do
    local item = list[i]
    local j = i - 1
    while j >= 1 and less(item, list[j]) do
      list[j + 1] = list[j]
      j = j - 1
    end
    list[j + 1] = item
  end
  return list
end

-- Vocabulary and time --------------------------------------------------------------------

function game_logic.is_valid_suit(suit)
  return VALID_SUITS[suit] == true
end

function game_logic.card_suit_capability_enabled(state)
  local capabilities = state._runtime_capabilities
  return type(capabilities) == "table" and capabilities.card_suit == true
end

function game_logic.card_difference_count(a, b)
  return utils.count_extra_cards(a, b)
end

function game_logic.monotonic_now_ms(state)
  if type(state._monotonic_now_ms) == "number" then
    return state._monotonic_now_ms
  end
  if type(native) == "table" and type(native.now_ms) == "function" then
    return native.now_ms()
  end
  if type(os) == "table" and type(os.clock) == "function" then
    return os.clock() * 1000
  end
  return nil
end

function game_logic.effective_min_confirm_votes(state)
  if tonumber(state._player_count) == 2 and contains_text(state._game_mode, "跑得快") then
    return 2
  end
  local config = state._runtime_config
  local confirmation = type(config) == "table" and config.confirmation or nil
  local votes = type(confirmation) == "table" and tonumber(confirmation.min_confirm_votes) or nil
  if votes == nil or votes ~= votes then
    return game_logic.DEFAULT_MIN_CONFIRM_VOTES
  end
  votes = math.floor(votes)
  if votes < game_logic.MIN_CONFIRM_VOTES_MIN or votes > game_logic.MIN_CONFIRM_VOTES_MAX then
    return game_logic.DEFAULT_MIN_CONFIRM_VOTES
  end
  return votes
end

-- Early in the game the hand has not shrunk below the initial hand yet.
local function is_early_game(state)
  return #(state.last_dealer_hand or {}) >= #(state.player_init_hands or {})
end

-- Per-seat records -----------------------------------------------------------------------

function game_logic.new_player_status()
  local status = lua_state.new_checkpoint_player_state()
  for key, value in pairs(lua_state.new_runtime_player_state()) do
    status[key] = value
  end
  return status
end

function game_logic.reset_current_sequence(player)
  for key, value in pairs(lua_state.new_runtime_player_state()) do
    player[key] = value
  end
  -- Keys whose fresh value is absent are not visited by pairs.
  player.last_single_rank = nil
  player.last_single_bounds = nil
  player.ignored_single_card = nil
  player.tree_analysis_cache = nil
end

-- A reset that only ends what is being watched keeps the plays already confirmed: they
-- are finalised at the seat's next observed empty frame like any other.
function game_logic.reset_current_sequence_keeping_pending(player)
  local pending = player.pending_confirmed_roots
  game_logic.reset_current_sequence(player)
  player.pending_confirmed_roots = pending
end

-- Frame summaries ------------------------------------------------------------------------

local function bounds_of(pt)
  local b = type(pt.bounds) == "table" and pt.bounds or {}
  return { x = tonumber(b.x) or 0, y = tonumber(b.y) or 0, w = tonumber(b.w) or 0, h = tonumber(b.h) or 0 }
end

function game_logic.summarize_cards_input(points)
  local summary_points = {}
  for i, pt in ipairs(points) do
    summary_points[i] = {
      base_card = pt.base_card,
      colored_card = pt.colored_card,
      suit = pt.suit,
      confidence = tonumber(pt.confidence) or 0,
      track_id = pt.track_id,
      source_region_id = pt.source_region_id,
      bounds = bounds_of(pt),
    }
  end
  return { points = summary_points, is_single_line = utils.is_single_line_play(summary_points) }
end

-- The highest-confidence point of `card` in a summary that passes `accept`; the first
-- such point on equal confidence.
local function best_point(summary, card, accept)
  local best = nil
  for _, pt in ipairs(type(summary) == "table" and summary.points or {}) do
    if pt.base_card == card and (accept == nil or accept(pt)) then
      if best == nil or pt.confidence > best.confidence then
        best = pt
      end
    end
  end
  return best
end

local function has_valid_suit(pt)
  return game_logic.is_valid_suit(pt.suit)
end

local function has_track_id(pt)
  return type(pt.track_id) == "string" and pt.track_id ~= ""
end

local function colored_text_for_single(summary, card)
  local pt = best_point(summary, card, nil)
  if pt ~= nil and type(pt.colored_card) == "string" and pt.colored_card ~= "" then
    return { pt.colored_card }
  end
  return {}
end

local function track_id_for_single(summary, card)
  local pt = best_point(summary, card, has_track_id)
  return pt and pt.track_id or nil
end

local function suit_for_single(summary, card)
  local pt = best_point(summary, card, has_valid_suit)
  return pt and pt.suit or nil
end

function game_logic.single_suit_consensus(tree, summaries)
  if tree == nil or #tree.root_cards ~= 1 then
    return nil
  end
  local card = tree.root_cards[1]
  local votes = {}
  for _, position in ipairs(tree.node_list) do
    local suit = suit_for_single(summaries[position], card)
    if suit ~= nil then
      votes[suit] = (votes[suit] or 0) + 1
    end
  end
  local best_suit, best_count, shared = nil, 0, false
  for suit, count in pairs(votes) do
    if count > best_count then
      best_suit, best_count, shared = suit, count, false
    elseif count == best_count then
      shared = true
    end
  end
  if shared then
    return nil
  end
  return best_suit
end

function game_logic.timeline_candidate_key(cards, suit, state)
  local key = table.concat(cards, CANDIDATE_KEY_SEPARATOR)
  if game_logic.card_suit_capability_enabled(state) and #cards == 1 and not utils.is_joker(cards[1])
    and game_logic.is_valid_suit(suit) then
    key = key .. CANDIDATE_KEY_SEPARATOR .. suit
  end
  return key
end

-- Candidate tree analysis ------------------------------------------------------------------

-- Multiset key of one observation, cached per window entry: entries never change once
-- they are in the window.
local multiset_key_cache = setmetatable({}, { __mode = "k" })

local function multiset_key(entry)
  local cached = multiset_key_cache[entry]
  if cached ~= nil then
    return cached
  end
  local counts = utils.to_freq_map(entry)
  local distinct = {}
  for card in pairs(counts) do
    distinct[#distinct + 1] = card
  end
  utils.sort_cards(distinct)
  local parts = {}
  for i, card in ipairs(distinct) do
    parts[i] = string.format("%d:%s=%d", #card, card, counts[card])
  end
  local key = table.concat(parts, "|")
  multiset_key_cache[entry] = key
  return key
end

function game_logic.window_key(window)
  local parts = {}
  for i, entry in ipairs(window) do
    parts[i] = table.concat(entry, ",")
  end
  return table.concat(parts, "|")
end

local function multiset_contains(super_counts, sub_counts)
  for card, count in pairs(sub_counts) do
    if (super_counts[card] or 0) < count then
      return false
    end
  end
  return true
end

-- Distinct multisets of the window in order of first appearance, with their latest
-- observation, how often they were seen and their longest run of consecutive entries.
local function collect_multisets(window)
  local by_key, multisets, position_multiset = {}, {}, {}
  local previous_key, run = nil, 0
  for position, entry in ipairs(window) do
    local key = multiset_key(entry)
    local multiset = by_key[key]
    if multiset == nil then
      multiset = { key = key, counts = utils.to_freq_map(entry), size = #entry, exact_count = 0, longest_run = 0 }
      by_key[key] = multiset
      multisets[#multisets + 1] = multiset
    end
    multiset.root_cards = entry
    multiset.root_index = position
    multiset.exact_count = multiset.exact_count + 1
    run = key == previous_key and run + 1 or 1
    if run > multiset.longest_run then
      multiset.longest_run = run
    end
    previous_key = key
    position_multiset[position] = multiset
  end
  return multisets, position_multiset
end

function game_logic.build_candidate_trees(window)
  local multisets, position_multiset = collect_multisets(window)
  local stable = {}
  for _, multiset in ipairs(multisets) do
    if multiset.longest_run >= game_logic.MIN_ROOT_SELF_CONSECUTIVE then
      stable[#stable + 1] = multiset
    end
  end

  local trees = {}
  for _, root in ipairs(stable) do
    local contained = {}
    for _, multiset in ipairs(multisets) do
      if multiset_contains(root.counts, multiset.counts) then
        contained[multiset] = true
      end
    end
    local node_indices, node_list = {}, {}
    for position = 1, #window do
      if contained[position_multiset[position]] then
        node_indices[position] = true
        node_list[#node_list + 1] = position
      end
    end
    -- A partial view of a larger steady play is not a play of its own.
    local partial = false
    for _, other in ipairs(stable) do
      if other.key ~= root.key and other.size > root.size and multiset_contains(other.counts, root.counts) then
        partial = true
        break
      end
    end
    if not partial and #node_list > 0 then
      trees[#trees + 1] = {
        root_cards = utils.copy_array(root.root_cards),
        root_index = root.root_index,
        node_indices = node_indices,
        node_list = node_list,
        min_idx = node_list[1],
        max_idx = node_list[#node_list],
        score = #node_list,
        root_exact_count = root.exact_count,
        root_exact_max_consecutive = root.longest_run,
      }
    end
  end
  return trees
end

-- Trees whose position ranges overlap belong to one play; each component is
-- represented by its best-supported tree (the later root on equal support).
local function component_representatives(trees)
  local assigned, representatives = {}, {}
  for start = 1, #trees do
    if not assigned[start] then
      assigned[start] = true
      local queue, head = { start }, 1
      local best = trees[start]
      while head <= #queue do
        local current = trees[queue[head]]
        head = head + 1
        for other = 1, #trees do
          local tree = trees[other]
          if not assigned[other] and tree.min_idx <= current.max_idx and current.min_idx <= tree.max_idx then
            assigned[other] = true
            queue[#queue + 1] = other
            if tree.score > best.score or (tree.score == best.score and tree.root_index > best.root_index) then
              best = tree
            end
          end
        end
      end
      representatives[#representatives + 1] = best
    end
  end
  return representatives
end

function game_logic.build_tree_analysis(window, cache)
  local key = game_logic.window_key(window)
  if type(cache) == "table" and cache.window_key == key then
    return cache
  end
  local trees = game_logic.build_candidate_trees(window)
  return { window_key = key, trees = trees, representatives = component_representatives(trees) }
end

local function representatives_by_root_index(analysis)
  local list = utils.copy_array(analysis and analysis.representatives or {})
  return stable_sort(list, function(a, b)
    return a.root_index < b.root_index
  end)
end

-- Pending entries -----------------------------------------------------------------------------

local function frame_number_at(player, position)
  return tonumber(player.current_seq_frame_numbers[position]) or 0
end

function game_logic.build_confirmed_entry(player, tree)
  local summaries = player.current_seq_raw_summary
  local summary = summaries[tree.root_index]
  local entry = {
    cards = utils.copy_array(tree.root_cards),
    root_index = tree.root_index,
    score = tree.score,
    root_exact_count = tree.root_exact_count,
    root_exact_max_consecutive = tree.root_exact_max_consecutive,
    first_frame_number = frame_number_at(player, tree.root_index),
    raw_summary = summary,
  }
  if #tree.root_cards == 1 then
    local card = tree.root_cards[1]
    entry.color_for_single = colored_text_for_single(summary, card)
    entry.single_track_id = track_id_for_single(summary, card)
    entry.single_suit = game_logic.single_suit_consensus(tree, summaries)
  end
  return entry
end

local function same_play(existing, incoming, state)
  if not utils.arrays_equal(existing.cards, incoming.cards) then
    return false
  end
  if game_logic.card_suit_capability_enabled(state) and #incoming.cards == 1 and not utils.is_joker(incoming.cards[1])
    and game_logic.is_valid_suit(existing.single_suit) and game_logic.is_valid_suit(incoming.single_suit) then
    return existing.single_suit == incoming.single_suit
  end
  return true
end

-- Another play shown between the two entries means that they are different plays, even
-- when one contains the other.
function game_logic.pending_replacement_crosses_displayed_candidate(player, older, newer)
  local older_frame, newer_frame = older.first_frame_number or 0, newer.first_frame_number or 0
  if older_frame == 0 or newer_frame == 0 or older_frame >= newer_frame then
    return false, nil
  end
  for _, shown in ipairs(player.displayed_timeline_candidates) do
    local frame = shown.first_frame_number or 0
    if frame > older_frame and frame < newer_frame
      and not utils.arrays_equal(shown.cards, older.cards)
      and not utils.arrays_equal(shown.cards, newer.cards)
      and not utils.is_multiset_subset(shown.cards, newer.cards) then
      return true, shown
    end
  end
  return false, nil
end

function game_logic.add_or_upgrade_pending_root(player, entry, state, seat)
  if entry == nil or #(entry.cards or {}) == 0 then
    return
  end
  if state._is_da_da_a and not game_logic.danzi_animation_guard_allows_root(state, seat, entry.cards) then
    local guard = game_logic.danzi_animation_guard(state, seat)
    utils.log(state, "info", string.format("【打大A蛋子动画保护】拦截 pending 根: position=%s cards=[%s] stable=%d/3", seat,
      cards_text(entry.cards), int(guard and guard.stable_count)))
    return
  end
  local pending = player.pending_confirmed_roots
  local i = #pending
  while i >= 1 do
    local existing = pending[i]
    if same_play(existing, entry, state) then
      if entry.score > existing.score then
        existing.score = entry.score
        if #(existing.color_for_single or {}) == 0 and entry.color_for_single ~= nil then
          existing.color_for_single = entry.color_for_single
        end
        if existing.single_track_id == nil then
          existing.single_track_id = entry.single_track_id
        end
        if entry.single_suit ~= nil then
          existing.single_suit = entry.single_suit
        end
      end
      if existing.single_suit == nil then
        existing.single_suit = entry.single_suit
      end
      return
    end
    local same_list = utils.arrays_equal(existing.cards, entry.cards)
    if not same_list and utils.is_multiset_subset(existing.cards, entry.cards) then
      local crosses, shown = game_logic.pending_replacement_crosses_displayed_candidate(player, existing, entry)
      if crosses then
        utils.log(state, "info", string.format("[确认][%s] 保留旧 pending [%s]，拒绝被 [%s] 跨候选替换；中间候选=[%s]",
          seat, cards_text(existing.cards), cards_text(entry.cards), cards_text(shown.cards)))
      else
        -- Every contained older entry gives way; the incoming entry is appended once.
        table.remove(pending, i)
      end
    elseif not same_list and utils.is_multiset_subset(entry.cards, existing.cards) then
      if not game_logic.pending_replacement_crosses_displayed_candidate(player, existing, entry) then
        return
      end
    end
    i = i - 1
  end
  pending[#pending + 1] = entry
  if state._is_da_da_a then
    game_logic.maybe_open_da_da_a_pending_play_ignore(state, seat, entry)
  end
end

-- Played history --------------------------------------------------------------------------------

local function mean_bounds_of(summary, cards)
  local in_play = {}
  for _, card in ipairs(cards) do
    in_play[card] = true
  end
  local left, top, right, bottom, n = 0, 0, 0, 0, 0
  local points = {}
  for _, pt in ipairs(type(summary) == "table" and summary.points or {}) do
    if in_play[pt.base_card] then
      local b = pt.bounds
      left, top, right, bottom = left + b.x, top + b.y, right + b.x + b.w, bottom + b.y + b.h
      n = n + 1
      points[n] = pt
    end
  end
  if n == 0 then
    return { x = 0, y = 0, w = 0, h = 0 }, true
  end
  left, top, right, bottom = left / n, top / n, right / n, bottom / n
  local single_line = summary.is_single_line
  if single_line == nil then
    single_line = utils.is_single_line_play(points)
  end
  return { x = left, y = top, w = right - left, h = bottom - top }, single_line
end

local function suit_text(suit)
  return game_logic.is_valid_suit(suit) and suit or "?"
end

-- Whether a single card after a single card of the same table is a new play.
local function single_after_single_is_new(player, card, suit, track_id, suits_enabled, state, seat)
  local previous_card = player.last_finalized_single_base_card
  if utils.is_joker(card) or not suits_enabled then
    local previous_track = player.last_finalized_single_track_id
    local identity = "unknown"
    if has_track_id({ track_id = previous_track }) and has_track_id({ track_id = track_id }) then
      if card == previous_card and previous_track == track_id then
        identity = "same_play"
      elseif previous_track ~= track_id then
        identity = "different_play"
      end
    end
    local added = identity ~= "same_play"
    utils.log(state, "notice", string.format("[单牌Track][%s] card=%s prev=%s current=%s result=%s",
      seat, card, tostring(previous_track or ""), tostring(track_id or ""), added and "新增" or "拒绝"))
    return added
  end
  local last_play = player.played_history[#player.played_history]
  local previous_suit = player.last_finalized_single_suit
  local added, reason
  if last_play[1] ~= card then
    added, reason = true, "rank_changed"
  elseif not game_logic.is_valid_suit(previous_suit) or not game_logic.is_valid_suit(suit) then
    added, reason = false, "suit_unknown"
  elseif previous_suit == suit then
    added, reason = false, "same_rank_same_suit"
  else
    added, reason = true, "same_rank_different_suit"
  end
  utils.log(state, "notice", string.format("[单牌花色][%s] prev=%s%s current=%s%s result=%s reason=%s",
    seat, last_play[1], suit_text(previous_suit), card, suit_text(suit), added and "新增" or "拒绝", reason))
  return added
end

function game_logic.append_final_play(player, cards, color_for_single, summaries, root_position, frame_number, state,
                                      seat, meta)
  meta = meta or {}
  local summary = summaries and summaries[root_position] or nil
  local suits_enabled = game_logic.card_suit_capability_enabled(state)
  local single = #cards == 1
  local suit, track_id
  if single then
    suit = game_logic.is_valid_suit(meta.single_suit) and meta.single_suit or suit_for_single(summary, cards[1])
    track_id = has_track_id({ track_id = meta.single_track_id }) and meta.single_track_id
      or track_id_for_single(summary, cards[1])
  end

  if state._is_da_da_a and da_da_a_opening_ace_discarded(state, seat, cards, suit, track_id, suits_enabled) then
    return false
  end

  local history = player.played_history
  local last_play = history[#history]
  local added
  if last_play == nil then
    added = true
  elseif single and #last_play == 1 then
    added = single_after_single_is_new(player, cards[1], suit, track_id, suits_enabled, state, seat)
  elseif single then
    added = true
  else
    added = not utils.arrays_equal(cards, last_play)
  end
  if not added then
    utils.log(state, "debug", string.format("[固化][%s] 去重丢弃: [%s] 与上次出牌相同", seat, cards_text(cards)))
    return false
  end

  local play = utils.copy_array(cards)
  history[#history + 1] = play
  utils.log(state, "notice", string.format("[固化][%s] ★ 记录出牌: [%s] (第%d手)", seat, cards_text(play), #history))
  player.last_finalized_play = utils.copy_array(play)
  if single then
    local color = color_for_single and color_for_single[1]
    player.last_finalized_play_with_color = color and { color } or {}
    player.last_finalized_single_suit = suits_enabled and suit or nil
    player.last_finalized_single_base_card = cards[1]
    player.last_finalized_single_track_id = track_id
  else
    player.last_finalized_play_with_color = {}
    player.last_finalized_single_suit = nil
    player.last_finalized_single_base_card = nil
    player.last_finalized_single_track_id = nil
  end
  local timestamps = player.played_history_timestamps
  timestamps[#timestamps + 1] = tonumber(frame_number) or 0
  local bounds, single_line = mean_bounds_of(summary, play)
  local all_bounds = player.played_history_bounds
  all_bounds[#all_bounds + 1] = bounds
  local single_lines = player.played_history_is_single_line
  single_lines[#single_lines + 1] = single_line
  return true
end

-- Finalisation ----------------------------------------------------------------------------------

local function window_is_consistent(player)
  return #player.current_seq == #player.current_seq_raw_summary
    and #player.current_seq == #player.current_seq_frame_numbers
end

local function tree_list_text(representatives)
  local items = {}
  for i, tree in ipairs(representatives) do
    items[i] = string.format("[%s](score=%d,self=%d/%d)", cards_text(tree.root_cards), tree.score,
      tree.root_exact_count, tree.root_exact_max_consecutive)
  end
  return table.concat(items, ",")
end

function game_logic.finalize_multiple_candidates(player, state, seat)
  local window = player.current_seq
  local pending = player.pending_confirmed_roots
  if (#window == 0 or not window_is_consistent(player)) and #pending == 0 then
    game_logic.reset_current_sequence(player)
    return
  end
  local analysis = nil
  if #window > 0 then
    analysis = game_logic.build_tree_analysis(window, player.tree_analysis_cache)
  end
  if (analysis == nil or #analysis.trees == 0) and #pending == 0 then
    utils.log(state, "debug", string.format("[确认][%s] 候选树无有效结果，序列长度=%d，丢弃", seat, #window))
    game_logic.reset_current_sequence(player)
    return
  end

  local representatives = guarded_representatives(state, seat, analysis)
  utils.log(state, "info", string.format("[确认][%s] 候选树分析: %d棵=%s", seat, #representatives,
    tree_list_text(representatives)))
  local votes = game_logic.effective_min_confirm_votes(state)
  for _, tree in ipairs(representatives) do
    if tree.score >= votes or tree.da_da_a_guard_passed then
      game_logic.add_or_upgrade_pending_root(player, game_logic.build_confirmed_entry(player, tree), state, seat)
      utils.log(state, "info", string.format("[确认][%s] ✓ 接受 [%s] score=%d min_confirm_votes=%d (多根统一阈值)",
        seat, cards_text(tree.root_cards), tree.score, votes))
    else
      utils.log(state, "info", string.format("[确认][%s] ✗ 拒绝 [%s] score=%d min_confirm_votes=%d 原因: %s",
        seat, cards_text(tree.root_cards), tree.score, votes, string.format("score < min_confirm_votes(%d)", votes)))
    end
  end

  pending = player.pending_confirmed_roots
  if #pending == 0 then
    utils.log(state, "info", string.format("[确认][%s] 所有候选均被拒绝，丢弃序列", seat))
    game_logic.reset_current_sequence(player)
    return
  end
  local ordered = stable_sort(utils.copy_array(pending), function(a, b)
    if a.first_frame_number ~= b.first_frame_number then
      return a.first_frame_number < b.first_frame_number
    end
    return a.root_index < b.root_index
  end)
  local added = {}
  for i, entry in ipairs(ordered) do
    utils.log(state, "info", string.format("[确认][%s] ✓ 固化 pending [%s] score=%d", seat, cards_text(entry.cards),
      entry.score))
    added[i] = game_logic.append_final_play(player, entry.cards, entry.color_for_single, { entry.raw_summary }, 1,
      entry.first_frame_number, state, seat, { single_track_id = entry.single_track_id, single_suit = entry.single_suit })
  end
  if state._is_da_da_a then
    finalise_da_da_a_bombs(state, seat, ordered, added)
  end
  if not is_early_game(state) and contains_text(state._game_name, "浙江游戏大厅")
    and contains_text(state._game_mode, "双扣") then
    for _, entry in ipairs(ordered) do
      if #entry.cards == 1 then
        game_logic.perform_y_axis_check(player, entry.cards[1], seat, state)
      end
    end
  end
  game_logic.reset_current_sequence(player)
end

-- One observation -------------------------------------------------------------------------------

local function single_card_area(bounds)
  return bounds.w * bounds.h
end

-- A single card that jumps to a place it does not overlap, without growing, is a card
-- being moved by an animation, not a new play: the seat ignores it while it stays.
-- Returns true when the observation is to be dropped.
local function single_card_jumped(player, state, cards, points)
  if not is_early_game(state) or #cards ~= 1 then
    player.last_single_rank = nil
    player.last_single_bounds = nil
    return false
  end
  local bounds = bounds_of(points[1])
  local previous_bounds = player.last_single_bounds
  if player.last_single_rank == cards[1] and type(previous_bounds) == "table" then
    local old_area = single_card_area(previous_bounds)
    local ratio = old_area == 0 and 1.0 or single_card_area(bounds) / old_area
    if utils.iou(previous_bounds, bounds) <= game_logic.SINGLE_CARD_MOVEMENT_IOU_THRESHOLD
      and ratio <= game_logic.SINGLE_CARD_AREA_ENLARGE_RATIO then
      -- Plays already confirmed stay pending: the jump ends an animation, not the game.
      game_logic.reset_current_sequence_keeping_pending(player)
      player.ignored_single_card = cards[1]
      player.last_single_rank = cards[1]
      player.last_single_bounds = bounds
      return true
    end
  end
  player.last_single_rank = cards[1]
  player.last_single_bounds = bounds
  return false
end

-- Returns true when the seat ignores this observation.
local function ignored_single_card_seen(player, cards, points)
  local ignored = player.ignored_single_card
  if ignored == nil then
    return false
  end
  if utils.contains(cards, ignored) then
    if #cards == 1 then
      player.last_single_rank = cards[1]
      player.last_single_bounds = bounds_of(points[1])
    else
      player.last_single_rank = nil
      player.last_single_bounds = nil
    end
    return true
  end
  player.ignored_single_card = nil
  player.last_single_rank = nil
  player.last_single_bounds = nil
  return false
end

local function append_bounded(list, value)
  local copy = utils.copy_array(list)
  copy[#copy + 1] = value
  while #copy > game_logic.MAX_SEQUENCE_WINDOW do
    table.remove(copy, 1)
  end
  return copy
end

local function realtime_candidates(player, representatives)
  local cards_list, colors, metas = {}, {}, {}
  local summaries = player.current_seq_raw_summary
  if #player.current_seq ~= #summaries then
    return cards_list, colors, metas
  end
  for _, tree in ipairs(representatives) do
    local cards = utils.copy_array(tree.root_cards)
    local color = {}
    local meta = {
      root_index = tree.root_index,
      first_frame_number = frame_number_at(player, tree.root_index),
      score = tree.score,
      root_exact_count = tree.root_exact_count,
      root_exact_max_consecutive = tree.root_exact_max_consecutive,
      source = "realtime",
    }
    if #cards == 1 then
      color = colored_text_for_single(summaries[tree.root_index], cards[1])
      meta.single_suit = game_logic.single_suit_consensus(tree, summaries)
    end
    cards_list[#cards_list + 1] = cards
    colors[#colors + 1] = color
    metas[#metas + 1] = meta
  end
  return cards_list, colors, metas
end

local function remember_displayed_candidates(player, state)
  local keys = player.displayed_timeline_candidate_keys
  local shown = player.displayed_timeline_candidates
  for i, cards in ipairs(player.current_tree_candidates) do
    local meta = player.current_tree_candidate_meta[i]
    if meta.score >= game_logic.DISPLAY_CANDIDATE_MIN_SCORE and meta.first_frame_number > 0 then
      local key = game_logic.timeline_candidate_key(cards, meta.single_suit, state)
      if not keys[key] then
        keys[key] = true
        shown[#shown + 1] = {
          cards = utils.copy_array(cards),
          first_frame_number = meta.first_frame_number,
          root_index = meta.root_index,
          score = meta.score,
        }
      end
    end
  end
end

function game_logic.process_player_cards(points, state, seat, area_result)
  points = points or {}
  local player = state.players[seat]
  if state._is_da_da_a and game_logic.should_ignore_da_da_a_global_play(state) then
    return
  end
  local cards = utils.extract_base_cards(points)
  if game_logic.should_ignore_duole_gouji_opening_single(state, cards) then
    return
  end

  if #cards == 0 then
    local observed = true
    local empty_allowed = true
    if type(area_result) == "table" then
      observed = area_result.observed ~= false
      empty_allowed = area_result.empty_confirmation_allowed ~= false
    end
    if not observed then
      if #player.current_seq > 0 then
        utils.log(state, "debug", string.format("[出牌][%s] 区域未观测，跳过空帧确认，序列长度=%d", seat,
          #player.current_seq))
      end
      return
    end
    if not empty_allowed then
      utils.log(state, "debug", string.format("[出牌][%s] 区域分配不可确认空帧，跳过空帧确认，状态=%s，原因=%s，序列长度=%d",
        seat, tostring(area_result.assignment_status or "unknown"), tostring(area_result.assignment_reason or "unknown"),
        #player.current_seq))
      return
    end
    if state._is_da_da_a then
      game_logic.clear_danzi_animation_guard_candidate(state, seat, "observed_empty")
    end
    game_logic.finalize_multiple_candidates(player, state, seat)
    return
  end

  if ignored_single_card_seen(player, cards, points) then
    return
  end
  if single_card_jumped(player, state, cards, points) then
    return
  end

  local summary = game_logic.summarize_cards_input(points)
  if state._is_da_da_a and game_logic.should_drop_danzi_guarded_observation(state, seat, cards) then
    return
  end
  local window = append_bounded(player.current_seq, cards)
  local frame_numbers = append_bounded(player.current_seq_frame_numbers, int(state.frame_counter))
  local summaries = append_bounded(player.current_seq_raw_summary, summary)
  local ok, analysis = pcall(game_logic.build_tree_analysis, window, player.tree_analysis_cache)
  if not ok then
    utils.log(state, "error", string.format("[出牌][%s] 候选树分析失败，丢弃本帧且保留上一稳定状态: %s", seat,
      tostring(analysis)))
    return
  end
  player.current_seq = window
  player.current_seq_frame_numbers = frame_numbers
  player.current_seq_raw_summary = summaries
  player.tree_analysis_cache = analysis
  if state._is_da_da_a then
    game_logic.update_danzi_animation_guard_for_observation(state, seat, cards)
  end

  local representatives = guarded_representatives(state, seat, analysis)
  local cards_list, colors, metas = realtime_candidates(player, representatives)
  player.current_tree_candidates = cards_list
  player.current_tree_candidates_with_color = colors
  player.current_tree_candidate_meta = metas
  remember_displayed_candidates(player, state)

  local votes = game_logic.effective_min_confirm_votes(state)
  for _, tree in ipairs(representatives) do
    if tree.score >= votes or tree.da_da_a_guard_passed then
      game_logic.add_or_upgrade_pending_root(player, game_logic.build_confirmed_entry(player, tree), state, seat)
      utils.log(state, "info", string.format("[确认][%s] pending 达标 [%s] score=%d min_confirm_votes=%d", seat,
        cards_text(tree.root_cards), tree.score, votes))
    end
  end
end

-- Text checks ------------------------------------------------------------------------------------

game_logic.OCR_DIAG_INTERVAL_FRAMES = 30
game_logic.GONG_OCR_KEYWORDS = { "进贡", "还贡" }
game_logic.TEAMMATE_HAND_OCR_KEYWORDS = { "队友", "对家", "友方" }

-- Frame of the last diagnostic line per scene and reason; lives as long as the script
-- state, so a rebuilt state may repeat a line early.
local ocr_diag_last_frame = {}

function game_logic.log_ocr_diag(state, scene, reason, detail, force)
  local key = tostring(scene) .. "\31" .. tostring(reason)
  local frame = int(state.frame_counter)
  local last = ocr_diag_last_frame[key]
  if not force and last ~= nil and frame - last < game_logic.OCR_DIAG_INTERVAL_FRAMES then
    return
  end
  ocr_diag_last_frame[key] = frame
  utils.log(state, "debug", string.format("[OCR诊断][%s] %s: %s", tostring(scene), tostring(reason),
    tostring(detail)))
end

local function perform_ocr(keywords, region)
  if type(native) ~= "table" or type(native.perform_ocr) ~= "function" then
    return false
  end
  return native.perform_ocr(keywords, region) == true
end

local function region_text(region)
  return string.format("(%.4f,%.4f,%.4f,%.4f)", tonumber(region.x) or 0, tonumber(region.y) or 0,
    tonumber(region.w) or 0, tonumber(region.h) or 0)
end

local function skip_detail(state, input)
  local points = type(input.recognized_pts) == "table" and input.recognized_pts or {}
  return string.format("game=%s, mode=%s, player_count=%s, recognized=%d", tostring(input.game_name or ""),
    tostring(input.game_mode or ""), tostring(input.player_count or ""), #points)
end

-- One of the configured text regions per frame, in turn; the tribute and the show-hand
-- checks share the position. Returns whether `keywords` were read.
function game_logic.scan_ocr_regions(state, input, regions, scene, keywords)
  if type(regions) ~= "table" or #regions == 0 then
    game_logic.log_ocr_diag(state, scene, "skip_empty_ocr_areas", skip_detail(state, input), false)
    return false
  end
  local position = (int(state.ocr_scan_index) % #regions) + 1
  state.ocr_scan_index = position
  local region = regions[position]
  if type(region) ~= "table" then
    game_logic.log_ocr_diag(state, scene, "skip_nil_region", string.format("scan=%d/%d", position, #regions), false)
    return false
  end
  local hit = perform_ocr(keywords, region)
  game_logic.log_ocr_diag(state, scene, hit and "hit" or "miss",
    string.format("scan=%d/%d, region=%s", position, #regions, region_text(region)), hit)
  return hit
end

function game_logic.check_gong_ocr(state, input)
  if game_logic.scan_ocr_regions(state, input, input.ocr_areas_gong, "gong", game_logic.GONG_OCR_KEYWORDS) then
    strategy_guandan.ocr_detected_gong(state)
    return true
  end
  return false
end

-- The hand count the text checks go by: the accepted hand, before this frame changes it.
function game_logic.dealer_hand_count_for_ocr(state, hand_points)
  local last = state.last_dealer_hand or {}
  if #last > 0 then
    return #last
  end
  return #utils.extract_base_cards(hand_points)
end

-- Game life: new games and hand resets ------------------------------------------------------------

game_logic.NEW_GAME_EXTRA_CARDS_ONE_DECK = 3
game_logic.NEW_GAME_EXTRA_CARDS_MORE_DECKS = 5
game_logic.FIRST_HAND_MIN_CARDS = 3
game_logic.PENDING_DANZI_EXPIRE_FRAMES = 30
game_logic.GAN_DENG_YAN_MODE = "干瞪眼"

local function is_gan_deng_yan(game_mode)
  return game_mode == game_logic.GAN_DENG_YAN_MODE
end

local function clear_stable_hand_candidate(state)
  state.reset_consistent_count = 0
  state.reset_pending_hand = {}
  state.reset_pending_first_seen_ms = 0
end

local function clear_hand_cache(state)
  state.change_dealer_hand_count = 0
  state.dealer_hand_cache = {}
end

local function fresh_suppression()
  return { active = false, by_area = {}, tracked = {} }
end

-- Expected cards of the user (eaten by the user's bomb) as text -> count.
local function expected_danzi_counts(state)
  if not state._is_da_da_a then
    return nil
  end
  local expected = state.pending_danzi
  if type(expected) ~= "table" or #expected == 0 then
    return nil
  end
  return utils.to_freq_map(expected)
end

-- Hand growth that the expected cards explain does not count towards a new game.
local function adjusted_extra_cards(current, initial, expected)
  local current_counts, initial_counts = utils.to_freq_map(current), utils.to_freq_map(initial)
  local extra = 0
  for card, count in pairs(current_counts) do
    local surplus = count - (initial_counts[card] or 0)
    if surplus > 0 then
      extra = extra + math.max(0, surplus - (expected[card] or 0))
    end
  end
  return extra
end

function game_logic.should_reenter_deal_v2(current, initial, deck_count, state)
  if initial == nil or #initial == 0 then
    return #current >= game_logic.FIRST_HAND_MIN_CARDS and "reset" or "normal"
  end
  local extra = utils.count_extra_cards(current, initial)
  local threshold = (tonumber(deck_count) or 1) > 1 and game_logic.NEW_GAME_EXTRA_CARDS_MORE_DECKS
    or game_logic.NEW_GAME_EXTRA_CARDS_ONE_DECK
  local expected = expected_danzi_counts(state)
  local adjusted = extra
  if expected ~= nil then
    adjusted = adjusted_extra_cards(current, initial, expected)
    if adjusted == 0 and extra > 0 then
      return "update_init"
    end
  end
  if adjusted == 0 then
    return "normal"
  end
  if adjusted >= threshold then
    return "reset"
  end
  if utils.is_multiset_subset(initial, current) then
    return "update_init"
  end
  return "normal"
end

-- Every seat's record, and the Da Da A and variant records of the game. The show-hand
-- suppression, the tribute record, screen_blocked and the show-card baseline stay.
function game_logic.reset_played_cards(state)
  for _, seat in ipairs(utils.POSITIONS) do
    state.players[seat] = game_logic.new_player_status()
  end
  state.pending_danzi = {}
  state.pending_danzi_timestamp = 0
  state.da_da_a_cards_to_restore = {}
  state.dealer_eaten_danzi_cards = {}
  state.da_da_a_opening_ace_discard_count = 0
  state.da_da_a_opening_ace_position = nil
  state.da_da_a_opening_ace_track_id = nil
  state.da_da_a_opening_ace_suit = nil
  state.da_da_a_danzi_animation_guard = {}
  state.da_da_a_play_ignore_until_ms = 0
  state.duole_gouji_opening_single_ignore_until_ms = 0
  state.tuantuanzhuan = fresh_suppression()
end

-- The user's hand and what hangs on it. The seats' plays, pending ones included, are not
-- touched: they belong to the plays, not to the hand.
function game_logic.reset_hand_card_status(state)
  state.duole_gouji_opening_single_ignore_until_ms = 0
  state.player_init_hands = {}
  state.opposite_init_show_cards = {}
  state.last_dealer_hand = {}
  state.dealer_hand_cache = {}
  state.reset_pending_hand = {}
  state.teammate_hand_cards = {}
  state.last_hand_observation_for_teammate_ocr = {}
  state.last_opposite_show_cards = {}
  state.change_dealer_hand_count = 0
  state.reset_consistent_count = 0
  state.reset_pending_first_seen_ms = 0
  state.dealer_finished_waiting_game_end = false
  state.tuantuanzhuan = fresh_suppression()
end

local function text_of(value)
  return type(value) == "string" and value or ""
end

local function boolean_or(value, default)
  if type(value) == "boolean" then
    return value
  end
  return default
end

function game_logic.execute_dealer_hand_new_game_reset(current, state, game_name, input)
  input = type(input) == "table" and input or {}
  state.last_dealer_hand = utils.copy_array(current)
  clear_stable_hand_candidate(state)
  game_logic.reset_played_cards(state)
  state.opposite_init_show_cards = {}
  state.last_opposite_show_cards = {}
  state.player_init_hands = utils.copy_array(current)
  area_processor.reset_show_card_min_area(state)
  utils.track_event(state, "Game_NewGame_Detected", {
    game = text_of(input.game_name),
    mode = text_of(input.play_mode),
    subMode = text_of(input.sub_mode),
    playerCount = tonumber(input.player_count) or 4,
    deckCount = tonumber(input.deck_count) or 1,
    customModeName = text_of(input.custom_mode_name),
    showPlayedCardRecord = boolean_or(input.show_played_card_record, false),
    quickBlackScreenBypass = boolean_or(input.quick_black_screen_bypass, true),
    hand_count = #current,
    cardConfig = text_of(input.card_config),
    source = "dealer_hand_area",
  })
  utils.session_log(state, "new_session", {
    game = text_of(input.game_name),
    mode = text_of(input.game_mode),
    play_mode = text_of(input.play_mode),
    sub_mode = text_of(input.sub_mode),
    players = tonumber(input.player_count) or 4,
    decks = tonumber(input.deck_count) or 1,
    initial_hand = utils.copy_array(current),
    opposite_show_cards = utils.copy_array(state.opposite_init_show_cards),
    source = "dealer_hand_area",
  })
end

-- The teammate's hand -------------------------------------------------------------------------------

local function clamp(value, low, high)
  return math.max(low, math.min(high, value))
end

-- The middle half of the hand area, full height, inside the image.
function game_logic.build_teammate_hand_ocr_region(input)
  local areas = type(input) == "table" and input.areas or nil
  local area = type(areas) == "table" and areas.dealer_hand or nil
  if type(area) ~= "table" then
    return nil
  end
  local x, y, w, h = area.x, area.y, area.w, area.h
  if type(x) ~= "number" or type(y) ~= "number" or type(w) ~= "number" or type(h) ~= "number" or w <= 0 or h <= 0 then
    return nil
  end
  local rx = clamp(x + w / 4, 0, 1)
  local ry = clamp(y, 0, 1)
  local rw = clamp(w / 2, 0, 1 - rx)
  local rh = clamp(h, 0, 1 - ry)
  if rw <= 0 or rh <= 0 then
    return nil
  end
  return { x = rx, y = ry, w = rw, h = rh }
end

function game_logic.check_teammate_hand_ocr(state, input)
  local region = game_logic.build_teammate_hand_ocr_region(input)
  if region == nil then
    game_logic.log_ocr_diag(state, "teammate_hand", "skip_invalid_region", "dealer_hand area missing or invalid", false)
    return false
  end
  local hit = perform_ocr(game_logic.TEAMMATE_HAND_OCR_KEYWORDS, region)
  game_logic.log_ocr_diag(state, "teammate_hand", hit and "hit" or "miss", "region=" .. region_text(region), hit)
  return hit
end

local function waiting_phase_log(state, data)
  utils.session_log(state, "dealer_finished_waiting_game_end", data)
end

function game_logic.enter_dealer_finished_waiting_phase(state, current, reason)
  state.dealer_finished_waiting_game_end = true
  state.teammate_hand_cards = utils.copy_array(current)
  clear_stable_hand_candidate(state)
  clear_hand_cache(state)
  waiting_phase_log(state, { action = "enter", reason = reason or "", teammate_hand = utils.copy_array(current) })
end

local function leave_dealer_finished_waiting_phase(state)
  state.dealer_finished_waiting_game_end = false
  state.teammate_hand_cards = {}
end

local function hand_is_reset_ready(current, state, game_mode, deck_count)
  if is_gan_deng_yan(game_mode) then
    local initial = state.player_init_hands or {}
    if #initial == 0 then
      return #current >= game_logic.FIRST_HAND_MIN_CARDS
    end
    return game_logic.should_reset_gan_deng_yan(current, state.last_dealer_hand or {})
  end
  return game_logic.should_reenter_deal_v2(current, state.player_init_hands or {}, deck_count, state) == "reset"
end

-- While the hand area shows the teammate's hand, only a hand with new cards that is no
-- part of the teammate's hand and reads as a new deal starts the next game.
function game_logic.handle_dealer_finished_waiting_phase(current, state, game_mode, deck_count, game_name, input,
                                                          check_wanted)
  if check_wanted and game_logic.check_teammate_hand_ocr(state, input) then
    state.teammate_hand_cards = utils.copy_array(current)
    waiting_phase_log(state, { action = "update_teammate_hand", teammate_hand = utils.copy_array(current) })
    return
  end
  local reset_ready = hand_is_reset_ready(current, state, game_mode, deck_count)
  local teammate_subset = utils.is_multiset_subset(current, state.teammate_hand_cards or {})
  if not check_wanted or not reset_ready or teammate_subset then
    waiting_phase_log(state, {
      action = "suppress_reset",
      ocr_checked = check_wanted,
      reset_ready = reset_ready,
      is_teammate_subset = teammate_subset,
      current_hand = utils.copy_array(current),
      teammate_hand = utils.copy_array(state.teammate_hand_cards or {}),
    })
    return
  end
  game_logic.execute_dealer_hand_new_game_reset(current, state, game_name, input)
  waiting_phase_log(state, { action = "exit_by_new_game", current_hand = utils.copy_array(current) })
  leave_dealer_finished_waiting_phase(state)
end

-- One observation of the user's hand ------------------------------------------------------------------

local function expire_pending_danzi(state)
  local expected = state.pending_danzi
  if type(expected) ~= "table" or #expected == 0 then
    return
  end
  if int(state.frame_counter) - int(state.pending_danzi_timestamp) > game_logic.PENDING_DANZI_EXPIRE_FRAMES then
    state.pending_danzi = {}
    state.pending_danzi_timestamp = 0
  end
end

-- Cards eaten by the user's bomb that reached the hand move to the eaten-cards record.
local function take_expected_danzi(state, current)
  if not state._is_da_da_a or type(state.pending_danzi) ~= "table" or #state.pending_danzi == 0 then
    return
  end
  local expected = state.pending_danzi
  if utils.is_multiset_subset(expected, current) then
    local eaten = state.dealer_eaten_danzi_cards or {}
    for _, card in ipairs(expected) do
      eaten[card] = (tonumber(eaten[card]) or 0) + 1
    end
    state.dealer_eaten_danzi_cards = eaten
    utils.log(state, "notice", "【打大A蛋子规则】dealer吃蛋子成功: " .. cards_text(expected))
  else
    utils.log(state, "notice", "【打大A蛋子规则】预期蛋子牌未在手牌中找到，可能是识别误差")
  end
  state.pending_danzi = {}
end

local function update_initial_hand(state, current)
  take_expected_danzi(state, current)
  local old_hand = utils.copy_array(state.player_init_hands or {})
  state.last_dealer_hand = utils.copy_array(current)
  state.player_init_hands = utils.copy_array(current)
  utils.session_log(state, "hand_reset", {
    trigger = "dealer_hand_area_one_shot",
    old_hand = old_hand,
    new_hand = utils.copy_array(current),
    extra_cards_count = #current - #old_hand,
    threshold = 1,
    action = "update_init",
  })
end

local function hand_comparison(current, state, game_mode, deck_count)
  local initial = state.player_init_hands or {}
  if is_gan_deng_yan(game_mode) then
    if #initial == 0 then
      return #current >= game_logic.FIRST_HAND_MIN_CARDS and "reset" or "normal"
    end
    return game_logic.observe_stable_gan_deng_yan_hand(current, state)
  end
  return game_logic.should_reenter_deal_v2(current, initial, deck_count, state)
end

function game_logic.process_dealer_hand_one_shot(hand_points, state, game_mode, deck_count, game_name, input)
  local current = utils.sort_cards(utils.extract_base_cards(hand_points or {}))
  if #current == 0 then
    return
  end
  expire_pending_danzi(state)
  if is_gan_deng_yan(game_mode) then
    if game_logic.handle_gan_deng_yan_bu_pai(current, state) then
      return
    end
  else
    clear_stable_hand_candidate(state)
  end
  clear_hand_cache(state)

  local result = hand_comparison(current, state, game_mode, deck_count)
  local check_wanted = not utils.is_multiset_subset(current, state.last_hand_observation_for_teammate_ocr or {})
  local function remember()
    state.last_hand_observation_for_teammate_ocr = utils.copy_array(current)
  end

  if state.dealer_finished_waiting_game_end == true then
    game_logic.handle_dealer_finished_waiting_phase(current, state, game_mode, deck_count, game_name, input,
      check_wanted)
    remember()
    return
  end
  if check_wanted and game_logic.check_teammate_hand_ocr(state, input) then
    game_logic.enter_dealer_finished_waiting_phase(state, current, result)
    remember()
    return
  end
  if result == "reset" then
    game_logic.execute_dealer_hand_new_game_reset(current, state, game_name, input)
    leave_dealer_finished_waiting_phase(state)
  elseif result == "update_init" then
    update_initial_hand(state, current)
  elseif result == "normal" and not utils.arrays_equal(state.last_dealer_hand, current) then
    state.last_dealer_hand = utils.copy_array(current)
  end
  remember()
end

-- Bottom cards ----------------------------------------------------------------------------------------

-- A new Doudizhu game shows its bottom cards while the user's hand is complete: whatever
-- the seats still show from the last game goes. Plays confirmed but not yet added stay
-- pending, so a play made while the bottom cards are up is not lost.
function game_logic.apply_bottom_card_display_history_guard(area_results, state, hand_points)
  if #area_points(area_results, "bottom_card") ~= 3 then
    return false
  end
  local size = math.max(#utils.extract_base_cards(hand_points or {}), #(state.last_dealer_hand or {}))
  local initial = state.player_init_hands or {}
  if size < 17 or (#initial > 0 and size < #initial) then
    return false
  end
  for _, seat in ipairs(utils.POSITIONS) do
    local player = state.players[seat]
    player.last_finalized_play = {}
    player.last_finalized_play_with_color = {}
    player.last_finalized_single_suit = nil
    player.last_finalized_single_base_card = nil
    player.last_finalized_single_track_id = nil
    player.played_history = {}
    player.played_history_bounds = {}
    player.played_history_is_single_line = {}
    player.played_history_timestamps = {}
    game_logic.reset_current_sequence_keeping_pending(player)
  end
  utils.log(state, "notice", "[底牌保护] 清空历史出牌记录: reason=complete_hand_bottom_card_display")
  return true
end

-- Variant rules -----------------------------------------------------------------------------------------

game_logic.GAN_DENG_YAN_STABLE_OBSERVATION_GAP_MS = 700

-- The cards of `hand` left over once each is matched against an unused equal card of
-- `previous`.
local function unmatched_cards(hand, previous)
  local available = utils.to_freq_map(previous)
  local left = {}
  for _, card in ipairs(hand) do
    if (available[card] or 0) > 0 then
      available[card] = available[card] - 1
    else
      left[#left + 1] = card
    end
  end
  return left
end

function game_logic.should_reset_gan_deng_yan(hand, previous)
  if type(previous) ~= "table" or #previous == 0 then
    return false
  end
  return game_logic.card_difference_count(hand, previous) > 2
end

-- Gan Deng Yan players draw one card after each round: a hand that grew by exactly one
-- card over the accepted hand gains it in the initial hand too.
function game_logic.handle_gan_deng_yan_bu_pai(hand, state)
  local last = state.last_dealer_hand or {}
  if #last == 0 or #hand ~= #last + 1 then
    return false
  end
  local drawn = unmatched_cards(hand, last)
  if #drawn ~= 1 then
    return false
  end
  local old_hand = utils.copy_array(state.player_init_hands or {})
  local new_hand = utils.copy_array(old_hand)
  new_hand[#new_hand + 1] = drawn[1]
  utils.sort_cards(new_hand)
  state.player_init_hands = new_hand
  state.last_dealer_hand = utils.copy_array(hand)
  clear_stable_hand_candidate(state)
  clear_hand_cache(state)
  utils.session_log(state, "gan_deng_yan_bu_pai", {
    new_card = drawn[1],
    old_hand = old_hand,
    new_hand = utils.copy_array(new_hand),
  })
  return true
end

-- A changed hand is believed only once it was seen again a little later: dealing shows
-- half-dealt hands for a moment.
function game_logic.observe_stable_gan_deng_yan_hand(hand, state)
  if utils.arrays_equal(hand, state.last_dealer_hand or {}) then
    clear_stable_hand_candidate(state)
    return "normal"
  end
  local now = game_logic.monotonic_now_ms(state)
  if not utils.arrays_equal(hand, state.reset_pending_hand or {}) then
    state.reset_pending_hand = utils.copy_array(hand)
    state.reset_consistent_count = 1
    state.reset_pending_first_seen_ms = now or 0
    return "pending"
  end
  state.reset_consistent_count = int(state.reset_consistent_count) + 1
  local first_seen = tonumber(state.reset_pending_first_seen_ms) or 0
  if now ~= nil and first_seen > 0 then
    local elapsed = now - first_seen
    if elapsed >= 0 and elapsed < game_logic.GAN_DENG_YAN_STABLE_OBSERVATION_GAP_MS then
      return "pending"
    end
  end
  clear_stable_hand_candidate(state)
  if game_logic.should_reset_gan_deng_yan(hand, state.last_dealer_hand or {}) then
    return "reset"
  end
  state.last_dealer_hand = utils.copy_array(hand)
  return "normal"
end

-- The opposite player's face-up cards in "双明" modes: recorded once the game has begun,
-- and replaced only by a larger reading (a smaller one is a partly hidden view).
function game_logic.process_opposite_show_cards(show_points, state, deck_count, game_started)
  show_points = show_points or {}
  if not game_started then
    if #show_points > 0 then
      utils.session_log(state, "opposite_show_cards", { action = "忽略（手牌生命周期未建立）", observed_count = #show_points })
    end
    return
  end
  if #show_points == 0 then
    return
  end
  local observed = utils.sort_cards(utils.extract_base_cards(show_points))
  local recorded = state.opposite_init_show_cards or {}
  if #recorded == 0 then
    state.opposite_init_show_cards = utils.copy_array(observed)
    state.last_opposite_show_cards = utils.copy_array(observed)
    area_processor.reset_show_card_min_area(state)
    utils.session_log(state, "opposite_show_cards", { action = "首次设置", cards = utils.copy_array(observed) })
  elseif #observed > #recorded then
    state.opposite_init_show_cards = utils.copy_array(observed)
    state.last_opposite_show_cards = utils.copy_array(observed)
    area_processor.reset_show_card_min_area(state)
    utils.session_log(state, "opposite_show_cards", {
      action = "数量增长升级",
      cards = utils.copy_array(observed),
      previous_count = #recorded,
    })
  else
    utils.session_log(state, "opposite_show_cards", {
      action = "忽略（非增长观察）",
      cards = utils.copy_array(observed),
      current_count = #recorded,
      observed_count = #observed,
    })
  end
end

-- Six-deck Gouji opens with single twos and threes turned up for a moment: they are no
-- plays for the first seconds after the full hand is seen.
game_logic.DUOLE_GOUJI_OPENING_SINGLE_IGNORE_MS = 4000

function game_logic.is_duole_gouji_six_deck(state)
  return tonumber(state._player_count) == 6 and tonumber(state._deck_count) == 6
    and contains_text(state._game_name, "多乐") and contains_text(state._game_mode, "够级")
end

local function is_full_gouji_hand(cards)
  local n = #(cards or {})
  return n >= 52 and n <= 54
end

function game_logic.start_duole_gouji_opening_single_guard(state)
  if not game_logic.is_duole_gouji_six_deck(state) or state.dealer_finished_waiting_game_end == true then
    return
  end
  if (tonumber(state.duole_gouji_opening_single_ignore_until_ms) or 0) ~= 0 then
    return
  end
  if not is_full_gouji_hand(state.last_dealer_hand) or not is_full_gouji_hand(state.player_init_hands) then
    return
  end
  local now = game_logic.monotonic_now_ms(state)
  if now == nil then
    return
  end
  state.duole_gouji_opening_single_ignore_until_ms = now + game_logic.DUOLE_GOUJI_OPENING_SINGLE_IGNORE_MS
  utils.log(state, "info", string.format("[多乐够级开场保护] 手牌=%d张，单张2/3屏蔽%dms", #state.last_dealer_hand,
    game_logic.DUOLE_GOUJI_OPENING_SINGLE_IGNORE_MS))
end

function game_logic.should_ignore_duole_gouji_opening_single(state, cards)
  if #cards ~= 1 or (cards[1] ~= "2" and cards[1] ~= "3") or not game_logic.is_duole_gouji_six_deck(state) then
    return false
  end
  local ends = tonumber(state.duole_gouji_opening_single_ignore_until_ms) or 0
  local now = game_logic.monotonic_now_ms(state)
  return ends > 0 and now ~= nil and now < ends
end

-- Suppressions ---------------------------------------------------------------------------------------
--
-- A suppressed area is handed on as observed and empty; the frame's own area results are
-- never changed.

local SAME_SINGLE_SEATS = { "dealer", "previous", "next", "opposite" }

local function copy_area_results(area_results)
  local copy = {}
  for name, result in pairs(area_results) do
    copy[name] = result
  end
  return copy
end

local function suppressed_area()
  return { pts = {} }
end

-- The seat's window is reset; of its confirmed plays only those that are part of the
-- suppressed cards go, the others stay pending.
local function reset_sequence_dropping(player, suppressed_cards)
  local kept = {}
  for _, entry in ipairs(player.pending_confirmed_roots or {}) do
    if not utils.is_multiset_subset(entry.cards or {}, suppressed_cards) then
      kept[#kept + 1] = entry
    end
  end
  game_logic.reset_current_sequence(player)
  player.pending_confirmed_roots = kept
end

function game_logic.is_tuantuanzhuan_mode(input)
  local joined = text_of(input.game_mode) .. text_of(input.play_mode) .. text_of(input.sub_mode)
    .. text_of(input.custom_mode_name)
  return contains_text(joined, "掼蛋") and contains_text(joined, "团团转")
end

function game_logic.update_tuantuanzhuan_suppression(area_results, state, input, hand_point_count)
  if not game_logic.is_tuantuanzhuan_mode(input) then
    if type(state.tuantuanzhuan) == "table" and state.tuantuanzhuan.active then
      state.tuantuanzhuan = fresh_suppression()
    end
    return
  end
  local record = state.tuantuanzhuan
  if type(record) ~= "table" then
    record = fresh_suppression()
    state.tuantuanzhuan = record
  end
  if record.active then
    return
  end
  if (tonumber(input.player_count) or 4) ~= 4 or (hand_point_count ~= 26 and hand_point_count ~= 27) then
    return
  end
  for _, seat in ipairs(SAME_SINGLE_SEATS) do
    if #(state.players[seat].played_history or {}) > 0 then
      return
    end
  end
  local seats_by_card, order = {}, {}
  for _, seat in ipairs(SAME_SINGLE_SEATS) do
    local cards = utils.extract_base_cards(area_points(area_results, seat))
    if #cards == 1 then
      if seats_by_card[cards[1]] == nil then
        seats_by_card[cards[1]] = {}
        order[#order + 1] = cards[1]
      end
      table.insert(seats_by_card[cards[1]], seat)
    end
  end
  for _, card in ipairs(order) do
    local seats = seats_by_card[card]
    if #seats >= 2 then
      record.active = true
      record.by_area = {}
      record.tracked = {}
      for _, seat in ipairs(seats) do
        record.by_area[seat] = true
        record.tracked[seat] = { card }
        reset_sequence_dropping(state.players[seat], { card })
      end
      utils.log(state, "debug", string.format("[团团转] 进入抑制状态: rank=%s, areas=%s, dealer_hand_count=%d", card,
        table.concat(seats, ","), hand_point_count))
      return
    end
  end
end

function game_logic.apply_tuantuanzhuan_suppression(area_results, state)
  local record = state.tuantuanzhuan
  if type(record) ~= "table" or not record.active then
    return area_results
  end
  local results = copy_area_results(area_results)
  local left = false
  for _, seat in ipairs(SAME_SINGLE_SEATS) do
    if record.by_area[seat] == true then
      local tracked = record.tracked[seat] or {}
      local cards = utils.extract_base_cards(area_points(area_results, seat))
      if #cards == 1 and cards[1] == tracked[1] then
        results[seat] = suppressed_area()
        reset_sequence_dropping(state.players[seat], tracked)
        left = true
      else
        record.by_area[seat] = false
        record.tracked[seat] = {}
        utils.log(state, "debug", string.format("[团团转] 解除区域抑制: area=%s, tracked=%s, current=%s", seat,
          cards_text(tracked), cards_text(cards)))
      end
    end
  end
  if not left then
    state.tuantuanzhuan = fresh_suppression()
    utils.log(state, "debug", "[团团转] 退出抑制状态: all tracked singles cleared")
  end
  return results
end

game_logic.LIANG_PAI_OCR_KEYWORDS = { "亮牌" }

-- After a "亮牌" prompt the revealed cards on the table are no plays. Returns true when
-- the frame ends here.
function game_logic.check_liang_pai_ocr(state, area_results, input)
  if not game_logic.scan_ocr_regions(state, input, input.ocr_areas_liang_pai, "liang_pai",
    game_logic.LIANG_PAI_OCR_KEYWORDS) then
    return false
  end
  local record = { active = false, by_area = {}, tracked = {} }
  for _, seat in ipairs(utils.PLAY_AREAS) do
    local cards = utils.extract_base_cards(area_points(area_results, seat))
    record.by_area[seat] = #cards > 0
    record.tracked[seat] = cards
    if #cards > 0 then
      record.active = true
    end
  end
  state.liang_pai = record
  if not record.active then
    return false
  end
  for _, seat in ipairs(utils.POSITIONS) do
    reset_sequence_dropping(state.players[seat], record.tracked[seat] or {})
  end
  return true
end

function game_logic.apply_liang_pai_suppression(area_results, state)
  local record = state.liang_pai
  if type(record) ~= "table" or not record.active then
    return area_results
  end
  local results = copy_area_results(area_results)
  local left = false
  for _, seat in ipairs(utils.PLAY_AREAS) do
    if record.by_area[seat] == true then
      local tracked = record.tracked[seat] or {}
      local cards = utils.extract_base_cards(area_points(area_results, seat))
      if #tracked > 0 and utils.is_multiset_subset(tracked, cards) then
        results[seat] = suppressed_area()
        left = true
      else
        record.by_area[seat] = false
        record.tracked[seat] = {}
      end
    end
  end
  if not left then
    record.active = false
  end
  return results
end

-- One game client's "双扣" turns up a first card above the row of the plays: a first
-- single lying off the row of the later single-line plays is no play.
game_logic.Y_AXIS_TOLERANCE = 0.03

function game_logic.perform_y_axis_check(player, card, seat, state)
  local history = player.played_history
  local bounds, lines = player.played_history_bounds, player.played_history_is_single_line
  if #history < 2 or #history[1] ~= 1 or #bounds ~= #history or #lines ~= #history then
    return
  end
  local baseline = nil
  for i = 2, #history do
    local top = type(bounds[i]) == "table" and tonumber(bounds[i].y) or nil
    if lines[i] == true and top ~= nil and (baseline == nil or top < baseline) then
      baseline = top
    end
  end
  if baseline == nil then
    return
  end
  local first_top = type(bounds[1]) == "table" and tonumber(bounds[1].y) or 0
  if math.abs(first_top - baseline) <= game_logic.Y_AXIS_TOLERANCE then
    return
  end
  local removed = table.remove(history, 1)
  table.remove(bounds, 1)
  table.remove(lines, 1)
  if #(player.played_history_timestamps or {}) > 0 then
    table.remove(player.played_history_timestamps, 1)
  end
  if utils.arrays_equal(player.last_finalized_play, removed) then
    -- The last play is now the newest one that remains.
    player.last_finalized_play = utils.copy_array(history[#history] or {})
    player.last_finalized_play_with_color = {}
    player.last_finalized_single_suit = nil
    player.last_finalized_single_base_card = nil
    player.last_finalized_single_track_id = nil
  end
end

-- Da Da A rules ---------------------------------------------------------------------------------------
--
-- In Da Da A a bomb of N fours eats a danzi (N + 1 equal cards) that another seat has
-- just played, and the eaten cards fly into the eater's hand. The rules keep the flying
-- cards from being read as plays, count the eaten cards back and expect them in the
-- user's hand when the user ate them.

game_logic.DANZI_GLOBAL_PLAY_IGNORE_MS = 1000
game_logic.DANZI_GUARD_PASS_READINGS = 3

local EAT_SEARCH_ORDER = {
  [2] = { "dealer", "opposite" },
  [3] = { "dealer", "previous", "next" },
  [4] = { "dealer", "previous", "opposite", "next" },
  [5] = { "dealer", "left1", "left2", "right1", "right2" },
  [6] = { "dealer", "left1", "left2", "opposite", "right1", "right2" },
}

local function all_cards_are(play, card)
  for _, c in ipairs(play) do
    if c ~= card then
      return false
    end
  end
  return true
end

function game_logic.is_danzi(play)
  return type(play) == "table" and #play >= 3 and all_cards_are(play, play[1])
end

function game_logic.is_four_cards(play)
  return type(play) == "table" and #play > 0 and all_cards_are(play, "4")
end

local function is_four_bomb(play)
  return game_logic.is_four_cards(play) and #play >= 2
end

local function count_of_card(cards, card)
  local n = 0
  for _, c in ipairs(cards) do
    if c == card then
      n = n + 1
    end
  end
  return n
end

local function last_timestamp(player, back)
  local history = player.played_history or {}
  local index = #history - back
  if index < 1 then
    return 0
  end
  return tonumber((player.played_history_timestamps or {})[index]) or 0
end

function game_logic.find_da_da_a_danzi_match(play, seat, state, frame_number, finalised)
  if not is_four_bomb(play) then
    return nil
  end
  local four_count = #play
  local own_last = last_timestamp(state.players[seat], finalised and 1 or 0)
  local frame = tonumber(frame_number) or 0
  local best_seat, best_play, best_time = nil, nil, nil
  for _, other in ipairs(EAT_SEARCH_ORDER[tonumber(state._player_count)] or EAT_SEARCH_ORDER[4]) do
    if other ~= seat then
      local player = state.players[other]
      local history, stamps = player.played_history or {}, player.played_history_timestamps or {}
      for i = math.min(#history, #stamps), 1, -1 do
        local stamp = tonumber(stamps[i]) or 0
        if stamp < frame then
          if best_time == nil or stamp > best_time then
            best_seat, best_play, best_time = other, history[i], stamp
          end
          break
        end
      end
    end
  end
  if best_play == nil then
    return nil
  end
  if best_time <= own_last then
    utils.log(state, "notice", string.format("【打大A蛋子规则】%s是本轮第一个出牌者（自由出牌），4不能吃蛋子", seat))
    return nil
  end
  if not game_logic.is_danzi(best_play) or #best_play ~= four_count + 1 then
    return nil
  end
  return {
    eater_position = seat,
    eaten_position = best_seat,
    eaten_play = utils.copy_array(best_play),
    four_count = four_count,
    expected_danzi_count = four_count + 1,
  }
end

function game_logic.open_da_da_a_global_play_ignore(state, eater, eaten)
  local now = game_logic.monotonic_now_ms(state)
  if now == nil then
    utils.log(state, "warning", "【打大A吃蛋保护】单调时钟不可用，无法开启全局出牌忽略")
    return
  end
  local ends = now + game_logic.DANZI_GLOBAL_PLAY_IGNORE_MS
  state.da_da_a_play_ignore_until_ms = math.max(tonumber(state.da_da_a_play_ignore_until_ms) or 0, ends)
  utils.log(state, "notice", string.format("【打大A吃蛋保护】全局忽略出牌识别%dms: eater=%s eaten=%s",
    game_logic.DANZI_GLOBAL_PLAY_IGNORE_MS, tostring(eater or "unknown"), tostring(eaten or "unknown")))
end

function game_logic.should_ignore_da_da_a_global_play(state)
  local ends = tonumber(state.da_da_a_play_ignore_until_ms) or 0
  if ends <= 0 then
    return false
  end
  local now = game_logic.monotonic_now_ms(state)
  if now ~= nil and now < ends then
    return true
  end
  state.da_da_a_play_ignore_until_ms = 0
  return false
end

-- The user's own eat: the eaten cards are expected in the hand from now on, so that the
-- hand growing by them before the bomb is finalised reads as no new deal.
local function expect_danzi_in_hand(state, cards)
  local expected = state.pending_danzi or {}
  for _, card in ipairs(cards) do
    expected[#expected + 1] = card
  end
  state.pending_danzi = expected
  state.pending_danzi_timestamp = int(state.frame_counter)
  utils.log(state, "notice", "【打大A蛋子规则】dealer吃蛋子，记录预期增加的牌: " .. cards_text(cards))
end

function game_logic.maybe_open_da_da_a_pending_play_ignore(state, seat, entry)
  if not is_four_bomb(entry.cards) then
    return
  end
  local match = game_logic.find_da_da_a_danzi_match(entry.cards, seat, state, entry.first_frame_number, false)
  if match == nil then
    return
  end
  utils.log(state, "notice", string.format("【打大A蛋子规则】pending预判匹配！%s的%d张4将吃掉%s的%d张%s蛋子", seat,
    match.four_count, match.eaten_position, match.expected_danzi_count, tostring(match.eaten_play[1] or "?")))
  if seat == "dealer" then
    expect_danzi_in_hand(state, match.eaten_play)
    entry.da_da_a_danzi_expected = true
  end
  game_logic.open_da_da_a_global_play_ignore(state, seat, match.eaten_position)
end

-- The eat rule on a finalised bomb; `expected_already` tells that the user's eaten cards
-- were expected in the hand from the pending match on and must not be expected twice.
function game_logic.check_da_da_a_danzi_rule(play, seat, state, frame_number, expected_already)
  local match = game_logic.find_da_da_a_danzi_match(play, seat, state, frame_number, true)
  if match == nil then
    return
  end
  utils.log(state, "notice", string.format("【打大A蛋子规则】固化匹配成功！%s的%d张4吃掉了%s的%d张%s蛋子", seat,
    match.four_count, match.eaten_position, match.expected_danzi_count, tostring(match.eaten_play[1] or "?")))
  if seat ~= "dealer" then
    local restore = state.da_da_a_cards_to_restore or {}
    for _, card in ipairs(match.eaten_play) do
      restore[card] = (tonumber(restore[card]) or 0) + 1
    end
    state.da_da_a_cards_to_restore = restore
  elseif not expected_already then
    expect_danzi_in_hand(state, match.eaten_play)
  end
end

-- Animation guard ---------------------------------------------------------------------------------

function game_logic.danzi_animation_guard(state, seat)
  local guards = state.da_da_a_danzi_animation_guard
  return type(guards) == "table" and guards[seat] or nil
end

local function is_larger_than_guard(guard, cards)
  local base = int(guard.base_four_count)
  return #cards > base and count_of_card(cards, "4") >= base
end

function game_logic.open_danzi_candidate_animation_guard(state, seat, root_cards)
  if not is_four_bomb(root_cards) then
    return
  end
  local guards = state.da_da_a_danzi_animation_guard or {}
  state.da_da_a_danzi_animation_guard = guards
  local frame = int(state.frame_counter)
  local guard = guards[seat]
  if type(guard) == "table" and int(guard.base_four_count) == #root_cards then
    guard.expire_frame = frame + game_logic.PENDING_DANZI_EXPIRE_FRAMES
    return
  end
  guards[seat] = {
    base_four_count = #root_cards,
    trigger_frame = frame,
    expire_frame = frame + game_logic.PENDING_DANZI_EXPIRE_FRAMES,
    candidate_cards = {},
    stable_count = 0,
    source = "candidate_four_root",
  }
  utils.log(state, "debug", string.format("【打大A蛋子动画保护】候选开启: position=%s base_four_count=%d frame=%d expire=%d",
    seat, #root_cards, frame, frame + game_logic.PENDING_DANZI_EXPIRE_FRAMES))
end

function game_logic.open_danzi_candidate_guards_from_reps(state, seat, reps)
  for _, tree in ipairs(reps) do
    game_logic.open_danzi_candidate_animation_guard(state, seat, tree.root_cards)
  end
end

function game_logic.expire_danzi_animation_guards(state)
  local guards = state.da_da_a_danzi_animation_guard
  if type(guards) ~= "table" then
    return
  end
  local frame = int(state.frame_counter)
  for _, seat in ipairs(utils.POSITIONS) do
    local guard = guards[seat]
    if type(guard) == "table" and int(guard.expire_frame) < frame then
      guards[seat] = nil
      utils.log(state, "debug", string.format("【打大A蛋子动画保护】过期: position=%s frame=%d", seat, frame))
    end
  end
end

local function count_guarded_reading(guard, cards)
  if utils.arrays_equal(guard.candidate_cards, cards) then
    guard.stable_count = int(guard.stable_count) + 1
  else
    guard.candidate_cards = utils.copy_array(cards)
    guard.stable_count = 1
  end
end

function game_logic.should_drop_danzi_guarded_observation(state, seat, cards)
  local guard = game_logic.danzi_animation_guard(state, seat)
  if guard == nil or not is_larger_than_guard(guard, cards) then
    return false
  end
  count_guarded_reading(guard, cards)
  utils.log(state, "info", string.format("【打大A蛋子动画保护】丢弃保护期干扰帧: position=%s cards=[%s] stable=%d", seat,
    cards_text(cards), int(guard.stable_count)))
  return true
end

function game_logic.clear_danzi_animation_guard_candidate(state, seat, reason)
  local guard = game_logic.danzi_animation_guard(state, seat)
  if guard == nil then
    return
  end
  guard.candidate_cards = {}
  guard.stable_count = 0
  utils.log(state, "debug", string.format("【打大A蛋子动画保护】清空候选: position=%s reason=%s", seat, reason))
end

function game_logic.update_danzi_animation_guard_for_observation(state, seat, cards)
  local guard = game_logic.danzi_animation_guard(state, seat)
  if guard == nil then
    return
  end
  if is_larger_than_guard(guard, cards) then
    count_guarded_reading(guard, cards)
    utils.log(state, "debug", string.format("【打大A蛋子动画保护】候选观测: position=%s cards=[%s] stable=%d/3", seat,
      cards_text(cards), int(guard.stable_count)))
  else
    game_logic.clear_danzi_animation_guard_candidate(state, seat, "non_larger_observation")
  end
end

function game_logic.danzi_animation_guard_allows_root(state, seat, root_cards)
  local guard = game_logic.danzi_animation_guard(state, seat)
  if guard == nil or not is_larger_than_guard(guard, root_cards) then
    return true
  end
  return int(guard.stable_count) >= game_logic.DANZI_GUARD_PASS_READINGS
    and utils.arrays_equal(guard.candidate_cards, root_cards)
end

function game_logic.filter_reps_with_danzi_animation_guard(state, seat, reps)
  local guard = game_logic.danzi_animation_guard(state, seat)
  if guard == nil then
    return reps
  end
  local kept = {}
  for _, tree in ipairs(reps) do
    if not is_larger_than_guard(guard, tree.root_cards) then
      kept[#kept + 1] = tree
    elseif game_logic.danzi_animation_guard_allows_root(state, seat, tree.root_cards) then
      tree.da_da_a_guard_passed = true
      kept[#kept + 1] = tree
    else
      utils.log(state, "info", string.format("【打大A蛋子动画保护】拦截动画根: position=%s cards=[%s] stable=%d/3", seat,
        cards_text(tree.root_cards), int(guard.stable_count)))
    end
  end
  return kept
end

function game_logic.clear_danzi_animation_guard(state, seat, reason)
  local guards = state.da_da_a_danzi_animation_guard
  if type(guards) ~= "table" or guards[seat] == nil then
    return
  end
  guards[seat] = nil
  utils.log(state, "debug", string.format("【打大A蛋子动画保护】关闭: position=%s reason=%s", seat, reason))
end

-- The representatives of an analysis in window order, with the guard's opening and
-- filtering applied in Da Da A games.
guarded_representatives = function(state, seat, analysis)
  local reps = representatives_by_root_index(analysis)
  if not state._is_da_da_a then
    return reps
  end
  game_logic.open_danzi_candidate_guards_from_reps(state, seat, reps)
  return game_logic.filter_reps_with_danzi_animation_guard(state, seat, reps)
end

finalise_da_da_a_bombs = function(state, seat, entries, added)
  for i, entry in ipairs(entries) do
    if is_four_bomb(entry.cards) then
      if added[i] then
        game_logic.check_da_da_a_danzi_rule(entry.cards, seat, state, entry.first_frame_number,
          entry.da_da_a_danzi_expected == true)
      end
      game_logic.clear_danzi_animation_guard(state, seat, "four_finalization_complete")
    end
  end
end

-- Opening aces ------------------------------------------------------------------------------------

local function any_seat_has_history(state)
  for _, seat in ipairs(utils.POSITIONS) do
    if #(state.players[seat].played_history or {}) > 0 then
      return true
    end
  end
  return false
end

-- At the start of a Da Da A game single aces are turned up that are no plays: the first,
-- and a second from another seat, are discarded. Returns true when the play goes.
da_da_a_opening_ace_discarded = function(state, seat, cards, suit, track_id, suits_enabled)
  local count = int(state.da_da_a_opening_ace_discard_count)
  if count >= 2 then
    return false
  end
  if any_seat_has_history(state) or #cards ~= 1 or cards[1] ~= "A" then
    state.da_da_a_opening_ace_discard_count = 2
    return false
  end
  if count == 0 then
    state.da_da_a_opening_ace_discard_count = 1
    state.da_da_a_opening_ace_position = seat
    state.da_da_a_opening_ace_track_id = track_id
    state.da_da_a_opening_ace_suit = suit
    utils.log(state, "notice", string.format("【打大A开局A过滤】第1张开局A，丢弃不记录 (位置: %s)", seat))
    return true
  end
  local first_seat = state.da_da_a_opening_ace_position
  if seat ~= first_seat then
    state.da_da_a_opening_ace_discard_count = 2
    utils.log(state, "notice", string.format("【打大A开局A过滤】第2张开局A，不同玩家丢弃 (位置: %s, 第1张位置: %s)", seat,
      tostring(first_seat)))
    return true
  end
  local remembered_suit, remembered_track = state.da_da_a_opening_ace_suit, state.da_da_a_opening_ace_track_id
  if suits_enabled and game_logic.is_valid_suit(suit) and suit == remembered_suit then
    utils.log(state, "notice", string.format("【打大A开局A过滤】同一次开局A，一并丢弃 (位置: %s, %s)", seat, "suit: " .. suit))
    return true
  end
  if not suits_enabled and has_track_id({ track_id = track_id }) and has_track_id({ track_id = remembered_track })
    and track_id == remembered_track then
    utils.log(state, "notice", string.format("【打大A开局A过滤】同一次开局A，一并丢弃 (位置: %s, %s)", seat,
      "track_id: " .. track_id))
    return true
  end
  state.da_da_a_opening_ace_discard_count = 2
  utils.log(state, "notice", string.format("【打大A开局A过滤】第2张A与第1张同一玩家(%s)，正常记录", seat))
  return false
end

-- Display -------------------------------------------------------------------------------------------

local function display_candidates(player, state)
  local candidates, by_key = {}, {}
  local function offer(candidate)
    if #candidate.cards == 0 then
      return
    end
    local key = game_logic.timeline_candidate_key(candidate.cards, candidate.single_suit, state)
    local existing = by_key[key]
    if existing == nil then
      by_key[key] = candidate
      candidates[#candidates + 1] = candidate
    elseif existing.source == "realtime" and candidate.source == "pending" then
      if candidate.first_frame_number == 0 then
        candidate.first_frame_number = existing.first_frame_number
      end
      if candidate.root_index == 0 then
        candidate.root_index = existing.root_index
      end
      for i, c in ipairs(candidates) do
        if c == existing then
          candidates[i] = candidate
        end
      end
      by_key[key] = candidate
    end
  end
  for _, entry in ipairs(player.pending_confirmed_roots) do
    offer({
      cards = entry.cards or {},
      color_for_single = entry.color_for_single or {},
      single_suit = entry.single_suit,
      root_index = entry.root_index or 0,
      first_frame_number = entry.first_frame_number or 0,
      source = "pending",
      source_order = 1,
    })
  end
  for i, cards in ipairs(player.current_tree_candidates) do
    local meta = player.current_tree_candidate_meta[i] or {}
    if (meta.score or 0) >= game_logic.DISPLAY_CANDIDATE_MIN_SCORE then
      offer({
        cards = cards,
        color_for_single = player.current_tree_candidates_with_color[i] or {},
        single_suit = meta.single_suit,
        root_index = meta.root_index or 0,
        first_frame_number = meta.first_frame_number or 0,
        source = "realtime",
        source_order = 2,
      })
    end
  end
  return stable_sort(candidates, function(a, b)
    local a_known, b_known = a.first_frame_number > 0, b.first_frame_number > 0
    if a_known and b_known and a.first_frame_number ~= b.first_frame_number then
      return a.first_frame_number < b.first_frame_number
    end
    if a_known ~= b_known then
      return a_known
    end
    if a.root_index ~= b.root_index then
      return a.root_index < b.root_index
    end
    return a.source_order < b.source_order
  end)
end

-- A provisional single equal to the last shown single is shown again only when it is
-- told apart: by suit when suits are known, else by the colour of its card.
local function repeated_single_is_shown(player, candidate, reference_suit, suits_enabled)
  local card = candidate.cards[1]
  if suits_enabled and not utils.is_joker(card) then
    return game_logic.is_valid_suit(reference_suit) and game_logic.is_valid_suit(candidate.single_suit)
      and reference_suit ~= candidate.single_suit
  end
  if suits_enabled then
    return false
  end
  local color = candidate.color_for_single and candidate.color_for_single[1]
  local last_color = player.last_finalized_play_with_color and player.last_finalized_play_with_color[1]
  return color ~= nil and last_color ~= nil and utils.is_same_rank_diff_color(color, last_color)
end

function game_logic.build_seat_display(player, state)
  local shown = {}
  for i, play in ipairs(player.played_history) do
    shown[i] = play
  end
  local suits_enabled = game_logic.card_suit_capability_enabled(state)
  local reference_suit = player.last_finalized_single_suit
  for _, candidate in ipairs(display_candidates(player, state)) do
    local last = shown[#shown]
    local append = last == nil or not utils.arrays_equal(candidate.cards, last)
    if not append and #candidate.cards == 1 then
      append = repeated_single_is_shown(player, candidate, reference_suit, suits_enabled)
    end
    if append then
      shown[#shown + 1] = candidate.cards
      if suits_enabled then
        reference_suit = #candidate.cards == 1 and candidate.single_suit or nil
      end
    end
  end
  return shown
end

function game_logic.build_display(state, player_count)
  local played_cards = {}
  for _, seat in ipairs(strategy_standard.seats_for(player_count)) do
    local shown = game_logic.build_seat_display(state.players[seat], state)
    if #shown > 0 then
      played_cards[seat] = shown
    end
  end
  return {
    played_cards = played_cards,
    player_init_hands = state.player_init_hands or {},
    opposite_show_cards = state.opposite_init_show_cards or {},
    teammate_hand_cards = state.teammate_hand_cards or {},
    screen_blocked = state.screen_blocked == true,
    da_da_a_cards_to_restore = state.da_da_a_cards_to_restore or {},
    dealer_eaten_danzi_cards = state.dealer_eaten_danzi_cards or {},
  }
end

-- Frame flow -----------------------------------------------------------------------------------------

function game_logic.process(input, area_results, state)
  local game_name = text_of(input.game_name)
  local game_mode = text_of(input.game_mode)
  local player_count = tonumber(input.player_count) or 4
  local deck_count = tonumber(input.deck_count) or 1
  for _, seat in ipairs(utils.POSITIONS) do
    local _ = state.players[seat]
  end
  if state._is_da_da_a then
    game_logic.expire_danzi_animation_guards(state)
  end

  local hand_points = area_points(area_results, "dealer_hand")
  local recent = state.recent_dealer_hand_window or {}
  recent[#recent + 1] = #hand_points > 0
  while #recent > RECENT_DEALER_HAND_WINDOW do
    table.remove(recent, 1)
  end
  state.recent_dealer_hand_window = recent

  if state.screen_blocked and type(input.recognized_pts) == "table" and #input.recognized_pts > 0 then
    state.screen_blocked = false
  end

  local ocr_hand_count = game_logic.dealer_hand_count_for_ocr(state, hand_points)
  if contains_text(game_mode, "掼蛋") and (ocr_hand_count == 26 or ocr_hand_count == 27) then
    game_logic.check_gong_ocr(state, input)
  end
  if ocr_hand_count == 27 and game_logic.check_liang_pai_ocr(state, area_results, input) then
    state.needs_black_screen_check = false
    return game_logic.build_display(state, player_count)
  end

  if #hand_points > 0 then
    game_logic.process_dealer_hand_one_shot(hand_points, state, game_mode, deck_count, game_name, input)
    game_logic.start_duole_gouji_opening_single_guard(state)
  end

  if contains_text(game_mode, "双明") then
    game_logic.process_opposite_show_cards(area_points(area_results, "opposite_show_card"), state, deck_count,
      #(state.player_init_hands or {}) > 0)
  elseif #(state.opposite_init_show_cards or {}) > 0 or #(state.last_opposite_show_cards or {}) > 0 then
    state.opposite_init_show_cards = {}
    state.last_opposite_show_cards = {}
  end

  game_logic.apply_bottom_card_display_history_guard(area_results, state, hand_points)

  game_logic.update_tuantuanzhuan_suppression(area_results, state, input, #hand_points)
  local results = game_logic.apply_tuantuanzhuan_suppression(area_results, state)
  results = game_logic.apply_liang_pai_suppression(results, state)

  if contains_text(game_mode, "掼蛋") then
    strategy_guandan.process(results, state, player_count, input)
  else
    strategy_standard.process(results, state, player_count)
  end

  state.needs_black_screen_check = #hand_points == 0 and #(state.player_init_hands or {}) > 0
    and not state.screen_blocked
  return game_logic.build_display(state, player_count)
end
