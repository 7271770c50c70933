/*
 * Converts camelCase names to snake_case in one pass, reserving room for four underscores before
 * the output might have to grow.
 */
#include "tracking/area_names.h"

namespace tallyrig::tracking {

std::string camelToSnake(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 4);
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c >= 'A' && c <= 'Z') {
      if (i != 0) out.push_back('_');
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace tallyrig::tracking
