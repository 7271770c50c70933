/*
 * Formats in two passes over the same arguments, one to measure and one to write.
 */
#include "common/format_string.h"

#include <cstdarg>
#include <cstdio>

namespace tallyrig {

std::string formatString(const char* format, ...) {
  if (format == nullptr) return {};
  va_list args;
  va_start(args, format);
  va_list measureArgs;
  // The measuring pass uses up its argument list, so the writing pass needs one of its own.
  va_copy(measureArgs, args);
  const int length = std::vsnprintf(nullptr, 0, format, measureArgs);
  va_end(measureArgs);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<size_t>(length));
    // The extra byte is the terminator, which lands on the string's own closing NUL.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
  }
  va_end(args);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace tallyrig
