/*
 * Looks up the detection model and each recognition model among the embedded resources and
 * describes them to the text reader by name, bytes and size.
 */
#include "recognition/text/ocr_embedded_models.h"

#include <string>

#include "common/embedded_resources.h"

namespace tallyrig::text {
namespace {

constexpr const char* kDetModel = "src/model/ppocrv4_det.onnx";
// The widths tools/ocr/prepare_ocr_models.py writes.
constexpr int kRecBucketWidths[] = {160, 320, 640};

}  // namespace

OcrModelSource makeEmbeddedOcrModelSource() {
  OcrModelSource source;
  source.detModelName = kDetModel;
  source.numThreads = 0;
  const std::string_view det = embeddedResource(kDetModel);
  // The source borrows the embedded bytes; nothing is copied here.
  source.detBytes = det.empty() ? nullptr : det.data();
  source.detSize = det.size();
  for (int width : kRecBucketWidths) {
    OcrRecModelFile file;
    file.name = "src/model/ppocrv4_rec_w" + std::to_string(width) + ".onnx";
    file.inputWidth = width;
    const std::string_view bytes = embeddedResource(file.name);
    file.bytes = bytes.empty() ? nullptr : bytes.data();
    file.size = bytes.size();
    source.recWidthBuckets.push_back(std::move(file));
  }
  // A label for the whole set, not a resource to look up; the buckets carry the real names.
  source.recModelName = "src/model/ppocrv4_rec_w*.onnx";
  return source;
}

}  // namespace tallyrig::text
