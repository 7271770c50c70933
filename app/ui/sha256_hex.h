// SHA-256 of a byte range as 64 lower-case hex digits (OpenSSL libcrypto underneath).
#pragma once

#include <cstddef>
#include <string>

// Empty text when the hash cannot be computed, or for null data with a non-zero size.
std::string sha256Hex(const unsigned char* data, std::size_t size);
