// Files linked into the program at build time (scripts, models, pages), found by
// their path relative to the source root, e.g. "scripts/preprocess.lua".
#pragma once

#include <string_view>
#include <vector>

namespace tallyrig {

namespace detail {
struct EmbeddedEntry {
  const char* path;
  const unsigned char* begin;
  const unsigned char* end;
};
}  // namespace detail

// The bytes of an embedded file, or an empty view when no such file was embedded.
std::string_view embeddedResource(std::string_view path);

// Every embedded path, in sorted order.
std::vector<std::string_view> embeddedResourcePaths();

}  // namespace tallyrig
