// The text models stored in the program, as the engine hands them to its text reader.
#pragma once

#include "recognition/text/ocr_service.h"

namespace tallyrig::text {

// Detection "src/model/ppocrv4_det.onnx" and recognition
// "src/model/ppocrv4_rec_w<width>.onnx" for each width bucket, from the embedded
// bytes; numThreads 0. Cannot fail: a model missing from the program gets no bytes,
// and loading it then fails with its name in the reader's detail text.
OcrModelSource makeEmbeddedOcrModelSource();

}  // namespace tallyrig::text
