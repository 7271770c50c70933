// Reading normalised rectangles from configuration documents: an object with "x",
// "y", "width" (or "w") and "height" (or "h"), every one a finite JSON number.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/norm_rect.h"

namespace tallyrig::config {

// The longest list of rectangles a document's array gives (block and text-check areas).
constexpr size_t kMaxRectListSize = 32;

// `key` when it is a number, else `altKey` (when given) when that is a number; target
// unchanged and false otherwise.
bool readNumberMember(const nlohmann::json& object, std::string_view key, std::string_view altKey,
                      double& target);

// All four members read and finite, or target untouched and false. No range rule.
// (A document with a number such as 1e400 never gets here: it fails to parse.)
bool readNormRect(const nlohmann::json& value, NormRect& target);

bool readOptionalNormRect(const nlohmann::json& value, OptionalNormRect& target);

// The array's elements that read as rectangles, in order, until the list holds
// kMaxRectListSize; anything that is not an array leaves the list as it is.
void readRectList(const nlohmann::json& array, std::vector<NormRect>& list);

}  // namespace tallyrig::config
