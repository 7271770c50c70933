// One card-detector model session: loads the model, turns an RGBA frame into the model's
// letterboxed float input, runs it and hands back its first output, and reuses the last
// output for frames that barely changed. In place of the MNN runtime the name comes from, a
// model made of convolutions and element-wise steps (the shipped detector) runs on our own
// oneDNN network (neural/conv_net.h), any other on OpenCV's dnn module (ONNX, CPU); the
// runtimes' types stay in the .cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/frame_input.h"
#include "recognition/detector/letterbox.h"
#include "recognition/detector/model_spec.h"

namespace tallyrig::detector {

// Neither CPU runtime has a kernel cache file or an OpenCL switch, so only the reuse
// settings remain.
struct MnnSessionOptions {
  float inputReuseEps = 0.0f;  // <= 0: reuse off
  int32_t inputReuseMaxMs = 500;
};

struct MnnOutput {
  const float* data = nullptr;  // owned by the session; valid until the next run, reset or destruction
  std::vector<int32_t> shape;
  bool valid = false;  // NCHW with at least three dimensions, [1, 32, ...]
};

class MnnSession {
 public:
  MnnSession();
  ~MnnSession();
  MnnSession(MnnSession&&) noexcept;
  MnnSession& operator=(MnnSession&&) noexcept;
  MnnSession(const MnnSession&) = delete;
  MnnSession& operator=(const MnnSession&) = delete;

  // (Re)load from an ONNX file, or from borrowed bytes that must outlive the session.
  // numThreads <= 0 means min(hardware threads, 8). `error` may be null.
  bool load(const std::string& modelPath, const ModelSpec& spec, int32_t numThreads, std::string* error,
            const MnnSessionOptions& options = {});
  bool loadFromBytes(const void* bytes, size_t size, const ModelSpec& spec, int32_t numThreads,
                     std::string* error, const MnnSessionOptions& options = {});
  void reset();

  // Per frame: prepareInput, then run with the pointer it returned when that is not null.
  const float* prepareInput(const FrameInput& frame, const Letterbox& letterbox);
  MnnOutput run(const float* input);

  double lastInputDiff() const;   // mean absolute difference to the last real run's frame, 0..1
  bool lastOutputReused() const;  // the last run handed back the cached output
  // eps <= 0 turns reuse off, maxMs <= 0 means 500; forgets the last below-eps comparison.
  void setInputReuse(float eps, int32_t maxMs);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tallyrig::detector
