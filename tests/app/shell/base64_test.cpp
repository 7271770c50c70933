/*
 * Checks the encoder against known text vectors, the two alphabet characters that are neither
 * letters nor digits, and the padded output length.
 */
#include "base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string encodeText(const std::string& text) {
  return base64Encode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(Base64, MatchesTheTestVectorsOfRfc4648) {
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [input, expected] : vectors) EXPECT_EQ(encodeText(input), expected) << input;
}

TEST(Base64, UsesPlusAndSlashForTheLastTwoDigits) {
  // FB EF FF splits into the six-bit values 62, 62, 63, 63, and 00 10 83 into 0, 1, 2, 3.
  const std::vector<uint8_t> bytes = {0xFB, 0xEF, 0xFF, 0x00, 0x10, 0x83};
  EXPECT_EQ(base64Encode(bytes.data(), bytes.size()), "++//ABCD");
}

TEST(Base64, OutputLengthIsFourPerStartedGroup) {
  for (size_t size : {1u, 2u, 3u, 4u, 999u, 1000u, 1001u}) {
    const std::vector<uint8_t> bytes(size, 0x5A);
    // 1000 bytes need 334 groups, so 1336 characters.
    EXPECT_EQ(base64Encode(bytes.data(), bytes.size()).size(), 4 * ((size + 2) / 3)) << size;
  }
}

}  // namespace
