// 64-bit FNV-1a, the hash of every string-keyed map in the engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tallyrig {

constexpr uint64_t fnv1a64(std::string_view text) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : text) {
    // The cast keeps bytes from 0x80 up in the range 128 to 255; a signed char would be
    // sign-extended and flip the upper bits as well.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// Together with std::equal_to<>, the transparent tag enables lookup by string_view without
// building a std::string, where the standard library supports it.
struct Fnv1aHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return static_cast<size_t>(fnv1a64(text)); }
  size_t operator()(const std::string& text) const { return static_cast<size_t>(fnv1a64(text)); }
};

template <typename Value>
using StringMap = std::unordered_map<std::string, Value, Fnv1aHash, std::equal_to<>>;

}  // namespace tallyrig
