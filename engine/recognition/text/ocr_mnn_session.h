// One text model (detection or recognition) loaded for inference: load from bytes or
// a file, run one image or a batch, hand back the output scores and their shape.
// MNN is not used here: the model is an ONNX file run by OpenCV 4.6 dnn on the CPU.
// OpenCV 4.6 runs the recognition model only at a fixed input width, so that model
// may come as several files, one per width bucket; the session picks the bucket. An
// OpenCV 4.6 net also keeps the layer sizes of its first input shape, so the session
// keeps a few nets per model file, one per input shape seen lately.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tallyrig::text {

// What load is given for one model file. Bytes win over the path.
struct OcrModelRef {
  const char* path = nullptr;
  const void* data = nullptr;
  size_t size = 0;
  // 0: the model takes any input width. Otherwise the one width it accepts: a
  // narrower input is padded on the right with padValue, a wider one is squeezed
  // horizontally when no wider bucket exists.
  int32_t inputWidth = 0;
  float padValue = 0.0F;
};

struct OcrRunOutput {
  const float* data = nullptr;  // NCHW scores, owned by the session
  std::vector<int32_t> shape;
  bool valid = false;
};

struct OcrBatchOutput {
  const float* data = nullptr;
  std::vector<int32_t> shape;
  int32_t batch = 0;
  int32_t steps = 0;    // time steps per image
  int32_t classes = 0;  // the recognition class count (dictionary size + 2)
  bool classMajor = false;  // [N, classes, T] rather than [N, T, classes]
  bool valid = false;
};

class OcrMnnSession {
 public:
  static std::unique_ptr<OcrMnnSession> create();
  // Resets the session and frees it.
  static void destroy(std::unique_ptr<OcrMnnSession>& session);

  ~OcrMnnSession();
  OcrMnnSession(const OcrMnnSession&) = delete;
  OcrMnnSession& operator=(const OcrMnnSession&) = delete;

  // threads < 1: the hardware thread count (1 when unknown), at most 8.
  bool load(const OcrModelRef& model, int threads, std::string* error);
  // A model stored as one fixed-width file per bucket (every inputWidth > 0, distinct).
  bool load(const std::vector<OcrModelRef>& widthBuckets, int threads, std::string* error);
  void reset();

  // One image [1, 3, height, width].
  bool run(const float* data, int width, int height, OcrRunOutput* out, std::string* error);
  // `count` recognition line images [count, 3, height, width].
  bool runBatch(const float* data, int count, int width, int height, OcrBatchOutput* out,
                std::string* error);

  bool isLoaded() const;
  bool batchUnsupported() const;
  int threadCount() const;
  // How many input variables were created since load (reuse check).
  int inputCreations() const;

  // The thread count a load with `requested` threads uses on a machine reporting
  // `hardwareThreads`.
  static int chooseThreadCount(int requested, unsigned hardwareThreads);

 private:
  OcrMnnSession();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tallyrig::text
