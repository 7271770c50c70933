/*
 * Writes the error document by hand as JSON text and stores it in the handle. Message and detail
 * both pass through the escaper, so quotes in them cannot end a string early.
 */
#include "api/engine_error.h"

#include <cstdio>

#include "api/engine_handle.h"

namespace tallyrig::api {

std::string escapeErrorText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the
    // control-character test below without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

std::string formatErrorDocument(int code, std::string_view message, std::string_view detail) {
  std::string document = "{\"code\":";
  document += std::to_string(code);
  document += ",\"message\":\"";
  document += escapeErrorText(message);
  document += "\",\"detail\":\"";
  document += escapeErrorText(detail);
  document += "\"}";
  return document;
}

void setLastError(EngineHandle& handle, int code, std::string_view message, std::string_view detail) noexcept {
  try {
    handle.lastError = formatErrorDocument(code, message, detail);
  } catch (...) {
    handle.lastError.clear();
  }
}

}  // namespace tallyrig::api
