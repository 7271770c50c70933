// The built-in suit templates: 20 grids of 32 x 32 values 0..15 (row-major, one after
// another) as segmentSuitMarker produces them. Written by tools/make-suit-templates
// into suit_templates_data.cpp.
#pragma once

#include <array>
#include <cstdint>

namespace tallyrig::postprocess {

inline constexpr int kSuitTemplateCount = 20;
inline constexpr int kSuitTemplateCells = 32 * 32;

// Index groups: 0 the wild-joker emblem; 1-3 hearts, 4-6 diamonds; dealer-hand black
// marks 7-9 spades, 10-12 clubs; other black marks 13-16 spades, 17-19 clubs.
struct SuitTemplateGroup {
  int first = 0;
  int last = 0;  // inclusive
};
inline constexpr SuitTemplateGroup kWildJokerTemplates{0, 0};
inline constexpr SuitTemplateGroup kHeartTemplates{1, 3};
inline constexpr SuitTemplateGroup kDiamondTemplates{4, 6};
inline constexpr SuitTemplateGroup kDealerSpadeTemplates{7, 9};
inline constexpr SuitTemplateGroup kDealerClubTemplates{10, 12};
inline constexpr SuitTemplateGroup kSpadeTemplates{13, 16};
inline constexpr SuitTemplateGroup kClubTemplates{17, 19};

extern const std::array<int8_t, kSuitTemplateCount * kSuitTemplateCells> kSuitTemplates;

}  // namespace tallyrig::postprocess
