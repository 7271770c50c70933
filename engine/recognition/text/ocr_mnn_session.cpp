/*
 * Runs text models through OpenCV's dnn module on the CPU. load builds a net for each model file;
 * run and runBatch copy the caller's floats into a reusable input tensor, and forward picks a
 * model by width and a net by exact shape. The result is kept in lastOutput, and the pointers
 * handed out refer to its memory, so they hold only until the next run, load or reset. Failures
 * come back as false with a short error text. Nothing here takes a lock, so one session must not
 * be used from two threads at once.
 */
#include "recognition/text/ocr_mnn_session.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "recognition/text/ocr_ctc_dictionary.h"

namespace tallyrig::text {
namespace {

constexpr int kMaxThreads = 8;
// OpenCV 4.6.0 keeps layer output sizes from a net's first forward pass (its Resize
// and Deconvolution layers), so one net serves one input shape; a few are kept per model.
constexpr size_t kNetsPerModel = 4;

struct ShapedNet {
  std::array<int, 4> shape{};  // all 0 until the net's first pass
  cv::dnn::Net net;
  uint64_t lastUse = 0;
};

// One model file: its bytes (or path) to build nets from, and the nets built so far.
struct ModelNet {
  int32_t inputWidth = 0;  // 0: any width
  // Kept after loading, because netForShape parses the model again when it needs a net for another
  // shape.
  std::string bytes;
  std::string path;
  std::vector<ShapedNet> nets;
};

// Bytes win over the path when both are set. Parse errors leave as exceptions, which load and
// forward catch.
cv::dnn::Net readNet(const ModelNet& model) {
  cv::dnn::Net net = model.bytes.empty()
                         ? cv::dnn::readNetFromONNX(model.path)
                         : cv::dnn::readNetFromONNX(model.bytes.data(), model.bytes.size());
  net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
  return net;
}

// The net for this input shape: one that ran it before, else the unused one from
// loading, else a new one (replacing the least recently used when there are enough).
cv::dnn::Net* netForShape(ModelNet& model, const std::array<int, 4>& shape, uint64_t useCount) {
  ShapedNet* chosen = nullptr;
  for (ShapedNet& candidate : model.nets) {
    if (candidate.shape == shape) chosen = &candidate;
  }
  if (chosen == nullptr) {
    for (ShapedNet& candidate : model.nets) {
      // Inputs that reach this point have positive sides, so an all-zero shape cannot be mistaken
      // for one already in use.
      if (candidate.shape == std::array<int, 4>{}) chosen = &candidate;
    }
  }
  if (chosen == nullptr) {
    if (model.nets.size() >= kNetsPerModel) {
      // With lastUse values 7, 3, 9 and 5, the net marked 3 goes.
      auto oldest = std::min_element(model.nets.begin(), model.nets.end(),
                                     [](const ShapedNet& a, const ShapedNet& b) {
                                       return a.lastUse < b.lastUse;
                                     });
      // Erasing and appending can move the other nets, so a pointer returned earlier for this
      // model must not be kept across calls.
      model.nets.erase(oldest);
    }
    ShapedNet fresh;
    fresh.net = readNet(model);
    model.nets.push_back(std::move(fresh));
    chosen = &model.nets.back();
  }
  // The shape is claimed before the pass runs, which lets forward find this net and remove it if
  // the pass fails.
  chosen->shape = shape;
  chosen->lastUse = useCount;
  return &chosen->net;
}

void setError(std::string* error, std::string word) {
  if (error != nullptr) *error = std::move(word);
}

// Copies the caller's planar floats into a freshly made input tensor.
bool fillInput(cv::Mat& input, const float* data, size_t floatCount, std::string* error) {
  if (input.empty()) {
    setError(error, "ocr_input_create_failed");
    return false;
  }
  auto* target = input.ptr<float>();
  if (target == nullptr) {
    setError(error, "ocr_input_writemap_null");
    return false;
  }
  // floatCount must equal the tensor's element count, 3 x count x height x width, or the copy
  // would run past one of the buffers.
  std::memcpy(target, data, sizeof(float) * floatCount);
  return true;
}

// Brings a forward's output into continuous floats of at least three dimensions.
bool readableOutput(cv::Mat& output, std::string* error) {
  if (output.type() != CV_32F || !output.isContinuous()) {
    cv::Mat converted;
    // The converted copy is also continuous, which callers need because they hand out a single
    // pointer for the whole output.
    output.convertTo(converted, CV_32F);
    output = converted;
  }
  if (output.empty()) {
    setError(error, "ocr_output_convert_failed");
    return false;
  }
  if (output.ptr<float>() == nullptr) {
    setError(error, "ocr_output_readmap_null");
    return false;
  }
  // runBatch reads size[1] and size[2], which a flatter output would not have.
  if (output.dims < 3) {
    setError(error, "ocr_output_shape_invalid");
    return false;
  }
  return true;
}

bool hasUsableBytes(const OcrModelRef& model) {
  return model.data != nullptr && model.size != 0;
}

bool hasUsablePath(const OcrModelRef& model) {
  return model.path != nullptr && model.path[0] != '\0';
}

std::vector<int32_t> shapeOf(const cv::Mat& mat) {
  std::vector<int32_t> shape;
  for (int i = 0; i < mat.dims; ++i) shape.push_back(mat.size[i]);
  return shape;
}

// The cv::Mat view of one [height, width] plane inside an NCHW blob.
cv::Mat planeOf(const cv::Mat& blob, int n, int c) {
  const int height = blob.size[2];
  const int width = blob.size[3];
  // The view shares the blob's memory, so fitToBucket fills its target blob by writing to the
  // view.
  auto* base = const_cast<float*>(blob.ptr<float>(n, c));
  return cv::Mat(height, width, CV_32F, base);
}

}  // namespace

struct OcrMnnSession::Impl {
  // Stands in for MNN's executor: OpenCV's worker pool is process-wide, so the
  // session only remembers its thread count and applies it before each pass.
  bool hasExecutor = false;
  int threads = 0;
  std::vector<ModelNet> module;  // one model file, or one per width bucket (ascending)
  // Fills the columns to the right of a line narrower than its bucket. It must be on the same
  // normalised scale as the input floats.
  float padValue = 0.0F;
  // Holds a reference to the output memory that callers read through OcrRunOutput and
  // OcrBatchOutput.
  cv::Mat lastOutput;
  cv::Mat input;
  std::array<int, 4> inputShape{};
  bool hasInput = false;
  cv::Mat bucketInput;
  int inputCreations = 0;
  // Rises by one for each pass and serves as the clock behind lastUse.
  uint64_t useCount = 0;
  bool loaded = false;
  // Set when a batch of two or more fails or returns the wrong count, and cleared only by load or
  // reset.
  bool batchUnsupported = false;

  cv::Mat inputVariable(int count, int height, int width);
  ModelNet& modelFor(int width);
  const cv::Mat& fitToBucket(const cv::Mat& blob, int bucketWidth);
  // Forward pass over the filled input; an empty Mat when the model gave no output.
  cv::Mat forward(const cv::Mat& blob);
};

cv::Mat OcrMnnSession::Impl::inputVariable(int count, int height, int width) {
  const std::array<int, 4> shape{count, 3, height, width};
  // The returned Mat shares this buffer, so a repeated shape costs no allocation, and filling it
  // overwrites the previous input.
  if (hasInput && inputShape == shape) return input;
  try {
    input = cv::Mat(4, shape.data(), CV_32F);
    inputShape = shape;
    hasInput = true;
    ++inputCreations;
  } catch (const std::exception&) {
    // The empty Mat returned after a failure is what fillInput reports as ocr_input_create_failed.
    input.release();
    inputShape = {};
    hasInput = false;
  }
  return input;
}

ModelNet& OcrMnnSession::Impl::modelFor(int width) {
  // load sorts module by width, so the first fit is the narrowest. With buckets 160, 320 and 640,
  // a width of 200 takes 320, while 900 fits none and falls through to 640. The list must not be
  // empty, which run and runBatch check first.
  for (ModelNet& candidate : module) {
    if (candidate.inputWidth == 0 || candidate.inputWidth >= width) return candidate;
  }
  return module.back();
}

const cv::Mat& OcrMnnSession::Impl::fitToBucket(const cv::Mat& blob, int bucketWidth) {
  const int count = blob.size[0];
  const int height = blob.size[2];
  const int width = blob.size[3];
  const std::array<int, 4> shape{count, 3, height, bucketWidth};
  // create keeps the buffer when the shape is unchanged, so old values remain and each plane has
  // to be rewritten in full.
  bucketInput.create(4, shape.data(), CV_32F);
  for (int n = 0; n < count; ++n) {
    for (int c = 0; c < 3; ++c) {
      cv::Mat source = planeOf(blob, n, c);
      cv::Mat target = planeOf(bucketInput, n, c);
      if (width <= bucketWidth) {
        // Padding goes in first and the line over it: a width of 200 in a bucket of 320 leaves
        // columns 200 to 319 at padValue.
        target.setTo(padValue);
        source.copyTo(target.colRange(0, width));
      } else {
        // No wider bucket: squeeze the line, as the model saw long lines in training.
        cv::resize(source, target, target.size(), 0, 0, cv::INTER_AREA);
      }
    }
  }
  return bucketInput;
}

cv::Mat OcrMnnSession::Impl::forward(const cv::Mat& blob) {
  ModelNet& model = modelFor(blob.size[3]);
  if (cv::getNumThreads() != threads) cv::setNumThreads(threads);
  std::array<int, 4> shape{};
  try {
    // A bucket model gets an input of exactly its own width, so differing line widths share one
    // shape and one net.
    const cv::Mat& input = model.inputWidth == 0 ? blob : fitToBucket(blob, model.inputWidth);
    shape = {input.size[0], input.size[1], input.size[2], input.size[3]};
    cv::dnn::Net* net = netForShape(model, shape, ++useCount);
    net->setInput(input);
    return net->forward();
  } catch (const std::exception&) {
    // A net that failed its shape is of no further use; free it.
    model.nets.erase(std::remove_if(model.nets.begin(), model.nets.end(),
                                    [&](const ShapedNet& n) { return n.shape == shape; }),
                     model.nets.end());
    return {};
  }
}

OcrMnnSession::OcrMnnSession() : impl_(std::make_unique<Impl>()) {}

OcrMnnSession::~OcrMnnSession() { reset(); }

std::unique_ptr<OcrMnnSession> OcrMnnSession::create() {
  return std::unique_ptr<OcrMnnSession>(new OcrMnnSession());
}

void OcrMnnSession::destroy(std::unique_ptr<OcrMnnSession>& session) {
  if (session) session->reset();
  session.reset();
}

// A request of 1 or more is taken as it is, even above 8; the cap applies only to the automatic
// choice. A request of 0 gives 8 on 12 hardware threads, and 1 when the hardware count is unknown
// (0).
int OcrMnnSession::chooseThreadCount(int requested, unsigned hardwareThreads) {
  if (requested >= 1) return requested;
  const int hardware = hardwareThreads == 0 ? 1 : static_cast<int>(hardwareThreads);
  return std::min(hardware, kMaxThreads);
}

bool OcrMnnSession::load(const OcrModelRef& model, int threads, std::string* error) {
  return load(std::vector<OcrModelRef>{model}, threads, error);
}

bool OcrMnnSession::load(const std::vector<OcrModelRef>& widthBuckets, int threads,
                         std::string* error) {
  // The former models go first, so a failed load leaves the session unloaded instead of running on
  // the old ones.
  reset();
  Impl& s = *impl_;
  const int threadCount = chooseThreadCount(threads, std::thread::hardware_concurrency());
  if (widthBuckets.empty() ||
      !std::all_of(widthBuckets.begin(), widthBuckets.end(), [](const OcrModelRef& m) {
        return hasUsableBytes(m) || hasUsablePath(m);
      })) {
    setError(error, "ocr_model_source_empty");
    return false;
  }
  // A single model may have width 0 and take any line, but several need distinct positive widths
  // for modelFor to choose between them: 160, 160, 320 is refused.
  if (widthBuckets.size() > 1) {
    std::vector<int32_t> widths;
    for (const OcrModelRef& m : widthBuckets) widths.push_back(m.inputWidth);
    std::sort(widths.begin(), widths.end());
    if (widths.front() <= 0 || std::adjacent_find(widths.begin(), widths.end()) != widths.end()) {
      setError(error, "ocr_model_buckets_invalid");
      return false;
    }
  }
  s.hasExecutor = true;
  s.threads = threadCount;

  // Collected locally and moved into module only once each file has loaded, so a failure partway
  // leaves no partial set behind.
  std::vector<ModelNet> nets;
  for (const OcrModelRef& model : widthBuckets) {
    ModelNet loaded;
    loaded.inputWidth = model.inputWidth;
    const bool fromBytes = hasUsableBytes(model);
    ShapedNet first;
    try {
      if (fromBytes) {
        loaded.bytes.assign(static_cast<const char*>(model.data), model.size);
      } else {
        loaded.path = model.path;
      }
      first.net = readNet(loaded);
    } catch (const std::exception&) {
      // An exception becomes an empty net, so both kinds of failure share the error path below.
      first.net = cv::dnn::Net();
    }
    if (first.net.empty()) {
      s.hasExecutor = false;
      s.threads = 0;
      setError(error, fromBytes ? "Module::load(buffer) returned nullptr (size=" +
                                      std::to_string(model.size) + ")"
                                : std::string("Module::load returned nullptr: ") + model.path);
      return false;
    }
    // Its shape is still all zeros, so the model's first pass takes this net instead of parsing
    // the model again.
    loaded.nets.push_back(std::move(first));
    nets.push_back(std::move(loaded));
  }
  std::sort(nets.begin(), nets.end(),
            [](const ModelNet& a, const ModelNet& b) { return a.inputWidth < b.inputWidth; });
  s.module = std::move(nets);
  // One padding value serves all buckets, taken from the first entry in the caller's order, not
  // from the narrowest.
  s.padValue = widthBuckets.front().padValue;
  s.loaded = true;
  s.batchUnsupported = false;
  return true;
}

// Frees nets and buffers and clears the counters as well as the batch flag; output pointers from
// earlier runs end here.
void OcrMnnSession::reset() {
  Impl& s = *impl_;
  s.lastOutput.release();
  s.input.release();
  s.inputShape = {};
  s.hasInput = false;
  s.bucketInput.release();
  s.module.clear();
  s.hasExecutor = false;
  s.threads = 0;
  s.inputCreations = 0;
  s.useCount = 0;
  s.loaded = false;
  s.batchUnsupported = false;
}

// Runs one picture and passes the output shape on as it is. Unlike runBatch it does not look for a
// class axis, so it suits outputs that are not class scores.
bool OcrMnnSession::run(const float* data, int width, int height, OcrRunOutput* out,
                        std::string* error) {
  if (out != nullptr) *out = OcrRunOutput{};
  Impl& s = *impl_;
  if (!s.loaded || s.module.empty() || !s.hasExecutor) {
    setError(error, "ocr_session_not_loaded");
    return false;
  }
  if (height <= 0 || width <= 0 || data == nullptr) {
    setError(error, "ocr_input_invalid");
    return false;
  }
  cv::Mat input = s.inputVariable(1, height, width);
  if (!fillInput(input, data, 3 * static_cast<size_t>(height) * width, error)) return false;

  cv::Mat output = s.forward(input);
  if (output.empty()) {
    setError(error, "ocr_forward_failed");
    return false;
  }
  if (!readableOutput(output, error)) return false;
  // Assigned only after the checks, so the pointer below refers to a continuous float matrix that
  // stays alive after this call.
  s.lastOutput = output;
  if (out != nullptr) {
    out->data = s.lastOutput.ptr<float>();
    out->shape = shapeOf(s.lastOutput);
    out->valid = true;
  }
  return true;
}

// Runs count pictures of equal size in one pass. The output must have one entry per picture and an
// axis as long as the CTC class count, from which the score layout is worked out.
bool OcrMnnSession::runBatch(const float* data, int count, int width, int height,
                             OcrBatchOutput* out, std::string* error) {
  if (out != nullptr) *out = OcrBatchOutput{};
  Impl& s = *impl_;
  if (!s.loaded || s.module.empty() || !s.hasExecutor) {
    setError(error, "ocr_session_not_loaded");
    return false;
  }
  if (width <= 0 || count <= 0 || data == nullptr || height <= 0) {
    setError(error, "ocr_input_invalid");
    return false;
  }
  // After one failed batch, further batches are refused without a pass, while a count of 1 still
  // runs; a caller can fall back to single lines.
  if (count >= 2 && s.batchUnsupported) {
    setError(error, "ocr_batch_unsupported");
    return false;
  }
  cv::Mat input = s.inputVariable(count, height, width);
  if (!fillInput(input, data, 3 * static_cast<size_t>(count) * height * width, error)) return false;

  cv::Mat output = s.forward(input);
  if (output.empty()) {
    // Only a failure with two or more pictures counts against batching; a single one is reported
    // as an ordinary failed pass.
    if (count > 1) {
      s.batchUnsupported = true;
      setError(error, "ocr_batch_unsupported");
    } else {
      setError(error, "ocr_forward_failed");
    }
    return false;
  }
  if (!readableOutput(output, error)) return false;
  // Results could not be matched to pictures otherwise: 4 pictures in and a first dimension of 1
  // out marks batching as unsupported.
  if (output.size[0] != count) {
    if (count < 2) {
      setError(error, "ocr_output_shape_invalid");
    } else {
      s.batchUnsupported = true;
      setError(error, "ocr_batch_unsupported");
    }
    return false;
  }
  const int classes = ctcClassCount();
  bool classMajor = false;
  int steps = 0;
  // The axis that equals the class count decides the layout. With 100 classes, [4, 40, 100] means
  // 40 steps and [4, 100, 40] means 40 steps with classMajor set. If both axes match, the
  // step-first layout wins.
  if (output.size[2] == classes) {
    steps = output.size[1];
  } else if (output.size[1] == classes) {
    steps = output.size[2];
    classMajor = true;
  } else {
    setError(error, "ocr_output_shape_invalid");
    return false;
  }
  if (steps <= 0) {
    setError(error, "ocr_output_shape_invalid");
    return false;
  }
  s.lastOutput = output;
  if (out != nullptr) {
    out->data = s.lastOutput.ptr<float>();
    out->shape = shapeOf(s.lastOutput);
    out->batch = s.lastOutput.size[0];
    out->steps = steps;
    out->classes = classes;
    out->classMajor = classMajor;
    out->valid = true;
  }
  return true;
}

bool OcrMnnSession::isLoaded() const { return impl_->loaded; }
bool OcrMnnSession::batchUnsupported() const { return impl_->batchUnsupported; }
int OcrMnnSession::threadCount() const { return impl_->threads; }
// Counts tensor allocations, not passes, so it stands still while the input shape repeats.
int OcrMnnSession::inputCreations() const { return impl_->inputCreations; }

}  // namespace tallyrig::text
