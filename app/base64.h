// Standard Base64 (RFC 4648 section 4: A-Z, a-z, 0-9, "+", "/", "=" padding), used to
// hand the picked window's PNG to the page as a data URL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

std::string base64Encode(const uint8_t* bytes, size_t size);
