// The colour rules of the built-in preprocessing script, value for value, as the
// script itself hands them out (before any native clamping).
#pragma once

#include <vector>

namespace prepro_test {

// Holds expected colour rules as plain rows, grouped into keyword-direct, ring and universal
// lists. A row gives a box of channel ranges, a limit on the channel spread and, in most rows,
// signed ranges for the differences between channels, which narrow the box further. Rows are
// filled by position, so reordering or inserting a field would silently shift the numbers in every
// list. Ids repeat within and across lists, so a row is identified by its list and position, not
// by its id.
struct ExpectedRule {
  const char* id;
  int rMin, rMax, gMin, gMax, bMin, bMax;
  // In rows with differences this is never below the largest absolute difference bound, as with 84
  // against 80 in the first list. Values above 255, such as 275, cannot exclude any 8-bit colour.
  int maxChannelDelta;
  bool hasDifferences;  // rules without them carry none of the six difference keys
  // The zeros are placeholders for rows without differences, not bounds. In kDirect7 green exceeds
  // red by at least 174 - 116 = 58, so a required difference of 0 would match nothing in its box.
  int rMinusGMin = 0, rMinusGMax = 0;
  int rMinusBMin = 0, rMinusBMax = 0;
  int gMinusBMin = 0, gMinusBMax = 0;
};

// Keyword-direct entries, in list order.
inline const std::vector<ExpectedRule> kDirect1 = {
    {"game_custom_color", 216, 249, 173, 200, 153, 181, 84, true, 35, 61, 55, 80, 11, 28},
};
// Same id and numbers as the first universal candidate; kDirect5 repeats the numbers under another
// id.
inline const std::vector<ExpectedRule> kDirect2 = {
    {"universal_weile_warm_yellow", 219, 249, 202, 247, 118, 199, 113, true, -6, 26, 42, 109, 40, 92},
};
// An entry without colours keeps its place, so the numbering of the later lists still follows the
// list order. Code that walks the lists must accept an empty one.
inline const std::vector<ExpectedRule> kDirect3 = {
};
// The differences reject colours that the box admits: for the first row red 224 and green 188 are
// both in range, but their difference of 36 exceeds 24.
inline const std::vector<ExpectedRule> kDirect4 = {
    {"xikou_pale_lavender", 204, 224, 188, 208, 228, 247, 52, true, 8, 24, -32, -15, -48, -31},
    {"xikou_soft_rose", 225, 248, 179, 204, 178, 202, 59, true, 36, 54, 38, 55, -7, 10},
    {"xikou_pale_green", 185, 209, 224, 251, 186, 210, 54, true, -50, -31, -9, 7, 30, 49},
    {"xikou_warm_yellow", 228, 251, 222, 246, 177, 204, 63, true, -3, 14, 39, 59, 34, 53},
};
// Rows may overlap: the colour (180, 205, 195) satisfies both the third and the fourth.
inline const std::vector<ExpectedRule> kDirect5 = {
    {"weile_warm_yellow", 219, 249, 202, 247, 118, 199, 113, true, -6, 26, 42, 109, 40, 92},
    {"weile_pale_cyan", 165, 198, 185, 218, 201, 237, 51, true, -28, -12, -47, -28, -27, -8},
    {"weile_custom_color", 172, 207, 198, 233, 187, 222, 38, true, -34, -18, -23, -7, 3, 19},
    {"weile_soft_teal_gray", 117, 209, 134, 232, 128, 227, 39, true, -35, -9, -29, -3, -3, 16},
};
// The row ends at the flag, so the six differences take their default zeros.
inline const std::vector<ExpectedRule> kDirect6 = {
    {"zhejiang_chayuan_shuangkou_pale_cyan", 158, 184, 226, 246, 232, 252, 95, false},
};
inline const std::vector<ExpectedRule> kDirect7 = {
    {"tongcheng_chibi_dagun_teal", 95, 116, 174, 194, 160, 181, 95, false},
};
inline const std::vector<ExpectedRule> kDirect8 = {
    {"game_game_teal", 152, 179, 222, 253, 186, 216, 86, true, -82, -62, -45, -26, 28, 45},
    {"game_game_cyan", 136, 158, 211, 237, 232, 255, 113, true, -87, -67, -109, -88, -30, -12},
};
inline const std::vector<ExpectedRule> kDirect9 = {
    {"tongcheng_chibi_dagun_warm_yellow", 234, 255, 221, 255, 146, 221, 100, true, -6, 21, 34, 96, 32, 83},
};
inline const std::vector<ExpectedRule> kDirect10 = {
    {"game_custom_color", 189, 254, 183, 251, 165, 228, 41, true, -5, 15, 16, 37, 10, 31},
};
// Shares its id with the row of kDirect10, but none of its numbers.
inline const std::vector<ExpectedRule> kDirect11 = {
    {"game_custom_color", 82, 195, 98, 221, 87, 196, 38, true, -34, -8, -13, 7, 3, 33},
};
// The first four rows carry the numbers of universal candidates under other ids; the fifth has no
// counterpart there.
inline const std::vector<ExpectedRule> kDirect12 = {
    {"game_warm_yellow", 200, 248, 198, 243, 144, 186, 100, true, -6, 13, 25, 96, 23, 91},
    {"game_cyan", 156, 189, 190, 217, 202, 246, 86, true, -51, -9, -82, -21, -39, -4},
    {"game_teal", 43, 69, 190, 237, 188, 237, 180, true, -176, -139, -176, -137, -8, 10},
    {"game_custom_color", 194, 255, 179, 241, 0, 60, 260, true, -9, 31, 154, 255, 155, 239},
    {"zhongzhi_bright_yellow_green", 224, 253, 225, 252, 66, 98, 171, true, -9, 9, 147, 166, 146, 167},
};
inline const std::vector<ExpectedRule> kDirect13 = {
    {"guandan_cream", 232, 255, 224, 250, 202, 227, 46, true, -5, 21, 18, 42, 13, 31},
};
// Ring entries, in list order.
inline const std::vector<ExpectedRule> kRing1 = {
    {"fengyou_gold_ring", 238, 255, 213, 255, 130, 229, 131, true, -7, 41, 25, 123, 20, 94},
    {"fengyou_gold_ring", 208, 255, 96, 226, 0, 127, 237, true, 27, 129, 126, 233, 91, 139},
};
inline const std::vector<ExpectedRule> kRing2 = {
    {"zhejiang_custom_color", 184, 255, 58, 176, 4, 96, 236, true, 49, 150, 129, 223, 20, 102},
};
inline const std::vector<ExpectedRule> kRing3 = {
    {"game_custom_color", 145, 232, 93, 207, 26, 146, 133, true, 17, 62, 78, 129, 39, 87},
};
// The two rows share an id but no colour: red minus green is at most 42 in the first and at least
// 51 in the second.
inline const std::vector<ExpectedRule> kRing4 = {
    {"jinxian_juyou_gold_ring", 233, 255, 199, 255, 92, 213, 153, true, -6, 42, 39, 149, 37, 115},
    {"jinxian_juyou_gold_ring", 154, 255, 53, 204, 0, 105, 226, true, 51, 134, 122, 222, 52, 132},
};
// Here the two rows do overlap: (255, 195, 40) satisfies both.
inline const std::vector<ExpectedRule> kRing5 = {
    {"a_custom_color", 233, 255, 177, 250, 0, 75, 265, true, 3, 70, 174, 255, 117, 216},
    {"a_custom_color", 197, 255, 137, 203, 0, 77, 275, true, 50, 105, 131, 255, 69, 205},
};
// Universal candidates, in order.
inline const std::vector<ExpectedRule> kUniversal = {
    {"universal_weile_warm_yellow", 219, 249, 202, 247, 118, 199, 113, true, -6, 26, 42, 109, 40, 92},
    {"universal_pale_cyan", 111, 176, 166, 243, 169, 248, 84, true, -75, -43, -80, -49, -14, 5},
    {"universal_teal", 95, 116, 174, 194, 160, 181, 95, false},
    {"universal_warm_yellow", 200, 248, 198, 243, 144, 186, 100, true, -6, 13, 25, 96, 23, 91},
    {"universal_muted_warm_yellow", 206, 239, 186, 229, 150, 216, 68, true, 2, 28, 15, 64, 5, 44},
    {"universal_warm_beige", 189, 254, 183, 251, 165, 228, 41, true, -5, 15, 16, 37, 10, 31},
    {"universal_cyan", 156, 189, 190, 217, 202, 246, 86, true, -51, -9, -82, -21, -39, -4},
    {"universal_low_red_teal", 43, 69, 190, 237, 188, 237, 180, true, -176, -139, -176, -137, -8, 10},
    {"universal_broad_teal", 0, 113, 176, 255, 162, 254, 261, true, -255, -71, -254, -57, -8, 22},
    {"universal_high_saturation_yellow_green", 194, 255, 179, 241, 0, 60, 260, true, -9, 31, 154, 255, 155, 239},
    {"universal_pale_green", 183, 220, 217, 255, 183, 222, 47, true, -43, -26, -10, 8, 25, 42},
    {"universal_soft_rose", 207, 241, 147, 179, 149, 180, 82, true, 48, 74, 47, 72, -15, 12},
};

}  // namespace prepro_test
