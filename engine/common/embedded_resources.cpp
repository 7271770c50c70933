/*
 * Looks files up in a table linked into the program by scanning it from the start. The returned
 * views point straight at the table's data, without a copy.
 */
#include "common/embedded_resources.h"

namespace tallyrig {
namespace detail {
extern const EmbeddedEntry kEmbeddedEntries[];
extern const int kEmbeddedEntryCount;
}  // namespace detail

std::string_view embeddedResource(std::string_view path) {
  for (int i = 0; i < detail::kEmbeddedEntryCount; ++i) {
    const auto& entry = detail::kEmbeddedEntries[i];
    // The null check comes first because comparing a string_view with a null pointer is undefined.
    if (entry.path != nullptr && path == entry.path) {
      return {reinterpret_cast<const char*>(entry.begin),
              static_cast<size_t>(entry.end - entry.begin)};
    }
  }
  return {};
}

std::vector<std::string_view> embeddedResourcePaths() {
  std::vector<std::string_view> paths;
  for (int i = 0; i < detail::kEmbeddedEntryCount; ++i) {
    // Paths keep the table's order; nothing is sorted here, so the sorted result depends on the
    // table.
    if (detail::kEmbeddedEntries[i].path != nullptr) paths.emplace_back(detail::kEmbeddedEntries[i].path);
  }
  return paths;
}

}  // namespace tallyrig
