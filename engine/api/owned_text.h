// Texts handed across the C-style boundary: NUL-terminated blocks of exactly the
// text length plus one byte, from an allocator that reports failure by null, released
// only by releaseOwnedText (tallyrig_free_string).
#pragma once

#include <string_view>

namespace tallyrig::api {

// Null when the block cannot be allocated; never throws.
char* copyToOwnedText(std::string_view text) noexcept;

void releaseOwnedText(char* text) noexcept;

}  // namespace tallyrig::api
