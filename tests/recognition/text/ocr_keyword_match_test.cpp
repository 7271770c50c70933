/*
 * Checks how recognised text is compared with keywords. Both are decoded from UTF-8 into code
 * points with whitespace dropped, and a keyword matches when its code points appear as an unbroken
 * run in the text. Decoding never fails: bytes it cannot read become U+FFFD, so damaged text still
 * gives a result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/text/ocr_keyword_match.h"

namespace {
using tallyrig::text::containsAnyKeyword;
using tallyrig::text::utf8ToCodePoints;

// Each unreadable byte gives its own U+FFFD: in "a\xE4\xB8" the lead byte lacks its third byte and
// gives one, then 0xB8 stands alone and gives another. Continuation bytes are only masked, so C3
// 41 becomes (3 << 6) | 1 = 0xC1.
TEST(Utf8ToCodePoints, DecodesLenientlyAndDropsWhitespace) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<uint32_t> codePoints;
  };
  const std::vector<Case> cases = {
      {"ascii", "aB1", {'a', 'B', '1'}},
      {"three-byte", "出牌", {0x51FA, 0x724C}},
      {"two-byte", "\xC2\xA2", {0xA2}},
      {"four-byte", "\xF0\x9F\x83\x8F", {0x1F0CF}},
      {"ideographic space", "a\xE3\x80\x80" "b", {'a', 'b'}},
      {"ascii whitespace", " \t\r\na\x0B\x0C\x1C\x1F", {'a'}},
      {"unicode spaces", "\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9"
                         "\xE2\x80\xAF\xE2\x81\x9F" "x",
       {'x'}},
      {"next line stays", "\xC2\x85", {0x85}},
      {"zero-width space stays", "\xE2\x80\x8B", {0x200B}},
      {"lone continuation byte", "\x80", {0xFFFD}},
      {"truncated three-byte sequence", "a\xE4\xB8", {'a', 0xFFFD, 0xFFFD}},
      {"byte 0xF8 and above", "\xF8\xFF", {0xFFFD, 0xFFFD}},
      {"continuation bits unchecked", "\xC3\x41", {0xC1}},
      {"over-long form accepted", "\xC0\xAF", {0x2F}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8ToCodePoints(c.text), c.codePoints) << c.name;
}

// Case and width are not folded. A keyword that is empty once whitespace is dropped matches
// nothing, instead of matching every text, and the search goes on with the next keyword.
TEST(ContainsAnyKeyword, MatchesExactCodePointRuns) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> keywords;
    bool found;
  };
  const std::vector<Case> cases = {
      {"plain hit", "叫地主 不出", {"不出"}, true},
      {"second keyword", "出牌", {"要不起", "出牌"}, true},
      {"no hit", "不出", {"出牌"}, false},
      {"keyword longer than text", "出", {"出牌"}, false},
      {"upper case differs", "pass", {"PASS"}, false},
      {"full-width differs", "AB", {"\xEF\xBC\xA1\xEF\xBC\xA2"}, false},
      {"space in keyword ignored", "出牌", {"出 牌"}, true},
      {"space in text ignored", "出 牌", {"出牌"}, true},
      {"text split across lines", "剩余 牌数17", {"剩余牌数"}, true},
      {"empty keyword", "出牌", {""}, false},
      {"all-whitespace keyword", "出牌", {" \xE3\x80\x80"}, false},
      {"empty keyword then hit", "出牌", {"", "牌"}, true},
      {"empty list", "出牌", {}, false},
      {"empty text", "", {"出牌"}, false},
      {"whitespace-only text", "   ", {" "}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(containsAnyKeyword(c.text, c.keywords), c.found) << c.name;
}

}  // namespace
