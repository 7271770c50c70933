// printf-style formatting into a string, for trace and warning lines.
#pragma once

#include <string>

namespace tallyrig {

// The text is measured first and written into a string of exactly that size;
// trailing carriage returns and line feeds are removed. A format error gives "".
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tallyrig
