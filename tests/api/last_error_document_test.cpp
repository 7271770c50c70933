/*
 * Covers the error text stored in the handle, from escaping a single string, through the complete
 * one-line document, to replacing the stored one. All comparisons are on exact text, since parsing
 * would hide how a character was escaped.
 */
#include <gtest/gtest.h>

#include "api/engine_error.h"
#include "api/engine_handle.h"

namespace {

using tallyrig::api::escapeErrorText;
using tallyrig::api::formatErrorDocument;

TEST(LastErrorDocument, EscapesBackslashQuoteAndControlBytesOnly) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  // The upper limit is tested on both sides: 0x1F is escaped, while space and 0x7F are copied. The
  // NUL case passes its length of 8, as the literal would otherwise end after "nul".
  const Case cases[] = {
      {"plain_word", "plain_word"},
      {"tab\there", "tab\\u0009here"},
      {"quote\"", "quote\\\""},
      {"back\\slash", "back\\\\slash"},
      {"line\nfeed\r", "line\\u000afeed\\u000d"},
      {std::string("nul\0byte", 8), "nul\\u0000byte"},
      {"\x1f\x20\x7f", "\\u001f \x7f"},
      {"模型加载失败", "模型加载失败"},
      {"\xff\xfe", "\xff\xfe"},  // not UTF-8: still copied unchanged
  };
  for (const Case& c : cases) EXPECT_EQ(escapeErrorText(c.text), c.escaped) << c.text;
}

TEST(LastErrorDocument, IsOneLineInFixedOrder) {
  EXPECT_EQ(formatErrorDocument(4, "model_load_failed", "a\tb\"c\\d 中文"),
            R"({"code":4,"message":"model_load_failed","detail":"a\u0009b\"c\\d 中文"})");
  EXPECT_EQ(formatErrorDocument(2, "init_unknown_exception", ""),
            R"({"code":2,"message":"init_unknown_exception","detail":""})");
}

TEST(LastErrorDocument, ReplacesTheWholePreviousDocument) {
  tallyrig::api::EngineHandle handle;
  tallyrig::api::setLastError(handle, 7, "invalid_frame", "a much longer detail than the next one");
  // Shorter than the first document, so any remainder of the old text would show.
  tallyrig::api::setLastError(handle, 1, "not_initialized", "x");
  EXPECT_EQ(handle.lastError, R"({"code":1,"message":"not_initialized","detail":"x"})");
}

}  // namespace
