// The last-error document of the C-style interface (its codes are tallyrig_result).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tallyrig::api {

struct EngineHandle;

// Copies every byte except: backslash -> \\, quote -> \", a byte below 0x20 -> \u00xx
// (lower-case hex). UTF-8 and bytes from 0x7F up pass unchanged.
std::string escapeErrorText(std::string_view text);

// {"code":<code>,"message":"<message>","detail":"<detail>"} on one line.
std::string formatErrorDocument(int code, std::string_view message, std::string_view detail);

// Replaces the handle's last-error document as a whole. Never throws: should the
// text itself not fit in memory, the handle is left with no document.
void setLastError(EngineHandle& handle, int code, std::string_view message, std::string_view detail) noexcept;

}  // namespace tallyrig::api
