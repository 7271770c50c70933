-- The first rule step of every frame: groups the recognised cards by distance so that
-- one play becomes one group, and gives every group to the configured area whose
-- centre is nearest among the areas containing the group's centre. Also separates the
-- user's hand, the bottom cards and the opposite player's show cards. Its area results
-- are all that the later rules see of the frame's geometry.
area_processor = {}

-- Every frame starts with a result for each of these areas, in this order.
local INITIAL_AREAS = {
  "dealer", "dealer_hand", "previous", "next", "opposite", "bottom_card", "opposite_show_card",
  "unknown", "left1", "left2", "right1", "right2",
  "left1_show_card", "left2_show_card", "right1_show_card", "right2_show_card",
}

local AMBIGUOUS_REASON = "multiple_groups_assigned_to_area"
local PLAY_GROUP_EXCLUDED_AREAS = { bottom_card = true, dealer_hand = true, opposite_show_card = true }
local HAND_GROUP_ONLY_AREA = { dealer_hand = true }

local abs = math.abs

local SHOW_CARD_MIN_BASELINE_CANDIDATES = 3
local SHOW_CARD_MAX_AREA_RATIO = 2.8
local SHOW_CARD_MAX_JOKER_AREA_RATIO = 4.2

local function contains_text(text, fragment)
  return type(text) == "string" and string.find(text, fragment, 1, true) ~= nil
end

local function text_or_empty(value)
  return type(value) == "string" and value or ""
end

local function image_size_of(input)
  local size = type(input.image_size) == "table" and input.image_size or {}
  return { width = tonumber(size.width) or 1, height = tonumber(size.height) or 1 }
end

local function player_count_of(input)
  return tonumber(input.player_count) or 4
end

local function is_joker_point(pt)
  return utils.is_joker(pt.base_card)
end

-- Byte order of the area names, so that a tie between two equally near areas is
-- decided the same way on every frame.
local function sorted_names(map)
  local names = {}
  for name in pairs(map) do
    names[#names + 1] = name
  end
  table.sort(names)
  return names
end

-- Area results -----------------------------------------------------------------------

function area_processor.is_area_observed(input, area_name)
  if input.observed_areas_all == true then
    return true
  end
  if input.observed_areas == nil and input.observed_area_types == nil then
    return true
  end
  local observed = input.observed_areas
  return type(observed) == "table" and observed[area_name] == true
end

local function new_area_result(observed)
  return {
    pts = {},
    observed = observed,
    empty_confirmation_allowed = observed,
    assignment_status = "ok",
  }
end

function area_processor.replace_area_result(area_results, name, pts, options)
  options = options or {}
  local previous = area_results[name] or {}
  local result = {
    pts = pts or {},
    observed = previous.observed,
    empty_confirmation_allowed = previous.empty_confirmation_allowed,
    assignment_status = options.assignment_status or "ok",
    assignment_reason = options.assignment_reason,
  }
  if options.observed ~= nil then
    result.observed = options.observed
  end
  if options.empty_confirmation_allowed ~= nil then
    result.empty_confirmation_allowed = options.empty_confirmation_allowed
  end
  if result.empty_confirmation_allowed == nil then
    result.empty_confirmation_allowed = true
  end
  area_results[name] = result
end

function area_processor.mark_area_assignment_ambiguous(area_results, name, reason)
  local previous = area_results[name] or {}
  area_results[name] = {
    pts = {},
    observed = previous.observed,
    empty_confirmation_allowed = false,
    assignment_status = "ambiguous",
    assignment_reason = reason,
  }
end

-- Geometry ----------------------------------------------------------------------------

-- Pixel centre and box of every point, computed once per grouping.
local function pixel_geometry(pts, image_size)
  local geometry = {}
  for i, pt in ipairs(pts) do
    local rect = utils.pt_pixel_rect(pt, image_size)
    geometry[i] = { rect = rect, cx = rect.x + rect.w / 2, cy = rect.y + rect.h / 2 }
  end
  return geometry
end

local function mean_size(geometry)
  local sum_w, sum_h = 0, 0
  for _, g in ipairs(geometry) do
    sum_w = sum_w + g.rect.w
    sum_h = sum_h + g.rect.h
  end
  local n = #geometry
  if n == 0 then
    return 0, 0
  end
  return sum_w / n, sum_h / n
end

function area_processor.calculate_group_center(group, image_size)
  local sum_x, sum_y = 0, 0
  for _, pt in ipairs(group) do
    local cx, cy = utils.pt_center_pixel(pt, image_size)
    sum_x = sum_x + cx
    sum_y = sum_y + cy
  end
  local n = #group
  if n == 0 then
    return 0, 0
  end
  return sum_x / n, sum_y / n
end

function area_processor.determine_area_for_point(px, py, pixel_areas, exclude, include)
  local chosen, chosen_distance = "unknown", nil
  for _, name in ipairs(sorted_names(pixel_areas)) do
    local allowed = not (exclude and exclude[name]) and (include == nil or include[name])
    local rect = pixel_areas[name]
    if allowed and utils.rect_contains_point(rect, px, py) then
      local distance = utils.hypot(px - (rect.x + rect.w / 2), py - (rect.y + rect.h / 2))
      if chosen_distance == nil or distance < chosen_distance then
        chosen, chosen_distance = name, distance
      end
    end
  end
  return chosen
end

-- Grouping ----------------------------------------------------------------------------

function area_processor.is_laijiju_guandan(game_name, game_mode)
  return contains_text(game_name, "来几局") and contains_text(game_mode, "掼蛋")
end

-- Horizontal and vertical reach of one play, in average card sizes, with the game
-- clients whose table layout spreads a play further than usual. The first matching
-- client wins.
local function reach_factors(game_name, game_mode, player_count)
  local name_mode = game_name .. game_mode
  local horizontal = player_count == 2 and 3.5 or 2.5
  local vertical = 2.5
  if contains_text(game_name, "天天爱掼蛋") or contains_text(name_mode, "哈狗") then
    horizontal = 4.5
  elseif contains_text(name_mode, "德阳") and contains_text(name_mode, "上下混") then
    horizontal = 3.5
  elseif contains_text(game_name, "哥哥打大A") then
    horizontal = 4
  elseif contains_text(game_name, "熊猫麻将") then
    horizontal = 3
  elseif area_processor.is_laijiju_guandan(game_name, game_mode) then
    horizontal = 3.5
  elseif contains_text(game_name, "单机斗地主") or contains_text(game_name, "欢乐耍大牌") then
    horizontal = 3.5
  elseif contains_text(game_name, "长乐") or contains_text(game_name, "闽乐乐") then
    horizontal = 4
  elseif contains_text(game_name, "欢乐斗地主") then
    if player_count == 3 then
      vertical = 1.5
    end
  elseif contains_text(game_name, "天天斗地主") or contains_text(game_name, "禅游斗地主") then
    if player_count == 4 then
      vertical = 1.5
    end
  elseif contains_text(game_name, "风云") then
    horizontal = 4
  end
  return horizontal, vertical
end

-- Groups grown breadth-first: each group starts at the first index not yet grouped
-- and takes in, in index order, every ungrouped index that `linked(from, to)` accepts
-- from one of its members. Only the ungrouped indices are scanned, so a frame full of
-- cards stays well inside the instruction budget.
local function connected_groups(count, linked)
  local remaining = {}
  for i = 1, count do
    remaining[i] = i
  end
  local groups = {}
  while #remaining > 0 do
    local members = { table.remove(remaining, 1) }
    local head = 1
    while head <= #members and #remaining > 0 do
      local current = members[head]
      head = head + 1
      local kept = {}
      for _, other in ipairs(remaining) do
        if linked(current, other) then
          members[#members + 1] = other
        else
          kept[#kept + 1] = other
        end
      end
      remaining = kept
    end
    groups[#groups + 1] = members
  end
  return groups
end

local function points_of(indices, pts)
  local group = {}
  for i, index in ipairs(indices) do
    group[i] = pts[index]
  end
  return utils.sort_pts_spatial(group)
end

-- A copy of the points in reading order. The reading-order rule is not a total order,
-- so the result is the stable insertion sort of utils; taking the points top edge first
-- beforehand leaves that result unchanged wherever the rule is consistent and spares
-- the insertion sort almost all of its moves.
local function reading_order(pts)
  local keyed = {}
  for i, pt in ipairs(pts) do
    keyed[i] = { pt = pt, top = pt.bounds.y, index = i }
  end
  table.sort(keyed, function(a, b)
    if a.top ~= b.top then
      return a.top < b.top
    end
    return a.index < b.index
  end)
  local ordered = {}
  for i, entry in ipairs(keyed) do
    ordered[i] = entry.pt
  end
  return utils.sort_pts_spatial(ordered)
end

-- Groups of cards that belong to one play, grown from the first ungrouped card in
-- reading order. Links point right or down from the card being expanded (left too in
-- one client), so a play is collected from its first card.
-- A joker's figure is a column of letters, about a fifth as wide as it is high, so two
-- jokers played together would sit further apart than a reach taken from their own widths
-- (a rocket alone split in two). In the reach a joker counts as wide as a rank figure of
-- its height; sets without jokers keep their plain mean width.
local JOKER_REACH_ASPECT = 0.6

local function reach_width(geometry, ordered)
  local sum_w = 0
  for i, g in ipairs(geometry) do
    local w = g.rect.w
    if is_joker_point(ordered[i]) then
      w = math.max(w, g.rect.h * JOKER_REACH_ASPECT)
    end
    sum_w = sum_w + w
  end
  return #geometry > 0 and sum_w / #geometry or 0
end

function area_processor.group_cards_by_distance(pts, image_size, input)
  local ordered = reading_order(pts)
  local geometry = pixel_geometry(ordered, image_size)
  local _, avg_h = mean_size(geometry)
  local avg_w = reach_width(geometry, ordered)
  local game_name, game_mode = text_or_empty(input.game_name), text_or_empty(input.game_mode)
  local horizontal_factor, vertical_factor = reach_factors(game_name, game_mode, player_count_of(input))
  local horizontal_reach = horizontal_factor * avg_w
  local vertical_reach = vertical_factor * avg_h
  local left_links = contains_text(game_name, "浙江游戏大厅")
  local half_w, half_h = avg_w / 2, avg_h / 2

  local function linked(from_index, to_index)
    local from, to = geometry[from_index], geometry[to_index]
    local dx = to.cx - from.cx
    local dy = to.cy - from.cy
    local same_row = abs(to.rect.y - from.rect.y) < half_h
    if same_row and dx > 0 and dx < horizontal_reach then
      return true
    end
    if abs(dx) < half_w and dy > 0 and dy < vertical_reach then
      return true
    end
    return left_links and same_row and dx < 0 and -dx < horizontal_reach
  end

  local groups = {}
  for i, indices in ipairs(connected_groups(#ordered, linked)) do
    groups[i] = points_of(indices, ordered)
  end
  return groups
end

local HAND_HORIZONTAL_REACH = 3.5
local HAND_VERTICAL_REACH = 1.5

-- The user's hand spreads wider than a play: cards are linked within both reaches of
-- any card of the group, in input order; the closure is the group.
function area_processor.group_cards_for_hand_area(pts, image_size)
  local geometry = pixel_geometry(pts, image_size)
  local avg_w, avg_h = mean_size(geometry)
  local horizontal_reach = HAND_HORIZONTAL_REACH * avg_w
  local vertical_reach = HAND_VERTICAL_REACH * avg_h

  local function linked(from_index, to_index)
    local from, to = geometry[from_index], geometry[to_index]
    return abs(to.cx - from.cx) <= horizontal_reach and abs(to.cy - from.cy) <= vertical_reach
  end

  local groups = {}
  for i, indices in ipairs(connected_groups(#pts, linked)) do
    groups[i] = points_of(indices, pts)
  end
  return groups
end

-- Bottom cards ------------------------------------------------------------------------

local function expected_bottom_groups(game_mode, player_count)
  if contains_text(game_mode, "斗地主") then
    if player_count == 3 or player_count == 5 then
      return 3
    end
    if player_count == 4 then
      return 8
    end
    return nil
  end
  if contains_text(game_mode, "挖坑") then
    return 4
  end
  return nil
end

function area_processor.process_bottom_card_area(area_results, play_groups, pixel_areas, image_size, input)
  local bottom_area = pixel_areas.bottom_card
  if bottom_area == nil then
    return false
  end
  local bottom_groups = {}
  for _, group in ipairs(play_groups) do
    local inside = #group > 0
    for _, pt in ipairs(group) do
      if not utils.rect_intersects(utils.pt_pixel_rect(pt, image_size), bottom_area) then
        inside = false
        break
      end
    end
    if inside then
      bottom_groups[#bottom_groups + 1] = group
    end
  end
  local expected = expected_bottom_groups(text_or_empty(input.game_mode), player_count_of(input))
  if expected == nil or #bottom_groups ~= expected then
    return false
  end
  for _, group in ipairs(bottom_groups) do
    if #group ~= 1 then
      return false
    end
  end
  local cards = {}
  for _, group in ipairs(bottom_groups) do
    cards[#cards + 1] = group[1]
  end
  area_processor.replace_area_result(area_results, "bottom_card", cards)
  return true
end

-- Assignment ---------------------------------------------------------------------------

function area_processor.process_played_card_areas(area_results, play_groups, hand_groups, pixel_areas, image_size)
  local groups_by_area, area_order = {}, {}
  for _, group in ipairs(play_groups) do
    local cx, cy = area_processor.calculate_group_center(group, image_size)
    local name = area_processor.determine_area_for_point(cx, cy, pixel_areas, PLAY_GROUP_EXCLUDED_AREAS, nil)
    if name ~= "unknown" then
      if groups_by_area[name] == nil then
        groups_by_area[name] = {}
        area_order[#area_order + 1] = name
      end
      local list = groups_by_area[name]
      list[#list + 1] = group
    end
  end
  for _, name in ipairs(area_order) do
    local list = groups_by_area[name]
    if #list >= 2 then
      area_processor.mark_area_assignment_ambiguous(area_results, name, AMBIGUOUS_REASON)
    else
      area_processor.replace_area_result(area_results, name, list[1])
    end
  end

  local hand_cards, any_hand_group = {}, false
  for _, group in ipairs(hand_groups or {}) do
    local cx, cy = area_processor.calculate_group_center(group, image_size)
    if area_processor.determine_area_for_point(cx, cy, pixel_areas, nil, HAND_GROUP_ONLY_AREA) == "dealer_hand" then
      any_hand_group = true
      for _, pt in ipairs(group) do
        hand_cards[#hand_cards + 1] = pt
      end
    end
  end
  if any_hand_group then
    area_processor.replace_area_result(area_results, "dealer_hand", hand_cards)
  end
end

-- Show cards ---------------------------------------------------------------------------

function area_processor.reset_show_card_min_area(state)
  state.show_card = { min_area = nil, min_area_locked = false }
end

local function normalised_area(pt)
  local b = pt.bounds
  return b.w * b.h
end

-- Separates the opposite player's face-up cards from plays lying over the show area:
-- a card far larger than the smallest ordinary show card of the game is a play.
-- Returns the cards that go on to grouping.
function area_processor.process_show_card_area(area_results, pts, pixel_areas, image_size, state)
  local show_area = pixel_areas.opposite_show_card
  if show_area == nil then
    return pts
  end
  local candidates, others = {}, {}
  for _, pt in ipairs(pts) do
    local cx, cy = utils.pt_center_pixel(pt, image_size)
    if utils.rect_contains_point(show_area, cx, cy) then
      candidates[#candidates + 1] = pt
    else
      others[#others + 1] = pt
    end
  end
  if #candidates == 0 then
    return pts
  end

  local current_min = nil
  for _, pt in ipairs(candidates) do
    if not is_joker_point(pt) then
      local area = normalised_area(pt)
      if current_min == nil or area < current_min then
        current_min = area
      end
    end
  end
  if type(state.show_card) ~= "table" then
    area_processor.reset_show_card_min_area(state)
  end
  local baseline = state.show_card
  if baseline.min_area == nil and not baseline.min_area_locked
    and #candidates >= SHOW_CARD_MIN_BASELINE_CANDIDATES and current_min ~= nil then
    baseline.min_area = current_min
    baseline.min_area_locked = true
  end
  local reference = baseline.min_area or current_min

  local shown = {}
  for _, pt in ipairs(candidates) do
    local limit = is_joker_point(pt) and SHOW_CARD_MAX_JOKER_AREA_RATIO or SHOW_CARD_MAX_AREA_RATIO
    if reference ~= nil and reference > 0 and normalised_area(pt) / reference > limit then
      others[#others + 1] = pt
    else
      shown[#shown + 1] = pt
    end
  end
  area_processor.replace_area_result(area_results, "opposite_show_card", utils.sort_pts_spatial(shown))
  return others
end

-- Guandan hand ---------------------------------------------------------------------------

local GUANDAN_COLUMN_HORIZONTAL_REACH = 0.5
local GUANDAN_COLUMN_VERTICAL_REACH = 1.5

-- Guandan hands are stacked in columns that rise above the hand area: starting from
-- the cards touching the area, each card directly above a taken card joins.
-- Returns the hand and the cards that go on.
function area_processor.find_guandan_hand_cards(pts, pixel_areas, image_size)
  local hand_area = pixel_areas.dealer_hand
  if hand_area == nil or #pts == 0 then
    return {}, pts
  end
  local geometry = pixel_geometry(pts, image_size)
  local avg_w, avg_h = mean_size(geometry)
  local taken, frontier = {}, {}
  for i, g in ipairs(geometry) do
    if utils.rect_intersects(g.rect, hand_area) then
      taken[i] = true
      frontier[#frontier + 1] = i
    end
  end
  if #frontier == 0 then
    return {}, pts
  end
  while #frontier > 0 do
    local found = {}
    for _, index in ipairs(frontier) do
      local below = geometry[index]
      for other = 1, #pts do
        if not taken[other] then
          local g = geometry[other]
          local gap = below.rect.y - (g.rect.y + g.rect.h)
          if abs(g.cx - below.cx) < GUANDAN_COLUMN_HORIZONTAL_REACH * avg_w
            and gap >= 0 and gap < GUANDAN_COLUMN_VERTICAL_REACH * avg_h then
            taken[other] = true
            found[#found + 1] = other
          end
        end
      end
    end
    frontier = found
  end
  local hand, rest = {}, {}
  for i, pt in ipairs(pts) do
    if taken[i] then
      hand[#hand + 1] = pt
    else
      rest[#rest + 1] = pt
    end
  end
  return utils.sort_pts_spatial(hand), rest
end

-- Frame flow ----------------------------------------------------------------------------

function area_processor.process(input, state)
  local area_results = {}
  for _, name in ipairs(INITIAL_AREAS) do
    area_results[name] = new_area_result(area_processor.is_area_observed(input, name))
  end
  local image_size = image_size_of(input)
  local pixel_areas = {}
  if type(input.areas) == "table" then
    for name, rect in pairs(input.areas) do
      if type(rect) == "table" and tonumber(rect.x) and tonumber(rect.y) and tonumber(rect.w) and tonumber(rect.h) then
        pixel_areas[name] = utils.to_pixel_rect(rect, image_size)
      end
    end
  end

  local pts = type(input.recognized_pts) == "table" and input.recognized_pts or {}
  local game_mode = text_or_empty(input.game_mode)
  if contains_text(game_mode, "双明") then
    pts = area_processor.process_show_card_area(area_results, pts, pixel_areas, image_size, state)
  end

  if contains_text(game_mode, "掼蛋") then
    local hand, rest = area_processor.find_guandan_hand_cards(pts, pixel_areas, image_size)
    if #hand > 0 then
      area_processor.replace_area_result(area_results, "dealer_hand", hand)
    end
    local play_groups = area_processor.group_cards_by_distance(rest, image_size, input)
    area_processor.process_played_card_areas(area_results, play_groups, nil, pixel_areas, image_size)
    return area_results, pixel_areas
  end

  local play_groups = area_processor.group_cards_by_distance(pts, image_size, input)
  local hand_groups = area_processor.group_cards_for_hand_area(pts, image_size)
  if area_processor.process_bottom_card_area(area_results, play_groups, pixel_areas, image_size, input) then
    return area_results, pixel_areas
  end
  area_processor.process_played_card_areas(area_results, play_groups, hand_groups, pixel_areas, image_size)
  return area_results, pixel_areas
end
