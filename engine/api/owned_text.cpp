/*
 * Copies a text into a malloc block and frees it again, keeping both halves of the allocator pair
 * together.
 */
#include "api/owned_text.h"

#include <cstdlib>
#include <cstring>

namespace tallyrig::api {

char* copyToOwnedText(std::string_view text) noexcept {
  // The extra byte gives an empty text a block of its own, distinct from the null of a failure.
  auto* block = static_cast<char*>(std::malloc(text.size() + 1));
  if (block == nullptr) return nullptr;
  std::memcpy(block, text.data(), text.size());
  block[text.size()] = '\0';
  return block;
}

void releaseOwnedText(char* text) noexcept { std::free(text); }

}  // namespace tallyrig::api
