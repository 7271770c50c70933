// OcrService::parseOcrRect over the script value type.

#include "recognition/ocr_service.h"
#include "scripting/lua_value.h"

namespace tallyrig::ocr {
namespace {

// Takes both number kinds, integer and floating, as float. A missing key or another kind returns
// false and leaves *out as it was.
bool readNumber(const business::LuaValue& rect, const char* key, float* out) {
  const business::LuaValue* member = rect.find(key);
  if (member == nullptr) return false;
  if (member->kind == business::LuaValue::Kind::Integer) {
    *out = static_cast<float>(member->intValue);
    return true;
  }
  if (member->kind == business::LuaValue::Kind::Number) {
    *out = static_cast<float>(member->numberValue);
    return true;
  }
  return false;
}

}  // namespace

// Needs all four numbers. Reading stops at the first failure, and a fresh OcrRoi is returned, so x
// and y already read do not leak out when w is missing.
OcrRoi OcrService::parseOcrRect(const business::LuaValue& rect) {
  OcrRoi roi;
  if (!rect.isObject()) return roi;
  if (!readNumber(rect, "x", &roi.x) || !readNumber(rect, "y", &roi.y) ||
      !readNumber(rect, "w", &roi.w) || !readNumber(rect, "h", &roi.h)) {
    return OcrRoi{};
  }
  roi.valid = true;
  return roi;
}

}  // namespace tallyrig::ocr

