// The card and geometry helpers of the card-tracking bundle, each case computed in the
// script and compared as JSON.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "support/tracking_script_harness.h"

namespace tallyrig::tracking {
namespace {

// The probe is Lua source run in the script VM. utils_cases makes its changes first and then
// returns one table with an entry per case. A nil entry would vanish from that table, so the
// empty-string case returns a comparison with nil instead. The slanted list has no consistent
// order: its cards are 0.1 high and step down by 0.02, so neighbours share a row and sort by x
// against the slope, while cards three steps apart (0.06) fall in different rows and sort by y.
// Only its length is compared.
constexpr const char* kProbe = R"lua(
local function r(x, y, w, h) return { x = x, y = y, w = w, h = h } end
local function pt(x, y, w, h, base) return { bounds = r(x, y, w, h), base_card = base } end
local function xs(pts) local out = {} for i, p in ipairs(pts) do out[i] = p.bounds.x end return out end

function utils_cases()
  local state = {}
  utils.log(state, "info", "hello")
  utils.track_event(state, "evt")
  utils.session_log(state, "kind")
  utils.track_event(state, "with", { a = 1 })
  local removed_list = { "5", "7", "5" }
  local removed = utils.remove_first(removed_list, "5")
  local set = utils.set_new()
  utils.set_add(set, "A")
  set.B = 1
  local nested = { a = { b = { 1, 2 } } }
  local copy = utils.deep_copy(nested)
  copy.a.b[1] = 99
  local slanted = {}
  for i = 1, 12 do slanted[i] = pt(0.05 * (13 - i), 0.02 * i, 0.04, 0.1) end
  utils.sort_pts_spatial(slanted)
  local px, py = utils.pt_center_pixel(pt(0.25, 0.5, 0.5, 0.25), { width = 200, height = 100 })
  return {
    positions = utils.POSITIONS,
    play_areas = utils.PLAY_AREAS,
    contains_right_edge = utils.rect_contains_point(r(0, 0, 0.5, 0.5), 0.5, 0.25),
    contains_bottom_edge = utils.rect_contains_point(r(0, 0, 0.5, 0.5), 0.25, 0.5),
    contains_outside = utils.rect_contains_point(r(0, 0, 0.5, 0.5), 0.5000001, 0.25),
    shared_edge_intersects = utils.rect_intersects(r(0, 0, 0.5, 0.5), r(0.5, 0, 0.5, 0.5)),
    apart_intersects = utils.rect_intersects(r(0, 0, 0.5, 0.5), r(0.51, 0, 0.5, 0.5)),
    shared_edge_iou = utils.iou(r(0, 0, 0.5, 0.5), r(0.5, 0, 0.5, 0.5)),
    half_iou = utils.iou(r(0, 0, 2, 1), r(1, 0, 2, 1)),
    empty_union_iou = utils.iou(r(0, 0, 0, 0), r(0, 0, 0, 0)),
    pixel_rect = utils.to_pixel_rect(r(0.5, 0.25, 0.25, 0.5), { width = 200, height = 100 }),
    centre = { px, py },
    hypot = utils.hypot(3, 4),
    extra_1 = utils.count_extra_cards({ "5", "5", "7" }, { "5", "7" }),
    extra_0 = utils.count_extra_cards({ "5" }, { "5", "5", "7" }),
    subset = utils.is_multiset_subset({ "5", "5" }, { "5", "7", "5" }),
    not_subset = utils.is_multiset_subset({ "5", "5" }, { "5", "7" }),
    empty_subset = utils.is_multiset_subset({}, {}),
    freq = utils.to_freq_map({ "A", "A", "2" }),
    intersection = utils.array_intersection({ "5", "7", "5", "9" }, { "5", "9" }),
    hand_order = utils.sort_cards({ "Q", "10", "2", "A", "D" }),
    jokers_in_byte_order = utils.sort_cards({ "小王", "大王", "X", "D" }),
    same_rank = utils.is_same_rank_diff_color("R5", "B5"),
    same_colour = utils.is_same_rank_diff_color("R5", "R5"),
    jokers_same_rank = utils.is_same_rank_diff_color("D", "X"),
    empty_same_rank = utils.is_same_rank_diff_color("", "B5"),
    base_r = utils.colored_card_base("R"),
    base_b10 = utils.colored_card_base("B10"),
    base_d = utils.colored_card_base("D"),
    base_empty = utils.colored_card_base("") == nil,
    base_plain = utils.colored_card_base("K"),
    is_joker = { utils.is_joker("D"), utils.is_joker("X"), utils.is_joker("A") },
    extracted = utils.extract_base_cards({ pt(0, 0, 0, 0, "5"), pt(0, 0, 0, 0, ""), pt(0, 0, 0, 0, nil),
                                           pt(0, 0, 0, 0, "K") }),
    row_split_at_half_height = xs(utils.sort_pts_spatial({ pt(0.1, 0.05, 0.1, 0.1), pt(0.5, 0.0, 0.1, 0.1) })),
    same_row_by_x = xs(utils.sort_pts_spatial({ pt(0.5, 0.0, 0.1, 0.1), pt(0.1, 0.049, 0.1, 0.1) })),
    slanted_sorted_count = #slanted,
    single_line_two_rows = utils.is_single_line_play({ pt(0, 0, 0, 0), pt(0, 0.07, 0, 0), pt(0, 0.14, 0, 0) }),
    single_line_one_row = utils.is_single_line_play({ pt(0, 0, 0, 0), pt(0, 0.079, 0, 0) }),
    single_line_one_card = utils.is_single_line_play({ pt(0, 0.5, 0, 0) }),
    arrays_equal = { utils.arrays_equal(nil, nil), utils.arrays_equal(nil, {}), utils.arrays_equal({ 1, 2 }, { 1, 2 }),
                     utils.arrays_equal({ 1, 2 }, { 2, 1 }) },
    removed = { removed, removed_list },
    set_has = { utils.set_has(set, "A"), utils.set_has(set, "B"), utils.set_has(set, "C") },
    set_members = utils.set_to_array(set),
    copy_independent = nested.a.b[1],
    copy_of_nothing = utils.copy_array(nil),
    flat = utils.flat_map({ { "a" }, {}, { "b", "c" } }, function(x) return x end),
    filtered = utils.filter({ 1, 2, 3, 4 }, function(x) return x % 2 == 0 end),
    contains = { utils.contains({ "a" }, "a"), utils.contains({ "a" }, "b") },
    queues = { state.pending_logs, state.pending_events, state.pending_session_logs },
  }
end
)lua";

// Edge values pin the point where a rule turns. Two cards 0.1 high whose tops differ by 0.05 are
// separate rows, so their x values come out as 0.5, 0.1; at 0.049 they are one row and come out as
// 0.1, 0.5. Rectangles that share an edge intersect, yet their overlap ratio is 0. Boxes 2 wide
// and shifted by 1 overlap in 1 of 3 units, which gives 0.333. Two empty rectangles must give 0,
// although their union is 0 as well.
TEST(TrackingUtils, CardVocabularyGeometryAndQueues) {
  testing::TrackingScriptHarness::Options options;
  // Some cases rest on changes made before the probe returns. remove_first edits its list in
  // place, so 5,7,5 becomes 7,5. The set member B is stored as 1 and does not count, neither in
  // set_has nor in set_to_array. Writing 99 into the deep copy must leave the nested original at
  // 1.
  options.extraSource = kProbe;
  testing::TrackingScriptHarness harness(std::move(options));
  const lua::LuaCallResult call = harness.vm().call("utils_cases", lua::LuaValue::fromEntries({}));
  // Stops here on failure because the loop below reads call.value. All cases share one Lua call,
  // so an error raised in one of them loses the results of the others; call.error is then the only
  // clue.
  ASSERT_TRUE(call.ok) << call.error;

  // The texts must match exactly, including number kind and key order: Lua floats print as 50.0
  // and integers as 2, keys come sorted, and an empty table prints as {} even where it stands for
  // a list. The centre's y is (0.5 + 0.25 / 2) * 100 = 62.5. Cards sort as byte strings, so 10
  // comes before 2.
  const std::pair<const char*, const char*> expected[] = {
      {"positions", R"(["dealer","previous","next","opposite","left1","left2","right1","right2"])"},
      {"play_areas", R"(["dealer","previous","next","opposite","left1","left2","right1","right2"])"},
      {"contains_right_edge", "true"},
      {"contains_bottom_edge", "true"},
      {"contains_outside", "false"},
      {"shared_edge_intersects", "true"},
      {"apart_intersects", "false"},
      {"shared_edge_iou", "0"},
      {"half_iou", "0.3333333333333333"},
      {"empty_union_iou", "0"},
      {"pixel_rect", R"({"h":50.0,"w":50.0,"x":100.0,"y":25.0})"},
      {"centre", "[100.0,62.5]"},
      {"hypot", "5.0"},
      {"extra_1", "1"},
      {"extra_0", "0"},
      {"subset", "true"},
      {"not_subset", "false"},
      {"empty_subset", "true"},
      {"freq", R"({"2":1,"A":2})"},
      {"intersection", R"(["5","5","9"])"},
      {"hand_order", R"(["10","2","A","D","Q"])"},
      {"jokers_in_byte_order", R"(["D","X","大王","小王"])"},
      {"same_rank", "true"},
      {"same_colour", "false"},
      {"jokers_same_rank", "false"},
      {"empty_same_rank", "false"},
      {"base_r", R"("R")"},
      {"base_b10", R"("10")"},
      {"base_d", R"("D")"},
      {"base_empty", "true"},
      {"base_plain", R"("K")"},
      {"is_joker", "[true,true,false]"},
      {"extracted", R"(["5","K"])"},
      {"row_split_at_half_height", "[0.5,0.1]"},
      {"same_row_by_x", "[0.1,0.5]"},
      {"slanted_sorted_count", "12"},
      {"single_line_two_rows", "false"},
      {"single_line_one_row", "true"},
      {"single_line_one_card", "true"},
      {"arrays_equal", "[true,false,true,false]"},
      {"removed", R"([true,["7","5"]])"},
      {"set_has", "[true,false,false]"},
      {"set_members", R"(["A"])"},
      {"copy_independent", "1"},
      {"copy_of_nothing", "{}"},
      {"flat", R"(["a","b","c"])"},
      {"filtered", "[2,4]"},
      {"contains", "[true,false]"},
      {"queues", R"([[{"level":"info","msg":"hello"}],[{"name":"evt","properties":{}},)"
                 R"({"name":"with","properties":{"a":1}}],[{"data":{},"type":"kind"}]])"},
  };
  // Rows are looked up by key, so their order is free, but a probe result without a row here goes
  // unchecked. A new case needs an entry on both sides.
  for (const auto& [key, json] : expected) {
    const lua::LuaValue* value = call.value.find(key);
    // A missing key ends the test, since the next line dereferences the pointer; a wrong value
    // only records a failure, and the remaining rows still run.
    ASSERT_NE(value, nullptr) << key;
    EXPECT_EQ(value->toJson(), json) << key;
  }
}

}  // namespace
}  // namespace tallyrig::tracking
