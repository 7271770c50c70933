-- Card vocabulary, seats, rectangles, multisets of card texts, reading order of the
-- recognised cards and the three per-frame output queues. Depends on no other module.
utils = {}

utils.POSITIONS = { "dealer", "previous", "next", "opposite", "left1", "left2", "right1", "right2" }
utils.PLAY_AREAS = { "dealer", "previous", "next", "opposite", "left1", "left2", "right1", "right2" }

-- Hands are kept in plain byte order. Lua's own string comparison follows the C
-- locale's collation, which a host may have changed, so bytes are compared here.
local function byte_less(a, b)
  local la, lb = #a, #b
  local n = la < lb and la or lb
  for i = 1, n do
    local ca, cb = string.byte(a, i), string.byte(b, i)
    if ca ~= cb then
      return ca < cb
    end
  end
  return la < lb
end

-- Geometry ------------------------------------------------------------------------

function utils.rect_contains_point(r, px, py)
  return r.x <= px and px <= r.x + r.w and r.y <= py and py <= r.y + r.h
end

function utils.rect_intersects(r1, r2)
  if r1.x + r1.w < r2.x or r2.x + r2.w < r1.x then
    return false
  end
  if r1.y + r1.h < r2.y or r2.y + r2.h < r1.y then
    return false
  end
  return true
end

function utils.iou(r1, r2)
  local left = math.max(r1.x, r2.x)
  local top = math.max(r1.y, r2.y)
  local right = math.min(r1.x + r1.w, r2.x + r2.w)
  local bottom = math.min(r1.y + r1.h, r2.y + r2.h)
  local overlap_w = right - left
  local overlap_h = bottom - top
  if overlap_w <= 0 or overlap_h <= 0 then
    return 0
  end
  local overlap = overlap_w * overlap_h
  local union = r1.w * r1.h + r2.w * r2.h - overlap
  if union <= 0 then
    return 0
  end
  return overlap / union
end

function utils.to_pixel_rect(rect, image_size)
  return {
    x = rect.x * image_size.width,
    y = rect.y * image_size.height,
    w = rect.w * image_size.width,
    h = rect.h * image_size.height,
  }
end

function utils.pt_pixel_rect(pt, image_size)
  return utils.to_pixel_rect(pt.bounds, image_size)
end

function utils.pt_center_pixel(pt, image_size)
  local b = pt.bounds
  return (b.x + b.w / 2) * image_size.width, (b.y + b.h / 2) * image_size.height
end

function utils.hypot(dx, dy)
  return math.sqrt(dx * dx + dy * dy)
end

-- Multisets of card texts -----------------------------------------------------------

function utils.to_freq_map(cards)
  local freq = {}
  for _, card in ipairs(cards or {}) do
    freq[card] = (freq[card] or 0) + 1
  end
  return freq
end

function utils.is_multiset_subset(sub, super)
  local available = utils.to_freq_map(super)
  for card, count in pairs(utils.to_freq_map(sub)) do
    if (available[card] or 0) < count then
      return false
    end
  end
  return true
end

function utils.count_extra_cards(current, initial)
  local unused = utils.to_freq_map(initial)
  local extra = 0
  for _, card in ipairs(current or {}) do
    local left = unused[card] or 0
    if left > 0 then
      unused[card] = left - 1
    else
      extra = extra + 1
    end
  end
  return extra
end

function utils.array_intersection(a, b)
  local in_b = {}
  for _, v in ipairs(b or {}) do
    in_b[v] = true
  end
  local result = {}
  for _, v in ipairs(a or {}) do
    if in_b[v] then
      result[#result + 1] = v
    end
  end
  return result
end

-- Lists and sets ----------------------------------------------------------------------

function utils.copy_array(arr)
  local result = {}
  for i, v in ipairs(arr or {}) do
    result[i] = v
  end
  return result
end

local function deep_copy_into(value, seen)
  if type(value) ~= "table" then
    return value
  end
  if seen[value] then
    return seen[value]
  end
  local copy = {}
  seen[value] = copy
  for k, v in pairs(value) do
    copy[deep_copy_into(k, seen)] = deep_copy_into(v, seen)
  end
  return copy
end

function utils.deep_copy(value)
  return deep_copy_into(value, {})
end

function utils.arrays_equal(a, b)
  if a == nil and b == nil then
    return true
  end
  if a == nil or b == nil then
    return false
  end
  if #a ~= #b then
    return false
  end
  for i = 1, #a do
    if a[i] ~= b[i] then
      return false
    end
  end
  return true
end

function utils.contains(arr, value)
  for _, v in ipairs(arr or {}) do
    if v == value then
      return true
    end
  end
  return false
end

function utils.remove_first(arr, value)
  for i, v in ipairs(arr) do
    if v == value then
      table.remove(arr, i)
      return true
    end
  end
  return false
end

function utils.filter(arr, predicate)
  local result = {}
  for _, v in ipairs(arr or {}) do
    if predicate(v) then
      result[#result + 1] = v
    end
  end
  return result
end

function utils.flat_map(arr, fn)
  local result = {}
  for _, v in ipairs(arr or {}) do
    for _, item in ipairs(fn(v) or {}) do
      result[#result + 1] = item
    end
  end
  return result
end

function utils.set_new()
  return {}
end

function utils.set_add(set, value)
  set[value] = true
end

function utils.set_has(set, value)
  return set ~= nil and value ~= nil and set[value] == true
end

function utils.set_to_array(set)
  local result = {}
  for value, member in pairs(set or {}) do
    if member == true then
      result[#result + 1] = value
    end
  end
  return result
end

-- Card texts ------------------------------------------------------------------------

function utils.extract_base_cards(pts)
  local result = {}
  for _, pt in ipairs(pts or {}) do
    local base = pt.base_card
    if base ~= nil and base ~= "" then
      result[#result + 1] = base
    end
  end
  return result
end

function utils.sort_cards(cards)
  table.sort(cards, byte_less)
  return cards
end

function utils.colored_card_base(c)
  if c == nil or c == "" then
    return nil
  end
  if c == "D" or c == "X" then
    return c
  end
  local first = string.sub(c, 1, 1)
  if #c >= 2 and (first == "R" or first == "B") then
    return string.sub(c, 2)
  end
  return c
end

function utils.is_joker(base)
  return base == "D" or base == "X"
end

function utils.is_same_rank_diff_color(c1, c2)
  if c1 == nil or c2 == nil or c1 == "" or c2 == "" then
    return false
  end
  if utils.is_joker(c1) or utils.is_joker(c2) then
    return false
  end
  return utils.colored_card_base(c1) == utils.colored_card_base(c2)
    and string.sub(c1, 1, 1) ~= string.sub(c2, 1, 1)
end

-- Reading order ---------------------------------------------------------------------

local function bounds_of(pt)
  return pt.bounds or pt
end

function utils.spatial_sort_comparator(a, b)
  local ba, bb = bounds_of(a), bounds_of(b)
  local centre_a = ba.y + ba.h / 2
  local centre_b = bb.y + bb.h / 2
  if math.abs(centre_a - centre_b) < (ba.h + bb.h) / 4 then
    return ba.x < bb.x
  end
  return ba.y < bb.y
end

-- The row rule is not transitive, which table.sort rejects ("invalid order function");
-- a stable insertion sort accepts any comparator and keeps every consistent pair.
function utils.sort_pts_spatial(pts)
  for i = 2, #pts do
    local pt = pts[i]
    local j = i - 1
    while j >= 1 and utils.spatial_sort_comparator(pt, pts[j]) do
      pts[j + 1] = pts[j]
      j = j - 1
    end
    pts[j + 1] = pt
  end
  return pts
end

local SINGLE_LINE_ROW_TOLERANCE = 0.08

function utils.is_single_line_play(pts)
  if pts == nil or #pts <= 1 then
    return true
  end
  local row_tops = {}
  for _, pt in ipairs(pts) do
    local top = bounds_of(pt).y
    local joined = false
    for _, row_top in ipairs(row_tops) do
      if math.abs(top - row_top) < SINGLE_LINE_ROW_TOLERANCE then
        joined = true
        break
      end
    end
    if not joined then
      row_tops[#row_tops + 1] = top
    end
  end
  return #row_tops == 1
end

-- Output queues ---------------------------------------------------------------------

local function queue_of(state, key)
  local queue = state[key]
  if type(queue) ~= "table" then
    queue = {}
    state[key] = queue
  end
  return queue
end

function utils.log(state, level, msg)
  local queue = queue_of(state, "pending_logs")
  queue[#queue + 1] = { level = level, msg = msg }
end

function utils.track_event(state, name, properties)
  local queue = queue_of(state, "pending_events")
  queue[#queue + 1] = { name = name, properties = properties or {} }
end

function utils.session_log(state, type_name, data)
  local queue = queue_of(state, "pending_session_logs")
  queue[#queue + 1] = { type = type_name, data = data or {} }
end
