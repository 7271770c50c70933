// The text reader: answers whether any of a list of keywords appears as text in a
// rectangle of the current frame. Owns the detection and recognition sessions and
// their input preparers; shared by the engine handle, the card-tracking host's hooks
// and the frame pipeline, all on the engine's calling thread (no locks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/frame_input.h"
#include "recognition/text/ocr_image_view.h"

namespace tallyrig::lua {
struct LuaValue;
}  // namespace tallyrig::lua

namespace tallyrig::text {

// One stored file of the recognition model at a fixed input width. OpenCV 4.6 cannot
// run that model at a free width, so it is stored as one file per width bucket.
struct OcrRecModelFile {
  std::string name;  // used as a file path only when there are no bytes
  int32_t inputWidth = 0;
  const void* bytes = nullptr;
  size_t size = 0;
};

// Where the two text models come from. Bytes win over names; a name is used as a file
// path only when its model has no bytes.
struct OcrModelSource {
  std::string detModelName;
  std::string recModelName;
  int32_t numThreads = 0;  // 0: each session takes min(hardware threads, 8)
  const void* detBytes = nullptr;
  size_t detSize = 0;
  const void* recBytes = nullptr;
  size_t recSize = 0;
  // When not empty, the recognition model is these fixed-width files and
  // recModelName / recBytes are not used.
  std::vector<OcrRecModelFile> recWidthBuckets;
};

// A rectangle in fractions of the frame; not valid means the whole frame.
struct OcrRoi {
  float x = 0.0F;
  float y = 0.0F;
  float w = 0.0F;
  float h = 0.0F;
  bool valid = false;
};

struct OcrResult {
  bool ok = false;
  std::string text;  // in reading order
  std::vector<OcrTextBox> boxes;
  int32_t lineCount = 0;
  float medianHeight = 0.0F;
};

class OcrService {
 public:
  explicit OcrService(OcrModelSource source);
  ~OcrService();
  OcrService(const OcrService&) = delete;
  OcrService& operator=(const OcrService&) = delete;

  // Loads both models; on failure detail gets the session's text and code
  // "ocr_model_load_failed", and the reader stays unavailable.
  bool init(std::string* detail, std::string* code);
  bool isAvailable() const;

  // The frame stays borrowed until the next call; a non-null frame clears lastOcrMs.
  void setFrame(const FrameInput* frame);
  float lastOcrMs() const;
  OcrResult lastResult() const;
  // The reason of the latest failed recognizeKeywords ("ocr_no_frame",
  // "ocr_unavailable", "ocr_roi_invalid", "ocr_inference_failed"), else empty.
  const std::string& lastError() const;
  // True once the recognition model refused a batch; lines then go one at a time.
  bool recognitionBatchUnsupported() const;

  bool recognizeKeywords(const std::vector<std::string>& keywords, const OcrRoi& roi);

  // A script rect {x, y, w, h} (integers or numbers); anything else is not valid.
  static OcrRoi parseOcrRect(const lua::LuaValue& rect);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tallyrig::text
