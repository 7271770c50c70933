/*
 * Answers a keyword query by finding text boxes in a region of the borrowed frame, reading each
 * box and searching the ordered text. The detection model's score map becomes boxes, the boxes
 * become crops that share the frame's pixels, and the recognition scores are decoded into each
 * box's text. init must succeed and a frame must be set before a query can run. Each query resets
 * the stored error, timings and result, which the getters then report.
 */
#include "recognition/text/ocr_service.h"

#include <algorithm>
#include <cmath>

#include "common/clock.h"
#include "recognition/text/ocr_ctc_decode.h"
#include "recognition/text/ocr_det_input.h"
#include "recognition/text/ocr_keyword_match.h"
#include "recognition/text/ocr_mnn_session.h"
#include "recognition/text/ocr_rec_input.h"
#include "recognition/text/ocr_text_boxes.h"
#include "recognition/text/ocr_text_lines.h"

namespace tallyrig::text {
namespace {

// trunc(value), kept inside [low, high] so the cast cannot overflow.
int truncClamped(double value, int low, int high) {
  // Clamping does not remove NaN, so the caller has to rule it out first, as recognizeKeywords
  // does with isfinite.
  return static_cast<int>(std::clamp(std::trunc(value), static_cast<double>(low),
                                     static_cast<double>(high)));
}

struct Span {
  int start = 0;
  int size = 0;
};

// A box's pixel span along one axis of the region; always at least one pixel.
Span cropSpan(float position, float length, int regionSize) {
  // Floor and ceil widen the span to include partly covered pixels: position 10.4 with length 5.2
  // gives 10..16, size 6. A box starting past the end, say 120 in a region of 100, yields the last
  // pixel, start 99 and size 1.
  int start = static_cast<int>(std::clamp(std::floor(static_cast<double>(position)), -1.0,
                                          static_cast<double>(regionSize)));
  start = start < regionSize ? std::max(start, 0) : regionSize - 1;
  int end = static_cast<int>(std::clamp(std::ceil(static_cast<double>(position) + length), -1.0,
                                        static_cast<double>(regionSize) + 1.0));
  end = end > regionSize ? regionSize : std::max(start + 1, end);
  return {start, end - start};
}

// The result shares the parent's pixels and row stride, so it lasts no longer than they do. Bounds
// are not checked here: the caller passes a rectangle inside the view. Each pixel takes 4 bytes.
OcrImageView subView(const OcrImageView& view, int left, int top, int width, int height) {
  OcrImageView sub;
  sub.pixels = view.pixels + static_cast<size_t>(top) * view.rowStride + static_cast<size_t>(left) * 4;
  sub.width = width;
  sub.height = height;
  sub.rowStride = view.rowStride;
  return sub;
}

}  // namespace

struct OcrService::Impl {
  // Kept for the service's lifetime because the load calls take raw pointers into its strings.
  OcrModelSource source;
  std::unique_ptr<OcrMnnSession> detSession;
  std::unique_ptr<OcrMnnSession> recSession;
  std::unique_ptr<OcrDetInput> detInput;
  std::unique_ptr<OcrRecInput> recInput;
  bool available = false;
  // Borrowed from the caller of setFrame, who must keep it alive while queries can run.
  const FrameInput* frame = nullptr;
  std::string lastError;
  float detMs = 0.0F;
  float recMs = 0.0F;
  OcrResult lastResult;
  float lastOcrMs = 0.0F;

  // Returns false so that a caller can record the reason and leave in one statement.
  bool fail(const char* word) {
    lastError = word;
    return false;
  }
  bool loadRecognition(std::string* error);
  void recognizeBoxes(const OcrImageView& region, std::vector<OcrTextBox>& boxes);
  bool recognizeBatch(const std::vector<OcrImageView>& crops, std::vector<OcrTextBox>& boxes,
                      bool* fallBack);
  void recognizeOneByOne(const std::vector<OcrImageView>& crops, std::vector<OcrTextBox>& boxes);
};

// The sessions start without models; init loads them, and until then queries end with
// "ocr_unavailable".
OcrService::OcrService(OcrModelSource source) : impl_(std::make_unique<Impl>()) {
  impl_->source = std::move(source);
  impl_->detSession = OcrMnnSession::create();
  impl_->recSession = OcrMnnSession::create();
  impl_->detInput = OcrDetInput::create();
  impl_->recInput = OcrRecInput::create();
}

OcrService::~OcrService() {
  OcrRecInput::destroy(impl_->recInput);
  OcrDetInput::destroy(impl_->detInput);
  OcrMnnSession::destroy(impl_->recSession);
  OcrMnnSession::destroy(impl_->detSession);
}

// Fixed-width files take precedence over the single model. The path pointers refer to strings
// inside source, which stay in place during the load.
bool OcrService::Impl::loadRecognition(std::string* error) {
  if (source.recWidthBuckets.empty()) {
    OcrModelRef model;
    if (source.recBytes != nullptr && source.recSize != 0) {
      model.data = source.recBytes;
      model.size = source.recSize;
    } else {
      model.path = source.recModelName.c_str();
    }
    // The session pads with the same value OcrRecInput uses, so both kinds of padding look alike
    // to the model.
    model.padValue = kRecPaddingValue;
    return recSession->load(model, source.numThreads, error);
  }
  std::vector<OcrModelRef> buckets;
  for (const OcrRecModelFile& file : source.recWidthBuckets) {
    OcrModelRef model;
    if (file.bytes != nullptr && file.size != 0) {
      model.data = file.bytes;
      model.size = file.size;
    } else {
      model.path = file.name.c_str();
    }
    model.inputWidth = file.inputWidth;
    model.padValue = kRecPaddingValue;
    buckets.push_back(model);
  }
  return recSession->load(buckets, source.numThreads, error);
}

bool OcrService::init(std::string* detail, std::string* code) {
  Impl& s = *impl_;
  // Cleared first, so a repeated init that fails leaves the reader unavailable even if an earlier
  // one succeeded.
  s.available = false;
  OcrModelRef detModel;
  if (s.source.detBytes != nullptr && s.source.detSize != 0) {
    detModel.data = s.source.detBytes;
    detModel.size = s.source.detSize;
  } else {
    detModel.path = s.source.detModelName.c_str();
  }
  std::string error;
  if (!s.detSession->load(detModel, s.source.numThreads, &error)) {
    if (detail != nullptr) *detail = error;
    if (code != nullptr) *code = "ocr_model_load_failed";
    return false;
  }
  if (!s.loadRecognition(&error)) {
    // Drops the detection model again, so a failed recognition load does not leave half of the
    // pair in memory.
    s.detSession->reset();
    if (detail != nullptr) *detail = error;
    if (code != nullptr) *code = "ocr_model_load_failed";
    return false;
  }
  s.available = true;
  return true;
}

bool OcrService::isAvailable() const { return impl_->available; }

void OcrService::setFrame(const FrameInput* frame) {
  impl_->frame = frame;
  // Passing null keeps the last timing, so it can still be read after the frame is withdrawn.
  if (frame != nullptr) impl_->lastOcrMs = 0.0F;
}

float OcrService::lastOcrMs() const { return impl_->lastOcrMs; }
// Returns a copy, which a later query does not change.
OcrResult OcrService::lastResult() const { return impl_->lastResult; }
const std::string& OcrService::lastError() const { return impl_->lastError; }
bool OcrService::recognitionBatchUnsupported() const {
  return impl_->recSession->batchUnsupported();
}

bool OcrService::recognizeKeywords(const std::vector<std::string>& keywords, const OcrRoi& roi) {
  Impl& s = *impl_;
  // Reset before any early return, so a failed query does not show the boxes or text of the
  // previous one.
  s.lastError.clear();
  s.detMs = 0.0F;
  s.recMs = 0.0F;
  s.lastResult = OcrResult{};

  if (s.frame == nullptr) return s.fail("ocr_no_frame");
  if (!s.available) return s.fail("ocr_unavailable");
  // With nothing to look for, no model runs and lastError stays empty.
  if (keywords.empty()) return false;
  const FrameInput& frame = *s.frame;
  const OcrImageView frameView{frame.pixels, frame.width, frame.height, frame.rowStride};
  if (!isReadable(frameView)) return s.fail("ocr_roi_invalid");

  OcrImageView region = frameView;
  if (roi.valid) {
    // NaN or infinity would pass through or distort the clamps below, so such a rectangle is
    // refused.
    if (!std::isfinite(roi.x) || !std::isfinite(roi.y) || !std::isfinite(roi.w) ||
        !std::isfinite(roi.h)) {
      return s.fail("ocr_roi_invalid");
    }
    // Fractions become pixels and the size is cut at the frame's edge. In a frame 1280 wide, x =
    // 0.5 gives left 640, and w = 0.75 gives 960, cut to 640.
    const int left = truncClamped(static_cast<double>(roi.x) * frame.width, 0, frame.width);
    const int top = truncClamped(static_cast<double>(roi.y) * frame.height, 0, frame.height);
    const int regionWidth = std::min(
        truncClamped(static_cast<double>(roi.w) * frame.width, -1, frame.width), frame.width - left);
    const int regionHeight =
        std::min(truncClamped(static_cast<double>(roi.h) * frame.height, -1, frame.height),
                 frame.height - top);
    // Catches zero and negative sizes as well as a start on the far edge: x = 1 gives left =
    // frame.width and leaves no width.
    if (regionWidth < 1 || regionHeight < 1) return s.fail("ocr_roi_invalid");
    region = subView(frameView, left, top, regionWidth, regionHeight);
  }

  const int64_t detStart = nowNs();
  OcrDetTensor tensor;
  OcrRunOutput output;
  // Dimensions 2 and 3 of the output are read below as map height and width, hence the demand for
  // at least four.
  if (!s.detInput->prepare(region, &tensor) ||
      !s.detSession->run(tensor.data, tensor.tensorWidth, tensor.tensorHeight, &output, nullptr) ||
      output.shape.size() < 4) {
    return s.fail("ocr_inference_failed");
  }
  std::vector<OcrTextBox> boxes =
      extractTextBoxes(output.data, output.shape[2], output.shape[3], tensor.resizedWidth,
                       tensor.resizedHeight, region.width, region.height);
  s.detMs = static_cast<float>(msSince(detStart));
  // Stored before the early return, so a frame without text still reports its detection time.
  s.lastOcrMs = s.detMs + s.recMs;
  // Finding no text is an ordinary negative answer: lastError stays empty and lastResult.ok stays
  // false.
  if (boxes.empty()) return false;

  const int64_t recStart = nowNs();
  s.recognizeBoxes(region, boxes);
  s.recMs = static_cast<float>(msSince(recStart));
  s.lastOcrMs = s.detMs + s.recMs;

  // Ordering needs the recognised texts and must come before the boxes are moved into lastResult.
  OcrOrderedText ordered = orderTextLines(boxes);
  s.lastResult.ok = true;
  s.lastResult.text = ordered.text;
  s.lastResult.lineCount = static_cast<int32_t>(ordered.lines.size());
  s.lastResult.medianHeight = ordered.medianHeight;
  s.lastResult.boxes = std::move(boxes);
  return containsAnyKeyword(ordered.text, keywords);
}

void OcrService::Impl::recognizeBoxes(const OcrImageView& region, std::vector<OcrTextBox>& boxes) {
  // crops[i] belongs to boxes[i]; both recognition paths write texts back by this index, so no box
  // may be skipped here.
  std::vector<OcrImageView> crops;
  crops.reserve(boxes.size());
  int smallest = 0;
  int largest = 0;
  for (const OcrTextBox& box : boxes) {
    const Span x = cropSpan(box.x, box.width, region.width);
    const Span y = cropSpan(box.y, box.height, region.height);
    crops.push_back(subView(region, x.start, y.start, x.size, y.size));
    const int width = recInputWidth(x.size, y.size);
    // Zero means that no width has been seen yet, so the first usable width replaces it.
    if (width > 0 && (smallest == 0 || width < smallest)) smallest = width;
    largest = std::max(largest, width);
  }
  // Starts true because the && skips recognizeBatch when the widths differ too much, and the lines
  // must then still be read singly.
  bool fallBack = true;
  if (canBatchRecWidths(smallest, largest) && recognizeBatch(crops, boxes, &fallBack)) return;
  if (fallBack) recognizeOneByOne(crops, boxes);
}

// True when the batch decoded; otherwise *fallBack says whether lines may go one by one.
bool OcrService::Impl::recognizeBatch(const std::vector<OcrImageView>& crops,
                                      std::vector<OcrTextBox>& boxes, bool* fallBack) {
  *fallBack = true;
  OcrRecBatch batch;
  // A refused batch, for example one above the float limit, leaves fallBack true, so the lines are
  // tried one at a time.
  if (!recInput->prepareBatch(crops, &batch)) return false;
  OcrBatchOutput output;
  std::string error;
  if (!recSession->runBatch(batch.data, batch.count, batch.width, kRecInputHeight, &output,
                            &error)) {
    *fallBack = error == "ocr_batch_unsupported";
    // Unless the error was "ocr_batch_unsupported", the lines are not retried and the boxes keep
    // the text they had.
    return false;
  }
  // Scores per image, the same number in either layout. With 40 steps and 100 classes a block is
  // 4000 floats, so image 2 starts at 8000.
  const size_t block = static_cast<size_t>(output.steps) * output.classes;
  for (size_t i = 0; i < boxes.size(); ++i) {
    boxes[i].text = ctcGreedyDecode(output.data + i * block, output.steps, output.classes,
                                    output.classMajor);
  }
  return true;
}

void OcrService::Impl::recognizeOneByOne(const std::vector<OcrImageView>& crops,
                                         std::vector<OcrTextBox>& boxes) {
  for (size_t i = 0; i < crops.size(); ++i) {
    OcrRecTensor tensor;
    OcrRunOutput output;
    if (!recInput->prepareOne(crops[i], &tensor) ||
        !recSession->run(tensor.data, tensor.width, kRecInputHeight, &output, nullptr) ||
        output.shape.size() <= 2) {
      // A line that fails is skipped and its box keeps its text unchanged; the remaining lines are
      // still read.
      continue;
    }
    // Dimension 1 is taken as the time steps and dimension 2 as the classes, which is why fewer
    // than three dimensions are rejected above.
    boxes[i].text = ctcGreedyDecode(output.data, output.shape[1], output.shape[2], false);
  }
}

}  // namespace tallyrig::text
