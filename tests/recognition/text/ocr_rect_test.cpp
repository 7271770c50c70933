// OcrService::parseOcrRect, built once the script value type is there.
#include <gtest/gtest.h>

#include "lua/lua_value.h"
#include "recognition/text/ocr_service.h"

namespace {
using tallyrig::lua::LuaValue;
using tallyrig::text::OcrService;

// Takes the members by value and moves them in, so a test can put any kind of value in any place.
LuaValue rect(LuaValue x, LuaValue y, LuaValue w, LuaValue h) {
  return LuaValue::fromEntries({{"x", std::move(x)}, {"y", std::move(y)},
                                {"w", std::move(w)}, {"h", std::move(h)}});
}

// Integers and floating-point numbers are both accepted and end up as floats. Everything else
// gives a result with valid false, not an error, so callers must check that flag before using the
// numbers.
TEST(ParseOcrRect, NeedsFourNumericMembers) {
  const auto roi = OcrService::parseOcrRect(
      rect(LuaValue::fromNumber(0.25), LuaValue::fromInteger(0), LuaValue::fromNumber(0.5),
           LuaValue::fromInteger(1)));
  EXPECT_TRUE(roi.valid);
  EXPECT_FLOAT_EQ(roi.x, 0.25F);
  EXPECT_FLOAT_EQ(roi.y, 0.0F);
  EXPECT_FLOAT_EQ(roi.w, 0.5F);
  EXPECT_FLOAT_EQ(roi.h, 1.0F);

  // Three good members are not enough: the missing one is not filled in with a default.
  LuaValue missingH = LuaValue::fromEntries(
      {{"x", LuaValue::fromNumber(0.1)}, {"y", LuaValue::fromNumber(0.1)},
       {"w", LuaValue::fromNumber(0.1)}});
  EXPECT_FALSE(OcrService::parseOcrRect(missingH).valid);
  EXPECT_FALSE(OcrService::parseOcrRect(LuaValue::fromString("0,0,1,1")).valid);
  EXPECT_FALSE(OcrService::parseOcrRect(LuaValue{}).valid);
  // Text that looks like a number is refused too. Lua arithmetic would convert "0.1", but this
  // parser does not.
  EXPECT_FALSE(OcrService::parseOcrRect(
                   rect(LuaValue::fromString("0.1"), LuaValue::fromNumber(0.1),
                        LuaValue::fromNumber(0.1), LuaValue::fromNumber(0.1)))
                   .valid);
}

}  // namespace
