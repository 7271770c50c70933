// OcrService::parseOcrRect over the script value type.

#include "lua/lua_value.h"
#include "recognition/text/ocr_service.h"

namespace tallyrig::text {

using lua::LuaValue;

namespace {

// Writes the output only on success; a missing key or a value of another kind, such as a string,
// gives false.
bool readNumber(const LuaValue& rect, const char* key, float* out) {
  const LuaValue* member = rect.find(key);
  if (member == nullptr) return false;
  if (member->kind == LuaValue::Kind::Integer) {
    *out = static_cast<float>(member->intValue);
    return true;
  }
  if (member->kind == LuaValue::Kind::Number) {
    *out = static_cast<float>(member->numberValue);
    return true;
  }
  return false;
}

}  // namespace

OcrRoi OcrService::parseOcrRect(const LuaValue& rect) {
  OcrRoi roi;
  if (!rect.isObject()) return roi;
  if (!readNumber(rect, "x", &roi.x) || !readNumber(rect, "y", &roi.y) ||
      !readNumber(rect, "w", &roi.w) || !readNumber(rect, "h", &roi.h)) {
    // Returns a fresh value because earlier keys may already have been stored in roi.
    // recognizeKeywords takes a rectangle that is not valid as the whole frame.
    return OcrRoi{};
  }
  roi.valid = true;
  return roi;
}

}  // namespace tallyrig::text

