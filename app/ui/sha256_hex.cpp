/*
 * One-shot digest through OpenSSL's EVP interface, then two hex digits per byte, high half first:
 * 0xaf becomes "af".
 */
#include "ui/sha256_hex.h"

#include <memory>

#include <openssl/evp.h>

std::string sha256Hex(const unsigned char* data, std::size_t size) {
  // Null with size 0 goes on and gives the digest of empty input, so an empty file can be checked
  // too.
  if (data == nullptr && size != 0) return {};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), data, size) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &digestLength) != 1 || digestLength != 32) {
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(64);
  for (unsigned int i = 0; i < digestLength; ++i) {
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 0x0f]);
  }
  return text;
}
