#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "recognition/detector/letterbox.h"
#include "recognition/detector/mnn_session.h"
#include "recognition/detector/model_identifier.h"
#include "support/synthetic_frame.h"

namespace {
using tallyrig::detector::builtinClassOrderDigest;
using tallyrig::detector::builtinLabelSetId;
using tallyrig::detector::computeLetterbox;
using tallyrig::detector::MnnOutput;
using tallyrig::detector::MnnSession;
using tallyrig::detector::MnnSessionOptions;
using tallyrig::detector::ModelSpec;
using tallyrig::testing::SyntheticFrame;

const std::string kModelDir = std::string(TALLYRIG_TEST_DATA_DIR) + "/models/";
const ModelSpec kSpec320{320, 320, builtinLabelSetId(), builtinClassOrderDigest()};

// The pictures a reuse chain is fed: A, A with one pixel changed (a tiny difference),
// B (very different), and A's pixels in a different geometry.
enum class Picture { A, ANearly, B, AWideStride, Small };

struct Pictures {
  SyntheticFrame a = SyntheticFrame::tight(320, 240);
  SyntheticFrame aNearly = SyntheticFrame::tight(320, 240);
  SyntheticFrame b = SyntheticFrame::tight(320, 240);
  SyntheticFrame aWide = SyntheticFrame::tight(320, 240, 4 * 320 + 16);
  SyntheticFrame small = SyntheticFrame::tight(160, 240);
  Pictures() {
    for (SyntheticFrame* f : {&a, &aNearly, &aWide}) f->fillRect(10, 10, 100, 100, {200, 30, 30});
    aNearly.fillRect(0, 0, 1, 1, {255, 255, 255});
    b.fillRect(0, 0, 320, 240, {250, 250, 250});
  }
  const SyntheticFrame& of(Picture p) const {
    switch (p) {
      case Picture::A: return a;
      case Picture::ANearly: return aNearly;
      case Picture::B: return b;
      case Picture::AWideStride: return aWide;
      case Picture::Small: return small;
    }
    return a;
  }
};

struct Step {
  Picture picture;
  int64_t timestampMs;
  bool reused;
  bool diffPositive;  // lastInputDiff > 0
};

void runChain(MnnSession& session, const std::vector<Step>& steps) {
  const Pictures pictures;
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "step " << i);
    const tallyrig::FrameInput frame = pictures.of(steps[i].picture).input(steps[i].timestampMs);
    const float* input = session.prepareInput(frame, computeLetterbox(frame.width, frame.height, kSpec320));
    ASSERT_NE(input, nullptr);
    const MnnOutput output = session.run(input);
    EXPECT_TRUE(output.valid);
    EXPECT_EQ(session.lastOutputReused(), steps[i].reused);
    EXPECT_EQ(session.lastInputDiff() > 0.0, steps[i].diffPositive) << session.lastInputDiff();
  }
}

MnnSession loadedSession(const std::string& file, float eps, int32_t maxMs = 500) {
  MnnSession session;
  std::string error;
  EXPECT_TRUE(session.load(kModelDir + file, kSpec320, 1, &error, MnnSessionOptions{eps, maxMs})) << error;
  return session;
}

TEST(MnnSessionInputReuse, Chains) {
  struct Case {
    const char* name;
    float eps;
    std::vector<Step> steps;
  };
  using P = Picture;
  const Case cases[] = {
      {"identical frames: run, run, then reuse until the age limit",
       0.01f,
       {{P::A, 100, false, false},
        {P::A, 166, false, false},   // below eps, but no earlier below-eps comparison
        {P::A, 233, true, false},
        {P::ANearly, 300, true, true},  // a tiny change stays below eps
        {P::A, 666, false, false},   // 500 ms after the last real run (166): runs, new reference
        {P::A, 700, true, false}}},
      {"a changed picture breaks the chain",
       0.01f,
       {{P::A, 100, false, false},
        {P::A, 166, false, false},
        {P::B, 233, false, true},
        {P::B, 300, false, false},
        {P::B, 366, true, false}}},
      {"another geometry resets the chain with diff 0",
       0.01f,
       {{P::A, 100, false, false},
        {P::A, 166, false, false},
        {P::AWideStride, 233, false, false},
        {P::AWideStride, 300, false, false},
        {P::Small, 366, false, false},
        {P::Small, 433, false, false},
        {P::Small, 500, true, false}}},
      {"timestamps of 0 never reuse and leave the last run time",
       0.01f,
       {{P::A, 100, false, false},
        {P::A, 0, false, false},
        {P::A, -5, false, false},
        {P::A, 150, true, false}}},  // still fresh against the run at 100
      {"eps 0 always runs but still measures the difference",
       0.0f,
       {{P::A, 100, false, false}, {P::A, 166, false, false}, {P::A, 233, false, false}, {P::B, 300, false, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MnnSession session = loadedSession("packed-320.onnx", c.eps);
    runChain(session, c.steps);
  }
}

TEST(MnnSessionInputReuse, SetInputReuseTurnsOffAndDefaultsTheAgeLimit) {
  MnnSession session = loadedSession("packed-320.onnx", 0.01f, 50);
  session.setInputReuse(-1.0f, 0);
  runChain(session, {{Picture::A, 100, false, false}, {Picture::A, 166, false, false}, {Picture::A, 233, false, false}});
  // An age limit of 0 means 500, not the 50 loaded: a frame 400 ms after the last real
  // run is reused once a second below-eps comparison follows the forgotten state.
  session.setInputReuse(0.01f, 0);
  runChain(session, {{Picture::A, 300, false, false}, {Picture::A, 700, true, false}});
}

TEST(MnnSessionInputReuse, InvalidOutputIsNeverReused) {
  MnnSession session = loadedSession("rows36-320.onnx", 0.01f);
  const Pictures pictures;
  for (int64_t t : {100, 166, 233, 300}) {
    const auto frame = pictures.a.input(t);
    const float* input = session.prepareInput(frame, computeLetterbox(320, 240, kSpec320));
    ASSERT_NE(input, nullptr);
    EXPECT_FALSE(session.run(input).valid);
    EXPECT_FALSE(session.lastOutputReused()) << t;
  }
}

TEST(MnnSession, OutputValidity) {
  struct Case {
    const char* file;
    std::vector<int32_t> shape;
    bool valid;
  };
  const Case cases[] = {
      {"packed-320.onnx", {1, 32, 2100}, true},
      {"rows36-320.onnx", {1, 36, 2100}, false},
      {"flat-320.onnx", {32, 2100}, false},
  };
  const Pictures pictures;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    MnnSession session = loadedSession(c.file, 0.0f);
    const float* input = session.prepareInput(pictures.a.input(1), computeLetterbox(320, 240, kSpec320));
    const MnnOutput output = session.run(input);
    EXPECT_EQ(output.shape, c.shape);
    EXPECT_EQ(output.valid, c.valid);
    EXPECT_NE(output.data, nullptr);
  }
}

// The difference is the mean over the frame's pixel bytes only: the padding after each row
// (a view into a wider picture) is neither compared nor counted. Rows of over 64 KiB are summed
// in runs; a change past the first run counts too.
TEST(MnnSessionInputReuse, DifferenceIsTheMeanOverPixelBytes) {
  struct Case {
    int width, height, changedX, changedY;
  };
  for (const Case c : {Case{10, 4, 3, 2}, Case{20000, 2, 19990, 1}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    MnnSession session = loadedSession("packed-320.onnx", 0.0f);
    const int stride = 4 * c.width + 8;
    SyntheticFrame first = SyntheticFrame::tight(c.width, c.height, stride);
    SyntheticFrame second = SyntheticFrame::tight(c.width, c.height, stride);
    second.setPixel(c.changedX, c.changedY, {100, 0, 51});
    for (int y = 0; y + 1 < c.height; ++y) std::fill_n(second.mutablePixels() + y * stride + 4 * c.width, 8, uint8_t{255});
    for (const SyntheticFrame* frame : {&first, &second}) {
      const tallyrig::FrameInput input = frame->input(100);
      ASSERT_NE(session.prepareInput(input, computeLetterbox(c.width, c.height, kSpec320)), nullptr);
    }
    EXPECT_DOUBLE_EQ(session.lastInputDiff(), (100.0 + 51.0) / (4.0 * c.width * c.height) / 255.0);
  }
}

TEST(MnnSession, LoadFailuresAndUnloadedAnswers) {
  MnnSession session;
  EXPECT_EQ(session.lastInputDiff(), 0.0);
  EXPECT_FALSE(session.lastOutputReused());
  const SyntheticFrame frame = SyntheticFrame::tight(320, 320);
  EXPECT_EQ(session.prepareInput(frame.input(1), computeLetterbox(320, 320, kSpec320)), nullptr);
  EXPECT_FALSE(session.run(nullptr).valid);

  struct Case {
    const char* name;
    bool fromBytes;
    const void* bytes;
    size_t size;
    std::string path;
    ModelSpec spec;
    std::string error;
  };
  static const char kGarbage[] = "garbage";
  const Case cases[] = {
      {"null bytes", true, nullptr, 10, "", kSpec320, "loadFromBytes: bytes null or size zero"},
      {"size zero", true, kGarbage, 0, "", kSpec320, "loadFromBytes: bytes null or size zero"},
      {"bytes that are no model", true, kGarbage, sizeof kGarbage, "", kSpec320,
       "MNN RuntimeManager/Module init failed (OpenCL/CPU)"},
      {"missing file", false, nullptr, 0, "/nonexistent.onnx", kSpec320,
       "MNN RuntimeManager/Module init failed (OpenCL/CPU)"},
      {"no input size", false, nullptr, 0, kModelDir + "packed-320.onnx", ModelSpec{0, 320, "", ""},
       "Tensor::create returned nullptr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const bool ok = c.fromBytes ? session.loadFromBytes(c.bytes, c.size, c.spec, 1, &error)
                                : session.load(c.path, c.spec, 1, &error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(session.prepareInput(frame.input(1), computeLetterbox(320, 320, kSpec320)), nullptr);
  }
}

TEST(MnnSession, ResetUnloadsAndBadFramesPrepareNothing) {
  MnnSession session = loadedSession("packed-320.onnx", 0.0f);
  const SyntheticFrame frame = SyntheticFrame::tight(320, 320);
  const auto box = computeLetterbox(320, 320, kSpec320);
  tallyrig::FrameInput bad = frame.input(1);
  bad.rowStride = 4 * 320 - 4;
  EXPECT_EQ(session.prepareInput(bad, box), nullptr);
  bad = frame.input(1);
  bad.pixels = nullptr;
  EXPECT_EQ(session.prepareInput(bad, box), nullptr);
  bad = frame.input(1);
  bad.height = 0;
  EXPECT_EQ(session.prepareInput(bad, box), nullptr);
  EXPECT_NE(session.prepareInput(frame.input(1), box), nullptr);
  session.reset();
  EXPECT_EQ(session.prepareInput(frame.input(1), box), nullptr);
}

// OpenCV's thread count is process-wide, so each session sets its own before a forward.
TEST(MnnSession, ForwardRunsWithTheSessionsThreadCount) {
  const int32_t automatic =
      static_cast<int32_t>(std::min(std::max(std::thread::hardware_concurrency(), 1u), 8u));
  const struct {
    int32_t requested, expected;
  } cases[] = {{3, 3}, {1, 1}, {0, automatic}, {-2, automatic}};
  const SyntheticFrame frame = SyntheticFrame::tight(320, 320);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    MnnSession session;
    ASSERT_TRUE(session.load(kModelDir + "packed-320.onnx", kSpec320, c.requested, nullptr));
    cv::setNumThreads(2);
    session.run(session.prepareInput(frame.input(1), computeLetterbox(320, 320, kSpec320)));
    EXPECT_EQ(cv::getNumThreads(), c.expected);
  }
}

}  // namespace
