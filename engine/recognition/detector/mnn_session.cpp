/*
 * Runs one detector model on either a ConvNet or an OpenCV network and keeps its last output for
 * near-identical frames. A load empties the state, tries the ConvNet first and falls back to
 * OpenCV, then allocates hostTensor. For each frame, prepareInput compares the pixels with the
 * frame last written to the tensor, and either fills hostTensor anew or sets reusePending; run
 * then hands back cachedOutput or calls forward. prepareCount and outputCount tie the two calls
 * together, because reuse needs an output from the directly preceding prepareInput.
 */
#include "recognition/detector/mnn_session.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "common/log.h"
#include "neural/conv_net.h"
#include "neural/onnx_model.h"
#include "recognition/detector/letterbox_tensor.h"
#include "recognition/detector/model_identifier.h"

namespace tallyrig::detector {
namespace {

constexpr int32_t kDefaultReuseMaxMs = 500;
constexpr int32_t kOutputRows = 32;
constexpr const char* kInitFailed = "MNN RuntimeManager/Module init failed (OpenCL/CPU)";

// Bytes a frame view spans: a host may pass a view into a larger picture, so the last row
// is only 4 x width bytes long.
size_t frameByteCount(const FrameInput& frame) {
  // With height 3, rowStride 100 and width 20 this gives 2 x 100 + 80 = 280 bytes; counting 3 x
  // 100 would read past the end of such a view.
  return static_cast<size_t>(frame.height - 1) * static_cast<size_t>(frame.rowStride) +
         4 * static_cast<size_t>(frame.width);
}

// The three rows never overlap; saying so, and summing runs short enough for 32 bits
// (255 x 65,536 at most), lets the compiler run the loop on vectors.
uint64_t rowAbsDiffCopying(const uint8_t* __restrict current, const uint8_t* __restrict before,
                           uint8_t* __restrict into, size_t count) {
  constexpr size_t kRun = size_t{1} << 16;
  uint64_t total = 0;
  for (size_t start = 0; start < count; start += kRun) {
    const size_t end = std::min(count, start + kRun);
    uint32_t runTotal = 0;
    for (size_t i = start; i < end; ++i) {
      // Widened to int so the difference can go negative: 10 - 250 is -240 and adds 240, where
      // byte arithmetic would wrap.
      const int difference = static_cast<int>(current[i]) - static_cast<int>(before[i]);
      runTotal += static_cast<uint32_t>(difference < 0 ? -difference : difference);
      into[i] = current[i];
    }
    total += runTotal;
  }
  return total;
}

// Mean of |current - reference| over every byte of the frame's rows (the four channels'
// means averaged), on the 0..255 scale, while the current rows are copied into `copy`: one
// pass over frames of up to 15 MB a frame, where a difference and a copy apart read them twice.
double meanAbsDiffCopying(const FrameInput& frame, const uint8_t* reference, uint8_t* copy) {
  const size_t rowBytes = 4 * static_cast<size_t>(frame.width);
  uint64_t total = 0;
  for (int32_t y = 0; y < frame.height; ++y) {
    // The copy keeps the frame's own stride, so it can serve as the next reference at the same
    // offsets. Padding bytes between rows are neither compared nor written.
    const size_t offset = static_cast<size_t>(y) * static_cast<size_t>(frame.rowStride);
    total += rowAbsDiffCopying(frame.pixels + offset, reference + offset, copy + offset, rowBytes);
  }
  // Divides by the bytes compared, padding excluded. prepareInput lets only positive sizes
  // through, so the divisor is not zero.
  return static_cast<double>(total) / (static_cast<double>(rowBytes) * static_cast<double>(frame.height));
}

// A positive request is taken as it is, without the cap of 8. Otherwise 16 hardware threads give
// 8, and an unknown count, which the standard library reports as 0, gives 1.
int32_t effectiveThreadCount(int32_t requested) {
  if (requested > 0) return requested;
  const unsigned hardware = std::max(std::thread::hardware_concurrency(), 1u);
  return static_cast<int32_t>(std::min(hardware, 8u));
}

ModelSpec initialSpec() { return {320, 320, builtinLabelSetId(), builtinClassOrderDigest()}; }

bool readFileBytes(const std::string& path, std::vector<char>* bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

}  // namespace

struct MnnSession::State {
  // The model runs on oneDNN when it is made of what that runtime builds, else on OpenCV.
  neural::ConvNet convNet;
  // Stays null while convNet serves the model.
  std::unique_ptr<cv::dnn::Net> net;  // the loaded model ("module") on OpenCV
  std::vector<float> hostTensor;      // [1, 3, H, W], NCHW; the converter writes into it
  cv::Mat lastOutputVariable;         // keeps the data of the last forward's output alive
  std::vector<uint8_t> referenceFrame;
  std::vector<uint8_t> nextReference;  // the frame being compared, kept if the model runs on it
  // Shape of referenceFrame. Two frames are compared only when width, height and stride all match,
  // since otherwise equal offsets would mean different pixels.
  int32_t referenceWidth = 0;
  int32_t referenceHeight = 0;
  int32_t referenceRowStride = 0;
  double lastInputDiff = 0.0;
  // Set by prepareInput when the frame may take the cached output, and used up by the next run.
  bool reusePending = false;
  bool lastOutputReused = false;
  // Counts the frames prepareInput accepted. outputCount takes this value whenever an output is
  // handed back, so the two are equal after a successful run.
  uint64_t prepareCount = 0;
  uint64_t outputCount = 0;
  MnnOutput cachedOutput;
  // Whether the previous comparison was already below eps; reuse needs two such comparisons in a
  // row.
  bool previousBelowEps = false;
  // Time of the last frame written to the tensor with a positive timestamp. Reused frames do not
  // move it, which limits how old a cached output can get.
  int64_t lastRunTimestampMs = -1;
  int64_t inputReuseMaxMs = kDefaultReuseMaxMs;
  float inputReuseEps = 0.0f;
  ModelSpec spec = initialSpec();
  int32_t tensorWidth = 320;
  int32_t tensorHeight = 320;
  int32_t numThreads = 0;
  const void* modelBytes = nullptr;
  size_t modelSize = 0;
  std::string modelPath;
  MnnSessionOptions options;
  // Limits the failure warning to one per load, so a model that fails on each frame does not flood
  // the log.
  bool forwardFailureLogged = false;
  bool loaded = false;

  bool load(const ModelSpec& newSpec, int32_t threads, const MnnSessionOptions& newOptions, std::string* error);
  bool initBackendAndModule(std::string* error);
  bool buildConvNet();
  MnnOutput forward(const float* input);
  MnnOutput forwardConvNet(const float* input);
  void clear();
};

// cachedOutput goes together with the networks and the Mat that its data pointer may refer to.
// previousBelowEps needs no reset here: with referenceFrame empty the next frame is not
// comparable, and that branch sets it to false.
void MnnSession::State::clear() {
  cachedOutput = MnnOutput{};
  referenceFrame.clear();
  nextReference.clear();
  referenceWidth = referenceHeight = referenceRowStride = 0;
  reusePending = false;
  prepareCount = outputCount = 0;
  lastOutputVariable.release();
  // Assigning a new vector gives the memory back, where clear() would keep the capacity. An empty
  // hostTensor also makes prepareInput return null.
  hostTensor = std::vector<float>();
  net.reset();
  convNet = neural::ConvNet();
  modelBytes = nullptr;
  modelSize = 0;
  modelPath.clear();
  loaded = false;
}

bool MnnSession::State::load(const ModelSpec& newSpec, int32_t threads, const MnnSessionOptions& newOptions,
                             std::string* error) {
  spec = newSpec;
  tensorWidth = newSpec.inputWidth;
  tensorHeight = newSpec.inputHeight;
  numThreads = threads;
  options = newOptions;
  // A negative eps becomes 0, which turns reuse off, and a maximum age of 0 or less becomes 500
  // ms.
  inputReuseEps = std::max(newOptions.inputReuseEps, 0.0f);
  inputReuseMaxMs = newOptions.inputReuseMaxMs <= 0 ? kDefaultReuseMaxMs : newOptions.inputReuseMaxMs;
  return initBackendAndModule(error);
}

// The faster runtime first; a model it does not build (or cannot read) goes to OpenCV,
// which also says what is wrong with a broken file.
bool MnnSession::State::buildConvNet() {
  std::vector<char> fileBytes;
  const void* bytes = modelBytes;
  size_t size = modelSize;
  // Borrowed bytes win over the path. A file is read into fileBytes, which lives until the build
  // has ended. An unreadable file returns false without a log line here, and the OpenCV attempt
  // then reports the error.
  if (bytes == nullptr) {
    if (!readFileBytes(modelPath, &fileBytes)) return false;
    bytes = fileBytes.data();
    size = fileBytes.size();
  }
  neural::OnnxGraph graph;
  std::string reason;
  // The build is tried only on a graph that was read, so reason comes from whichever step failed.
  // Height goes before width, as in the tensor's shape.
  if (!neural::readOnnxModel(bytes, size, &graph, &reason) ||
      !convNet.build(graph, tensorHeight, tensorWidth, numThreads, &reason)) {
    TR_LOG_INFO("MnnSession::initBackendAndModule", "runs on OpenCV: {}", reason);
    return false;
  }
  return true;
}

// Drops both runtimes first, so at most one of convNet and net is in use afterwards. loaded
// becomes true only at the two successful ends, after hostTensor has been allocated.
bool MnnSession::State::initBackendAndModule(std::string* error) {
  lastOutputVariable.release();
  hostTensor = std::vector<float>();
  net.reset();
  convNet = neural::ConvNet();
  if (tensorWidth > 0 && tensorHeight > 0 && buildConvNet()) {
    try {
      // Three planes of floats: 320 x 320 needs 307,200 values. If the allocation fails, the
      // network just built is dropped too, so no runtime is left without an input buffer.
      hostTensor.assign(3 * static_cast<size_t>(tensorWidth) * static_cast<size_t>(tensorHeight), 0.0f);
    } catch (const std::bad_alloc&) {
      convNet = neural::ConvNet();
      if (error != nullptr) *error = "Tensor::create returned nullptr";
      return false;
    }
    forwardFailureLogged = false;
    loaded = true;
    return true;
  }
  try {
    cv::dnn::Net loadedNet = modelBytes != nullptr
                                 ? cv::dnn::readNetFromONNX(static_cast<const char*>(modelBytes), modelSize)
                                 : cv::dnn::readNetFromONNX(modelPath);
    // Thrown so that an empty network ends in the same handler, with the same error text, as a
    // model OpenCV cannot parse.
    if (loadedNet.empty()) throw std::runtime_error("empty network");
    loadedNet.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    loadedNet.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    // Stored only once fully configured; an exception in the lines above leaves net null.
    net = std::make_unique<cv::dnn::Net>(std::move(loadedNet));
  } catch (const std::exception& e) {
    TR_LOG_WARNING("MnnSession::initBackendAndModule", "模型加载失败: {}", e.what());
    if (error != nullptr) *error = kInitFailed;
    return false;
  }
  // Checked after the model was read, so a broken model with a bad input size reports the model
  // error rather than the tensor error.
  if (tensorWidth <= 0 || tensorHeight <= 0) {
    net.reset();
    if (error != nullptr) *error = "Tensor::create returned nullptr";
    return false;
  }
  try {
    hostTensor.assign(3 * static_cast<size_t>(tensorWidth) * static_cast<size_t>(tensorHeight), 0.0f);
  } catch (const std::bad_alloc&) {
    net.reset();
    if (error != nullptr) *error = "Tensor::create returned nullptr";
    return false;
  }
  forwardFailureLogged = false;
  loaded = true;
  return true;
}

MnnOutput MnnSession::State::forwardConvNet(const float* input) {
  neural::ConvNetOutput output;
  std::string reason;
  // A failed run leaves outputCount behind. With prepareCount 8 and outputCount 7, the next
  // prepareInput raises prepareCount to 9, 7 + 1 no longer matches, and that frame is not served
  // from the older cache.
  if (!convNet.run(input, &output, &reason)) {
    if (!forwardFailureLogged) {
      TR_LOG_WARNING("MnnSession::forward", "模型推理失败: {}", reason);
      forwardFailureLogged = true;
    }
    return {};
  }
  MnnOutput result;
  result.data = output.data;
  result.shape.assign(output.dims.begin(), output.dims.end());
  // A shape of [1, 32, 2100] is valid and [1, 2100, 32] is not. An invalid output is still
  // returned and cached, but prepareInput refuses to reuse it.
  result.valid = result.shape.size() >= 3 && result.shape[0] == 1 && result.shape[1] == kOutputRows;
  outputCount = prepareCount;
  cachedOutput = result;
  return result;
}

MnnOutput MnnSession::State::forward(const float* input) {
  if (!loaded || input == nullptr) return {};
  // The ConvNet takes precedence whenever it is built; net is looked at only after that.
  if (convNet.built()) return forwardConvNet(input);
  if (net == nullptr) return {};
  cv::Mat output;
  try {
    // cv::setNumThreads is process-wide, so each session sets its own count before running.
    if (cv::getNumThreads() != numThreads) cv::setNumThreads(numThreads);
    const int dims[] = {1, 3, tensorHeight, tensorWidth};
    // setInput copies the tensor into the network's own input blob.
    net->setInput(cv::Mat(4, dims, CV_32F, const_cast<float*>(input)));
    output = net->forward();
  } catch (const std::exception& e) {
    if (!forwardFailureLogged) {
      TR_LOG_WARNING("MnnSession::forward", "模型推理失败: {}", e.what());
      forwardFailureLogged = true;
    }
    return {};
  }
  // Callers read the output as one unbroken run of floats, so another element type or a matrix
  // with gaps gives an empty result.
  if (output.empty() || output.type() != CV_32F || !output.isContinuous()) return {};

  MnnOutput result;
  result.data = output.ptr<float>();
  result.shape.assign(output.size.p, output.size.p + output.dims);
  result.valid = result.shape.size() >= 3 && result.shape[0] == 1 && result.shape[1] == kOutputRows;
  // result.data points into this matrix's buffer. Holding a reference here keeps the pointer
  // usable after the local output goes out of scope.
  lastOutputVariable = output;
  outputCount = prepareCount;
  cachedOutput = result;
  return result;
}

MnnSession::MnnSession() : state_(std::make_unique<State>()) {}
MnnSession::~MnnSession() { reset(); }
MnnSession::MnnSession(MnnSession&&) noexcept = default;
MnnSession& MnnSession::operator=(MnnSession&&) noexcept = default;

bool MnnSession::load(const std::string& modelPath, const ModelSpec& spec, int32_t numThreads, std::string* error,
                      const MnnSessionOptions& options) {
  // A moved-from session has no state, so loading gives it a new one.
  if (!state_) state_ = std::make_unique<State>();
  // Must come before the assignments below, because clear() empties the path and the byte pointer.
  reset();
  state_->modelPath = modelPath;
  state_->modelBytes = nullptr;
  state_->modelSize = 0;
  return state_->load(spec, effectiveThreadCount(numThreads), options, error);
}

bool MnnSession::loadFromBytes(const void* bytes, size_t size, const ModelSpec& spec, int32_t numThreads,
                               std::string* error, const MnnSessionOptions& options) {
  if (!state_) state_ = std::make_unique<State>();
  reset();
  // Checked after the reset, so a call with no bytes still unloads the previous model.
  if (bytes == nullptr || size == 0) {
    if (error != nullptr) *error = "loadFromBytes: bytes null or size zero";
    return false;
  }
  state_->modelBytes = bytes;
  state_->modelSize = size;
  state_->modelPath.clear();
  return state_->load(spec, effectiveThreadCount(numThreads), options, error);
}

void MnnSession::reset() {
  if (state_) state_->clear();
}

const float* MnnSession::prepareInput(const FrameInput& frame, const Letterbox& letterbox) {
  if (!state_ || !state_->loaded || state_->hostTensor.empty()) return nullptr;
  // The stride check is done in 64 bits because 4 x width can overflow 32 bits for a huge width. A
  // rejected frame leaves prepareCount alone.
  if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0 ||
      static_cast<int64_t>(frame.rowStride) < 4 * static_cast<int64_t>(frame.width)) {
    return nullptr;
  }
  State& s = *state_;
  s.prepareCount += 1;
  s.reusePending = false;

  const size_t byteCount = frameByteCount(frame);
  const bool comparable = s.referenceFrame.size() == byteCount && s.referenceWidth == frame.width &&
                          s.referenceHeight == frame.height && s.referenceRowStride == frame.rowStride;
  if (comparable) {
    s.nextReference.resize(byteCount);
    // Scaled to 0..1, the unit of inputReuseEps: a mean byte difference of 2.55 becomes 0.01. The
    // same pass fills nextReference.
    s.lastInputDiff = meanAbsDiffCopying(frame, s.referenceFrame.data(), s.nextReference.data()) / 255.0;
    const bool belowEps = s.inputReuseEps > 0.0f && s.lastInputDiff < s.inputReuseEps;
    // Read before it is overwritten, so the first quiet frame after a change still runs the model
    // and the second may reuse.
    const bool wasBelow = s.previousBelowEps;
    s.previousBelowEps = belowEps;
    // Both timestamps must be positive, so frames without one are not reused. With the 500 ms
    // default and a last run at 1000, a frame at 1499 is fresh and one at 1500 is not.
    const bool fresh = frame.timestampMs > 0 && s.lastRunTimestampMs > 0 &&
                       frame.timestampMs - s.lastRunTimestampMs < s.inputReuseMaxMs;
    if (s.inputReuseEps > 0.0f && s.outputCount + 1 == s.prepareCount && belowEps && fresh && wasBelow &&
        s.cachedOutput.valid) {
      s.reusePending = true;
      // Returns before the reference is replaced, so slow drift adds up against the last frame
      // written to the tensor until it reaches eps. hostTensor still holds that older frame; the
      // pointer only tells the caller to go on to run.
      return s.hostTensor.data();
    }
  } else {
    s.lastInputDiff = 0.0;
    s.previousBelowEps = false;
  }

  writeLetterboxedTensor(frame, letterbox, s.tensorWidth, s.tensorHeight, s.hostTensor.data(), s.numThreads);
  if (comparable) {
    // nextReference already holds this frame from the comparison, so a swap saves a second copy
    // and keeps the old buffer for the next one.
    std::swap(s.referenceFrame, s.nextReference);
  } else {
    s.referenceFrame.assign(frame.pixels, frame.pixels + byteCount);
  }
  s.referenceWidth = frame.width;
  s.referenceHeight = frame.height;
  s.referenceRowStride = frame.rowStride;
  if (frame.timestampMs > 0) s.lastRunTimestampMs = frame.timestampMs;
  return s.hostTensor.data();
}

// With a reuse pending, a non-null pointer gets the cached output and its contents are not read.
// Otherwise the tensor goes to forward, which returns an empty output for null.
MnnOutput MnnSession::run(const float* input) {
  if (!state_) return {};
  State& s = *state_;
  if (input != nullptr && s.reusePending) {
    s.reusePending = false;
    s.lastOutputReused = true;
    // Lets reuse carry on over several frames: with both counts at 5, the next prepareInput makes
    // 6 and 5 + 1 matches again.
    s.outputCount = s.prepareCount;
    return s.cachedOutput;
  }
  s.lastOutputReused = false;
  return s.forward(input);
}

double MnnSession::lastInputDiff() const { return state_ ? state_->lastInputDiff : 0.0; }

bool MnnSession::lastOutputReused() const { return state_ && state_->lastOutputReused; }

void MnnSession::setInputReuse(float eps, int32_t maxMs) {
  if (!state_) return;
  state_->inputReuseEps = eps <= 0.0f ? 0.0f : eps;
  state_->inputReuseMaxMs = maxMs <= 0 ? kDefaultReuseMaxMs : maxMs;
  // The last comparison was judged by the old eps, so two quiet frames in a row are needed again
  // before reuse.
  state_->previousBelowEps = false;
}

}  // namespace tallyrig::detector
