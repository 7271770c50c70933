// The card-tracking script's input object, rebuilt for every frame from the per-game
// context and the frame's record.
#pragma once

#include <vector>

#include "config/norm_rect.h"
#include "lua/lua_value.h"
#include "recognition/postprocess/card_detection.h"
#include "tracking/script_frame_input.h"
#include "tracking/script_input_context.h"

namespace tallyrig::tracking {

// The input object with its keys in their fixed order ("recognized_pts", "areas", ...,
// "monotonic_now_ms"). The frame's checkpoint and detections are moved out of `frame`.
lua::LuaValue buildScriptInput(const ScriptInputContext& context, ScriptFrameInput frame);

// One element of "recognized_pts". In a wild-joker game every joker and every card
// marked wild is sent as the big joker, with its own label kept as "original_label".
lua::LuaValue detectionToLuaValue(const postprocess::CardDetection& detection, bool wildJokerGame);

// {"x", "y", "w", "h"} as numbers, in that order.
lua::LuaValue rectToLuaValue(const config::NormRect& rect);
lua::LuaValue rectListToLuaValue(const std::vector<config::NormRect>& rects);

}  // namespace tallyrig::tracking
