-- Built-in preprocessing script.
--
-- Turns the chosen game (its name and mode) into the tuning of the native
-- preprocessing: the sample-point threshold and support ratio of active regions,
-- the colour rules that mark active regions, the colour rules of ring-shaped
-- interface marks to exclude, the card-suit recognition settings, and per frame
-- the detection plan ("no_active" or "packed").
--
-- Only the three global functions at the end are visible to the host; everything
-- else is local. Keywords are matched against the game name followed directly by
-- the game mode, so a keyword can match across the join.

local MIN_REGION_AREA_PX = 400
local MIN_REGION_SAMPLE_POINTS = 304
local HALING_MIN_REGION_SAMPLE_POINTS = 150
local POYANG_FANJING_MIN_REGION_SAMPLE_POINTS = 240
local JINGBAN_TONGHUA_MIN_REGION_SAMPLE_POINTS = 280
local ZHONGZHI_MIN_REGION_SAMPLE_POINTS = 90
local STABLE_MIN_SUPPORT_RATIO = 0.4
local HALING_STABLE_MIN_SUPPORT_RATIO = 0.2
local BIANFENG_STABLE_MIN_SUPPORT_RATIO = 0.2
local HORIZONTAL_MERGE_GAP_SAMPLE_POINTS = 8

-- Per-game region thresholds; a missing value means the default above.
local KEYWORD_PREPROCESS_PARAM_CONFIGS = {
  { keywords = { "多乐,够级" }, min_region_sample_points = 100 },
  { keywords = { "锋游" }, min_region_sample_points = 40 },
  { keywords = { "进贤聚友" }, min_region_sample_points = 50 },
  { keywords = { "精版同花" }, min_region_sample_points = JINGBAN_TONGHUA_MIN_REGION_SAMPLE_POINTS },
  -- Scoped to this one game: its isolated cards cover about 261 sample points at
  -- 2412x1080, while persistent interface regions of 35 to 90 points must stay
  -- filtered in the other games.
  { keywords = { "鄱阳翻精" }, min_region_sample_points = POYANG_FANJING_MIN_REGION_SAMPLE_POINTS },
  { keywords = { "中至" }, min_region_sample_points = ZHONGZHI_MIN_REGION_SAMPLE_POINTS },
  {
    keywords = { "哈灵" },
    min_region_sample_points = HALING_MIN_REGION_SAMPLE_POINTS,
    stable_min_support_ratio = HALING_STABLE_MIN_SUPPORT_RATIO,
  },
  { keywords = { "边锋" }, stable_min_support_ratio = BIANFENG_STABLE_MIN_SUPPORT_RATIO },
  { keywords = { "哥哥打大A" }, min_region_sample_points = 250, stable_min_support_ratio = 0.35 },
  { keywords = { "掼蛋" }, min_region_sample_points = MIN_REGION_SAMPLE_POINTS, stable_min_support_ratio = 0.35 },
}

-- Constant part of the card-suit recognition settings.
local CARD_SUIT_RECOGNITION_CONFIG = {
  enabled = true,
  below_width_factor = 1.20,
  below_height_factor = 1.20,
  right_width_factor = 0.88,
  right_height_factor = 1.20,
  max_width_factor = 1.80,
  max_height_factor = 1.80,
  below_max_glyph_height_factor = 2.00,
  right_max_glyph_height_factor = 0.90,
  boundary_expansion_enabled = true,
  max_mse_exclusive = 20.0,
  red_min_margin = 0.1,
  black_min_margin = 0.1,
}

-- Colour rules. Ids repeat across games ("game_custom_color"); within one ring
-- entry two rules share an id because they are the two colour bands of one ring,
-- whose pixels the native ring check unions before applying its thresholds.

local UNIVERSAL_WEILE_WARM_YELLOW_RULE = {
  id = "universal_weile_warm_yellow",
  r_min = 219, r_max = 249, g_min = 202, g_max = 247, b_min = 118, b_max = 199,
  max_channel_delta = 113,
  r_minus_g_min = -6, r_minus_g_max = 26,
  r_minus_b_min = 42, r_minus_b_max = 109,
  g_minus_b_min = 40, g_minus_b_max = 92,
}

local UNIVERSAL_ACTIVE_COLOR_CANDIDATES = {
  UNIVERSAL_WEILE_WARM_YELLOW_RULE,
  {
    id = "universal_pale_cyan",
    r_min = 111, r_max = 176, g_min = 166, g_max = 243, b_min = 169, b_max = 248,
    max_channel_delta = 84,
    r_minus_g_min = -75, r_minus_g_max = -43,
    r_minus_b_min = -80, r_minus_b_max = -49,
    g_minus_b_min = -14, g_minus_b_max = 5,
  },
  {
    id = "universal_teal",
    r_min = 95, r_max = 116, g_min = 174, g_max = 194, b_min = 160, b_max = 181,
    max_channel_delta = 95,
  },
  {
    id = "universal_warm_yellow",
    r_min = 200, r_max = 248, g_min = 198, g_max = 243, b_min = 144, b_max = 186,
    max_channel_delta = 100,
    r_minus_g_min = -6, r_minus_g_max = 13,
    r_minus_b_min = 25, r_minus_b_max = 96,
    g_minus_b_min = 23, g_minus_b_max = 91,
  },
  {
    id = "universal_muted_warm_yellow",
    r_min = 206, r_max = 239, g_min = 186, g_max = 229, b_min = 150, b_max = 216,
    max_channel_delta = 68,
    r_minus_g_min = 2, r_minus_g_max = 28,
    r_minus_b_min = 15, r_minus_b_max = 64,
    g_minus_b_min = 5, g_minus_b_max = 44,
  },
  {
    id = "universal_warm_beige",
    r_min = 189, r_max = 254, g_min = 183, g_max = 251, b_min = 165, b_max = 228,
    max_channel_delta = 41,
    r_minus_g_min = -5, r_minus_g_max = 15,
    r_minus_b_min = 16, r_minus_b_max = 37,
    g_minus_b_min = 10, g_minus_b_max = 31,
  },
  {
    id = "universal_cyan",
    r_min = 156, r_max = 189, g_min = 190, g_max = 217, b_min = 202, b_max = 246,
    max_channel_delta = 86,
    r_minus_g_min = -51, r_minus_g_max = -9,
    r_minus_b_min = -82, r_minus_b_max = -21,
    g_minus_b_min = -39, g_minus_b_max = -4,
  },
  {
    id = "universal_low_red_teal",
    r_min = 43, r_max = 69, g_min = 190, g_max = 237, b_min = 188, b_max = 237,
    max_channel_delta = 180,
    r_minus_g_min = -176, r_minus_g_max = -139,
    r_minus_b_min = -176, r_minus_b_max = -137,
    g_minus_b_min = -8, g_minus_b_max = 10,
  },
  {
    id = "universal_broad_teal",
    r_min = 0, r_max = 113, g_min = 176, g_max = 255, b_min = 162, b_max = 254,
    max_channel_delta = 261,
    r_minus_g_min = -255, r_minus_g_max = -71,
    r_minus_b_min = -254, r_minus_b_max = -57,
    g_minus_b_min = -8, g_minus_b_max = 22,
  },
  {
    id = "universal_high_saturation_yellow_green",
    r_min = 194, r_max = 255, g_min = 179, g_max = 241, b_min = 0, b_max = 60,
    max_channel_delta = 260,
    r_minus_g_min = -9, r_minus_g_max = 31,
    r_minus_b_min = 154, r_minus_b_max = 255,
    g_minus_b_min = 155, g_minus_b_max = 239,
  },
  {
    id = "universal_pale_green",
    r_min = 183, r_max = 220, g_min = 217, g_max = 255, b_min = 183, b_max = 222,
    max_channel_delta = 47,
    r_minus_g_min = -43, r_minus_g_max = -26,
    r_minus_b_min = -10, r_minus_b_max = 8,
    g_minus_b_min = 25, g_minus_b_max = 42,
  },
  {
    id = "universal_soft_rose",
    r_min = 207, r_max = 241, g_min = 147, g_max = 179, b_min = 149, b_max = 180,
    max_channel_delta = 82,
    r_minus_g_min = 48, r_minus_g_max = 74,
    r_minus_b_min = 47, r_minus_b_max = 72,
    g_minus_b_min = -15, g_minus_b_max = 12,
  },
}

local KEYWORD_DIRECT_COLOR_RULE_CONFIGS = {
  {
    keywords = { "哈狗" },
    rules = {
      {
        id = "game_custom_color",
        r_min = 216, r_max = 249, g_min = 173, g_max = 200, b_min = 153, b_max = 181,
        max_channel_delta = 84,
        r_minus_g_min = 35, r_minus_g_max = 61,
        r_minus_b_min = 55, r_minus_b_max = 80,
        g_minus_b_min = 11, g_minus_b_max = 28,
      },
    },
  },
  {
    keywords = { "哈灵,掼蛋" },
    rules = {
      UNIVERSAL_WEILE_WARM_YELLOW_RULE,
    },
  },
  {
    keywords = { "哈灵" },
    -- Matches on its own but carries no rules of its own.
    rules = {},
  },
  {
    keywords = { "喜扣" },
    rules = {
      {
        id = "xikou_pale_lavender",
        r_min = 204, r_max = 224, g_min = 188, g_max = 208, b_min = 228, b_max = 247,
        max_channel_delta = 52,
        r_minus_g_min = 8, r_minus_g_max = 24,
        r_minus_b_min = -32, r_minus_b_max = -15,
        g_minus_b_min = -48, g_minus_b_max = -31,
      },
      {
        id = "xikou_soft_rose",
        r_min = 225, r_max = 248, g_min = 179, g_max = 204, b_min = 178, b_max = 202,
        max_channel_delta = 59,
        r_minus_g_min = 36, r_minus_g_max = 54,
        r_minus_b_min = 38, r_minus_b_max = 55,
        g_minus_b_min = -7, g_minus_b_max = 10,
      },
      {
        id = "xikou_pale_green",
        r_min = 185, r_max = 209, g_min = 224, g_max = 251, b_min = 186, b_max = 210,
        max_channel_delta = 54,
        r_minus_g_min = -50, r_minus_g_max = -31,
        r_minus_b_min = -9, r_minus_b_max = 7,
        g_minus_b_min = 30, g_minus_b_max = 49,
      },
      {
        id = "xikou_warm_yellow",
        r_min = 228, r_max = 251, g_min = 222, g_max = 246, b_min = 177, b_max = 204,
        max_channel_delta = 63,
        r_minus_g_min = -3, r_minus_g_max = 14,
        r_minus_b_min = 39, r_minus_b_max = 59,
        g_minus_b_min = 34, g_minus_b_max = 53,
      },
    },
  },
  {
    keywords = { "微乐" },
    rules = {
      {
        id = "weile_warm_yellow",
        r_min = 219, r_max = 249, g_min = 202, g_max = 247, b_min = 118, b_max = 199,
        max_channel_delta = 113,
        r_minus_g_min = -6, r_minus_g_max = 26,
        r_minus_b_min = 42, r_minus_b_max = 109,
        g_minus_b_min = 40, g_minus_b_max = 92,
      },
      {
        id = "weile_pale_cyan",
        r_min = 165, r_max = 198, g_min = 185, g_max = 218, b_min = 201, b_max = 237,
        max_channel_delta = 51,
        r_minus_g_min = -28, r_minus_g_max = -12,
        r_minus_b_min = -47, r_minus_b_max = -28,
        g_minus_b_min = -27, g_minus_b_max = -8,
      },
      {
        id = "weile_custom_color",
        r_min = 172, r_max = 207, g_min = 198, g_max = 233, b_min = 187, b_max = 222,
        max_channel_delta = 38,
        r_minus_g_min = -34, r_minus_g_max = -18,
        r_minus_b_min = -23, r_minus_b_max = -7,
        g_minus_b_min = 3, g_minus_b_max = 19,
      },
      {
        id = "weile_soft_teal_gray",
        r_min = 117, r_max = 209, g_min = 134, g_max = 232, b_min = 128, b_max = 227,
        max_channel_delta = 39,
        r_minus_g_min = -35, r_minus_g_max = -9,
        r_minus_b_min = -29, r_minus_b_max = -3,
        g_minus_b_min = -3, g_minus_b_max = 16,
      },
    },
  },
  {
    keywords = { "浙江游戏大厅", "茶苑" },
    rules = {
      {
        id = "zhejiang_chayuan_shuangkou_pale_cyan",
        r_min = 158, r_max = 184, g_min = 226, g_max = 246, b_min = 232, b_max = 252,
        max_channel_delta = 95,
      },
    },
  },
  {
    keywords = { "通城", "赤壁", "打滚" },
    rules = {
      {
        id = "tongcheng_chibi_dagun_teal",
        r_min = 95, r_max = 116, g_min = 174, g_max = 194, b_min = 160, b_max = 181,
        max_channel_delta = 95,
      },
    },
  },
  {
    keywords = { "同城游,打叉子" },
    rules = {
      {
        id = "game_game_teal",
        r_min = 152, r_max = 179, g_min = 222, g_max = 253, b_min = 186, b_max = 216,
        max_channel_delta = 86,
        r_minus_g_min = -82, r_minus_g_max = -62,
        r_minus_b_min = -45, r_minus_b_max = -26,
        g_minus_b_min = 28, g_minus_b_max = 45,
      },
      {
        id = "game_game_cyan",
        r_min = 136, r_max = 158, g_min = 211, g_max = 237, b_min = 232, b_max = 255,
        max_channel_delta = 113,
        r_minus_g_min = -87, r_minus_g_max = -67,
        r_minus_b_min = -109, r_minus_b_max = -88,
        g_minus_b_min = -30, g_minus_b_max = -12,
      },
    },
  },
  {
    keywords = { "哥哥打大A" },
    rules = {
      {
        id = "tongcheng_chibi_dagun_warm_yellow",
        r_min = 234, r_max = 255, g_min = 221, g_max = 255, b_min = 146, b_max = 221,
        max_channel_delta = 100,
        r_minus_g_min = -6, r_minus_g_max = 21,
        r_minus_b_min = 34, r_minus_b_max = 96,
        g_minus_b_min = 32, g_minus_b_max = 83,
      },
    },
  },
  {
    keywords = { "边锋" },
    rules = {
      {
        id = "game_custom_color",
        r_min = 189, r_max = 254, g_min = 183, g_max = 251, b_min = 165, b_max = 228,
        max_channel_delta = 41,
        r_minus_g_min = -5, r_minus_g_max = 15,
        r_minus_b_min = 16, r_minus_b_max = 37,
        g_minus_b_min = 10, g_minus_b_max = 31,
      },
    },
  },
  {
    keywords = { "嗨麻娱乐" },
    rules = {
      {
        id = "game_custom_color",
        r_min = 82, r_max = 195, g_min = 98, g_max = 221, b_min = 87, b_max = 196,
        max_channel_delta = 38,
        r_minus_g_min = -34, r_minus_g_max = -8,
        r_minus_b_min = -13, r_minus_b_max = 7,
        g_minus_b_min = 3, g_minus_b_max = 33,
      },
    },
  },
  {
    keywords = { "中至" },
    rules = {
      {
        id = "game_warm_yellow",
        r_min = 200, r_max = 248, g_min = 198, g_max = 243, b_min = 144, b_max = 186,
        max_channel_delta = 100,
        r_minus_g_min = -6, r_minus_g_max = 13,
        r_minus_b_min = 25, r_minus_b_max = 96,
        g_minus_b_min = 23, g_minus_b_max = 91,
      },
      {
        id = "game_cyan",
        r_min = 156, r_max = 189, g_min = 190, g_max = 217, b_min = 202, b_max = 246,
        max_channel_delta = 86,
        r_minus_g_min = -51, r_minus_g_max = -9,
        r_minus_b_min = -82, r_minus_b_max = -21,
        g_minus_b_min = -39, g_minus_b_max = -4,
      },
      {
        id = "game_teal",
        r_min = 43, r_max = 69, g_min = 190, g_max = 237, b_min = 188, b_max = 237,
        max_channel_delta = 180,
        r_minus_g_min = -176, r_minus_g_max = -139,
        r_minus_b_min = -176, r_minus_b_max = -137,
        g_minus_b_min = -8, g_minus_b_max = 10,
      },
      {
        id = "game_custom_color",
        r_min = 194, r_max = 255, g_min = 179, g_max = 241, b_min = 0, b_max = 60,
        max_channel_delta = 260,
        r_minus_g_min = -9, r_minus_g_max = 31,
        r_minus_b_min = 154, r_minus_b_max = 255,
        g_minus_b_min = 155, g_minus_b_max = 239,
      },
      {
        id = "zhongzhi_bright_yellow_green",
        r_min = 224, r_max = 253, g_min = 225, g_max = 252, b_min = 66, b_max = 98,
        max_channel_delta = 171,
        r_minus_g_min = -9, r_minus_g_max = 9,
        r_minus_b_min = 147, r_minus_b_max = 166,
        g_minus_b_min = 146, g_minus_b_max = 167,
      },
    },
  },
  {
    keywords = { "掼蛋" },
    rules = {
      {
        id = "guandan_cream",
        r_min = 232, r_max = 255, g_min = 224, g_max = 250, b_min = 202, b_max = 227,
        max_channel_delta = 46,
        r_minus_g_min = -5, r_minus_g_max = 21,
        r_minus_b_min = 18, r_minus_b_max = 42,
        g_minus_b_min = 13, g_minus_b_max = 31,
      },
    },
  },
}

local NEGATIVE_UI_RING_CONFIGS = {
  {
    keywords = { "锋游" },
    rules = {
      {
        id = "fengyou_gold_ring",
        r_min = 238, r_max = 255, g_min = 213, g_max = 255, b_min = 130, b_max = 229,
        max_channel_delta = 131,
        r_minus_g_min = -7, r_minus_g_max = 41,
        r_minus_b_min = 25, r_minus_b_max = 123,
        g_minus_b_min = 20, g_minus_b_max = 94,
      },
      {
        id = "fengyou_gold_ring",
        r_min = 208, r_max = 255, g_min = 96, g_max = 226, b_min = 0, b_max = 127,
        max_channel_delta = 237,
        r_minus_g_min = 27, r_minus_g_max = 129,
        r_minus_b_min = 126, r_minus_b_max = 233,
        g_minus_b_min = 91, g_minus_b_max = 139,
      },
    },
  },
  {
    keywords = { "浙江游戏大厅" },
    rules = {
      {
        id = "zhejiang_custom_color",
        r_min = 184, r_max = 255, g_min = 58, g_max = 176, b_min = 4, b_max = 96,
        max_channel_delta = 236,
        r_minus_g_min = 49, r_minus_g_max = 150,
        r_minus_b_min = 129, r_minus_b_max = 223,
        g_minus_b_min = 20, g_minus_b_max = 102,
      },
    },
  },
  {
    keywords = { "哈灵" },
    rules = {
      {
        id = "game_custom_color",
        r_min = 145, r_max = 232, g_min = 93, g_max = 207, b_min = 26, b_max = 146,
        max_channel_delta = 133,
        r_minus_g_min = 17, r_minus_g_max = 62,
        r_minus_b_min = 78, r_minus_b_max = 129,
        g_minus_b_min = 39, g_minus_b_max = 87,
      },
    },
  },
  {
    keywords = { "进贤聚友" },
    rules = {
      {
        id = "jinxian_juyou_gold_ring",
        r_min = 233, r_max = 255, g_min = 199, g_max = 255, b_min = 92, b_max = 213,
        max_channel_delta = 153,
        r_minus_g_min = -6, r_minus_g_max = 42,
        r_minus_b_min = 39, r_minus_b_max = 149,
        g_minus_b_min = 37, g_minus_b_max = 115,
      },
      {
        id = "jinxian_juyou_gold_ring",
        r_min = 154, r_max = 255, g_min = 53, g_max = 204, b_min = 0, b_max = 105,
        max_channel_delta = 226,
        r_minus_g_min = 51, r_minus_g_max = 134,
        r_minus_b_min = 122, r_minus_b_max = 222,
        g_minus_b_min = 52, g_minus_b_max = 132,
      },
    },
  },
  {
    keywords = { "哥哥打大A" },
    rules = {
      {
        id = "a_custom_color",
        r_min = 233, r_max = 255, g_min = 177, g_max = 250, b_min = 0, b_max = 75,
        max_channel_delta = 265,
        r_minus_g_min = 3, r_minus_g_max = 70,
        r_minus_b_min = 174, r_minus_b_max = 255,
        g_minus_b_min = 117, g_minus_b_max = 216,
      },
      {
        id = "a_custom_color",
        r_min = 197, r_max = 255, g_min = 137, g_max = 203, b_min = 0, b_max = 77,
        max_channel_delta = 275,
        r_minus_g_min = 50, r_minus_g_max = 105,
        r_minus_b_min = 131, r_minus_b_max = 255,
        g_minus_b_min = 69, g_minus_b_max = 205,
      },
    },
  },
}

local RULE_KEYS = {
  "id",
  "r_min", "r_max", "g_min", "g_max", "b_min", "b_max",
  "max_channel_delta", "dominant_channel", "min_dominance",
  "r_minus_g_min", "r_minus_g_max",
  "r_minus_b_min", "r_minus_b_max",
  "g_minus_b_min", "g_minus_b_max",
}

local CARD_SUIT_CONSTANT_KEYS = {
  "below_width_factor", "below_height_factor",
  "right_width_factor", "right_height_factor",
  "max_width_factor", "max_height_factor",
  "below_max_glyph_height_factor", "right_max_glyph_height_factor",
  "boundary_expansion_enabled", "max_mse_exclusive",
  "red_min_margin", "black_min_margin",
}

local function context_text(context)
  if type(context) ~= "table" then
    return ""
  end
  local name = context.game_name
  local mode = context.game_mode
  return (name ~= nil and tostring(name) or "") .. (mode ~= nil and tostring(mode) or "")
end

local function contains(text, word)
  return string.find(text, word, 1, true) ~= nil
end

local function trim_keyword(fragment)
  return string.match(fragment, "^%s*(.-)%s*$")
end

local function split_keyword_segments(keyword)
  local segments = {}
  for fragment in string.gmatch(keyword, "[^,]+") do
    local segment = trim_keyword(fragment)
    if segment ~= "" then
      segments[#segments + 1] = segment
    end
  end
  return segments
end

-- The number of comma-separated segments when every one occurs in the text, else 0.
local function keyword_match_score(context, keyword)
  local text = context_text(context)
  if text == "" or type(keyword) ~= "string" then
    return 0
  end
  local segments = split_keyword_segments(keyword)
  if #segments == 0 then
    return 0
  end
  for _, segment in ipairs(segments) do
    if not contains(text, segment) then
      return 0
    end
  end
  return #segments
end

local function match_config_keywords(context, keywords)
  local best = 0
  local matched = {}
  if type(keywords) ~= "table" then
    return best, matched
  end
  for _, keyword in ipairs(keywords) do
    local score = keyword_match_score(context, keyword)
    if score > 0 then
      matched[#matched + 1] = keyword
      best = math.max(best, score)
    end
  end
  return best, matched
end

-- Only a strictly higher score replaces the current choice, so among equal scores
-- the earliest entry wins.
local function choose_config(context, configs)
  local chosen = nil
  local chosen_score = 0
  local chosen_keywords = {}
  for _, config in ipairs(configs) do
    local score, matched = match_config_keywords(context, config.keywords)
    if score > chosen_score then
      chosen = config
      chosen_score = score
      chosen_keywords = matched
    end
  end
  if chosen_score <= 0 then
    return nil, {}
  end
  return chosen, chosen_keywords
end

local function append_rule_copy(list, rule)
  local copy = {}
  for _, key in ipairs(RULE_KEYS) do
    copy[key] = rule[key]
  end
  list[#list + 1] = copy
end

local function copy_rules(rules)
  local copies = {}
  for _, rule in ipairs(rules) do
    append_rule_copy(copies, rule)
  end
  return copies
end

local function chosen_rules_for_context(context, configs)
  local config, keywords = choose_config(context, configs)
  if config == nil then
    return {}, {}
  end
  return copy_rules(config.rules), keywords
end

local function active_rules_for_context(context)
  return chosen_rules_for_context(context, KEYWORD_DIRECT_COLOR_RULE_CONFIGS)
end

local function negative_ring_rules_for_context(context)
  return chosen_rules_for_context(context, NEGATIVE_UI_RING_CONFIGS)
end

local function rule_group(rules, keywords)
  return { matched = #keywords > 0, matched_keywords = keywords, rules = rules }
end

local function preprocess_params_for_context(context)
  local params = {
    min_region_sample_points = MIN_REGION_SAMPLE_POINTS,
    stable_min_support_ratio = STABLE_MIN_SUPPORT_RATIO,
  }
  local config = choose_config(context, KEYWORD_PREPROCESS_PARAM_CONFIGS)
  if config ~= nil then
    if config.min_region_sample_points ~= nil then
      params.min_region_sample_points = config.min_region_sample_points
    end
    if config.stable_min_support_ratio ~= nil then
      params.stable_min_support_ratio = config.stable_min_support_ratio
    end
  end
  return params
end

local function card_suit_recognition_config_for_context(context)
  local text = context_text(context)
  local upper = string.upper(text)
  local config = {
    enabled = CARD_SUIT_RECOGNITION_CONFIG.enabled,
    dealer_hand_scan_right = contains(text, "掼蛋") or contains(text, "惯蛋"),
    wild_joker_enabled = contains(text, "微乐") and (contains(upper, "510K") or contains(upper, "五十K")),
  }
  for _, key in ipairs(CARD_SUIT_CONSTANT_KEYS) do
    config[key] = CARD_SUIT_RECOGNITION_CONFIG[key]
  end
  return config
end

local function first_number(region, first_key, second_key)
  local value = region[first_key]
  if type(value) ~= "number" then
    value = region[second_key]
  end
  if type(value) ~= "number" then
    return nil
  end
  return value
end

local function region_area(region)
  if type(region) ~= "table" then
    return 0
  end
  if type(region.area) == "number" then
    return region.area
  end
  local w = first_number(region, "w", "width") or 0
  local h = first_number(region, "h", "height") or 0
  return math.max(0, w) * math.max(0, h)
end

local function region_passes(region, threshold)
  if type(region) == "table" then
    local points = first_number(region, "sample_point_count", "samplePointCount")
    if points ~= nil then
      return points >= threshold
    end
  end
  return region_area(region) >= MIN_REGION_AREA_PX
end

local function effective_region_count(input, threshold)
  if type(input) ~= "table" then
    return 0
  end
  if type(input.regions) ~= "table" then
    local count = input.region_count
    if type(count) ~= "number" then
      return 0
    end
    return count
  end
  local count = 0
  for _, region in pairs(input.regions) do
    if region_passes(region, threshold) then
      count = count + 1
    end
  end
  return count
end

function active_region_color_rules(context)
  local direct_rules, direct_keywords = active_rules_for_context(context)
  local ring_rules, ring_keywords = negative_ring_rules_for_context(context)
  return {
    keyword_direct = rule_group(direct_rules, direct_keywords),
    universal_candidates = { rules = copy_rules(UNIVERSAL_ACTIVE_COLOR_CANDIDATES) },
    negative_ui_rings = rule_group(ring_rules, ring_keywords),
    evidence = {
      enabled = true,
      min_points = 1,
      apply_to_hand = true,
      include_defaults = true,
      rules = {},
    },
  }
end

function preprocess_native_params(context)
  local params = preprocess_params_for_context(context)
  return {
    stable_min_support_ratio = params.stable_min_support_ratio,
    card_suit_recognition = card_suit_recognition_config_for_context(context),
  }
end

-- The detection plan depends only on the game and the number of regions that pass
-- the game's threshold, never on the frame size, index, time or busy flag.
function main(input)
  local params = preprocess_params_for_context(input)
  local threshold = params.min_region_sample_points
  local count = effective_region_count(input, threshold)
  local plan = {
    preprocess_fps = 15,
    plan_type = "no_active",
    min_region_area_px = MIN_REGION_AREA_PX,
    min_region_sample_points = threshold,
    stable_min_support_ratio = params.stable_min_support_ratio,
    horizontal_merge_gap_sample_points = HORIZONTAL_MERGE_GAP_SAMPLE_POINTS,
    overlay_split = {
      enabled = true,
      aspect_ratio_threshold = 4.0,
      min_width_ratio = 0.45,
      overlap_px = 48,
    },
  }
  if count > 0 then
    plan.plan_type = "packed"
    plan.target_size = 320
    plan.max_roi_upscale = 2.0
  end
  return plan
end
