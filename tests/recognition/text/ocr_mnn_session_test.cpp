// The text model session on tiny recognition-shaped models (tests/data/ocr/rec_*.onnx,
// made by tools/ocr/make_ocr_test_models.py) and on the embedded detection model.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/embedded_resources.h"
#include "recognition/text/ocr_ctc_dictionary.h"
#include "recognition/text/ocr_mnn_session.h"

namespace {
using tallyrig::text::ctcClassCount;
using tallyrig::text::OcrBatchOutput;
using tallyrig::text::OcrMnnSession;
using tallyrig::text::OcrModelRef;
using tallyrig::text::OcrRunOutput;

std::string fixturePath(const std::string& name) {
  return std::string(TALLYRIG_TEST_DATA_DIR) + "/ocr/" + name + ".onnx";
}

// The ref borrows the path: keep it alive while the ref is used.
OcrModelRef fileRef(const char* path) {
  // Only the path is set, so the file is the model's one source.
  OcrModelRef ref;
  ref.path = path;
  return ref;
}

// A failed load is reported but the session is still returned, so the calling test goes on and may
// report further failures. The path is a local: the ref to it is used only during load.
std::unique_ptr<OcrMnnSession> loaded(const std::string& name) {
  auto session = OcrMnnSession::create();
  const std::string path = fixturePath(name);
  std::string error;
  EXPECT_TRUE(session->load(fileRef(path.c_str()), 2, &error)) << name << ": " << error;
  return session;
}

// count images of 3 x 48 x width, every value 0.1.
std::vector<float> lines(int count, int width) {
  // One image of width 64 takes 3 * 48 * 64 = 9216 floats.
  return std::vector<float>(static_cast<size_t>(count) * 3 * 48 * width, 0.1F);
}

// A positive request is kept as it is, even 6 on 12. Zero or below takes the hardware count, at
// most 8 and at least 1, which covers a hardware count reported as 0.
TEST(OcrMnnSessionThreads, ZeroOrNegativeMeansHardwareThreadsUpToEight) {
  struct Case {
    int requested;
    unsigned hardware;
    int threads;
  };
  const Case cases[] = {{0, 12, 8}, {-1, 12, 8}, {0, 0, 1}, {0, 4, 4}, {6, 12, 6}, {1, 0, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(OcrMnnSession::chooseThreadCount(c.requested, c.hardware), c.threads)
        << c.requested << " on " << c.hardware;
  }
  auto session = loaded("rec_step_major");
  EXPECT_EQ(session->threadCount(), 2);
}

TEST(OcrMnnSessionLoad, BytesWinAndEmptySourcesFail) {
  std::ifstream file(fixturePath("rec_step_major"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());

  auto session = OcrMnnSession::create();
  std::string error;
  OcrModelRef both;
  // This file does not exist, so the load can succeed only if the bytes are used and the path is
  // ignored.
  both.path = "/no/such/model.onnx";
  both.data = bytes.data();
  both.size = bytes.size();
  EXPECT_TRUE(session->load(both, 1, &error)) << error;
  EXPECT_TRUE(session->isLoaded());

  struct Case {
    const char* name;
    OcrModelRef model;
    std::string error;
  };
  // The refs hold plain pointers into this string and into bytes, so both must live until the loop
  // below ends.
  const std::string garbage = "abcde";
  OcrModelRef nullPath;
  OcrModelRef emptyPath;
  emptyPath.path = "";
  // A data pointer alone is no source: the size stays 0 and the path unset, which counts as empty.
  OcrModelRef zeroSize;
  zeroSize.data = bytes.data();
  OcrModelRef badBytes;
  badBytes.data = garbage.data();
  badBytes.size = garbage.size();
  const std::vector<Case> cases = {
      {"null path, no bytes", nullPath, "ocr_model_source_empty"},
      {"empty path, no bytes", emptyPath, "ocr_model_source_empty"},
      {"bytes of size 0", zeroSize, "ocr_model_source_empty"},
      {"not a model", badBytes, "Module::load(buffer) returned nullptr (size=5)"},
      {"missing file", fileRef("/no/such/model.onnx"), "Module::load returned nullptr: /no/such/model.onnx"},
  };
  for (const Case& c : cases) {
    // Every case starts from a loaded session: a failed load leaves it empty.
    ASSERT_TRUE(session->load(both, 1, &error));
    EXPECT_FALSE(session->load(c.model, 1, &error)) << c.name;
    // The message tells the source apart: the buffer form names the size, 5 for "abcde", and the
    // file form names the path.
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_FALSE(session->isLoaded()) << c.name;
  }
}

TEST(OcrMnnSessionRun, RefusesBadCallsAndReusesTheInput) {
  auto session = OcrMnnSession::create();
  const std::vector<float> data = lines(1, 64);
  OcrRunOutput out;
  std::string error;
  // The loaded state is checked before anything else can run, and has its own error code, distinct
  // from that for bad arguments.
  EXPECT_FALSE(session->run(data.data(), 64, 48, &out, &error));
  EXPECT_EQ(error, "ocr_session_not_loaded");

  session = loaded("rec_step_major");
  EXPECT_FALSE(session->run(data.data(), 0, 48, &out, &error));
  EXPECT_EQ(error, "ocr_input_invalid");
  EXPECT_FALSE(session->run(nullptr, 64, 48, &out, &error));
  EXPECT_EQ(error, "ocr_input_invalid");
  EXPECT_FALSE(out.valid);

  ASSERT_TRUE(session->run(data.data(), 64, 48, &out, &error)) << error;
  // The shape is batch, steps, classes. This model gives one step per 8 columns: 64 wide gives 8
  // steps, 80 wide gives 10.
  EXPECT_EQ(out.shape, (std::vector<int32_t>{1, 8, ctcClassCount()}));
  ASSERT_TRUE(session->run(data.data(), 64, 48, &out, &error));
  // Two runs of the same size share one input, and the refused calls before them created none.
  // Only the new width further down adds a second.
  EXPECT_EQ(session->inputCreations(), 1);
  const std::vector<float> wider = lines(1, 80);
  ASSERT_TRUE(session->run(wider.data(), 80, 48, &out, &error));
  EXPECT_EQ(out.shape, (std::vector<int32_t>{1, 10, ctcClassCount()}));
  EXPECT_EQ(session->inputCreations(), 2);
}

// A result without separate step and class dimensions cannot be decoded, so the run fails although
// the model itself ran, and the output stays invalid.
TEST(OcrMnnSessionRun, TwoDimensionalOutputIsRefused) {
  auto session = loaded("rec_flat");
  const std::vector<float> data = lines(1, 64);
  OcrRunOutput out;
  std::string error;
  EXPECT_FALSE(session->run(data.data(), 64, 48, &out, &error));
  EXPECT_EQ(error, "ocr_output_shape_invalid");
  EXPECT_FALSE(out.valid);
}

// The class count tells which dimension holds the classes, so either order is accepted and
// reported in classMajor. An output that fits neither order is a shape error and leaves batching
// allowed. An output that does not cover the batch sets the latch: the same model that is refused
// with 4 images passes with 2.
TEST(OcrMnnSessionRunBatch, ReadsEitherLayoutAndRefusesOthers) {
  struct Case {
    const char* model;
    int count;
    bool ok;
    std::string error;
    bool classMajor;
    bool latched;
  };
  const std::vector<Case> cases = {
      {"rec_class_major", 4, true, "", true, false},
      {"rec_step_major", 4, true, "", false, false},
      {"rec_wrong_classes", 4, false, "ocr_output_shape_invalid", false, false},
      {"rec_first_three", 4, false, "ocr_batch_unsupported", false, true},
      {"rec_first_three", 2, true, "", false, false},
      {"rec_flat", 4, false, "ocr_output_shape_invalid", false, false},
  };
  for (const Case& c : cases) {
    // A new session for each case, because a latch set by one would refuse the batches of the
    // next.
    auto session = loaded(c.model);
    const std::vector<float> data = lines(c.count, 64);
    OcrBatchOutput out;
    std::string error;
    EXPECT_EQ(session->runBatch(data.data(), c.count, 64, 48, &out, &error), c.ok) << c.model;
    EXPECT_EQ(session->batchUnsupported(), c.latched) << c.model;
    if (!c.ok) {
      EXPECT_EQ(error, c.error) << c.model;
      EXPECT_FALSE(out.valid) << c.model;
      // After a refusal the output fields carry no result, so the checks below are for successful
      // runs only.
      continue;
    }
    EXPECT_EQ(out.batch, c.count) << c.model;
    EXPECT_EQ(out.steps, 8) << c.model;
    EXPECT_EQ(out.classes, ctcClassCount()) << c.model;
    EXPECT_EQ(out.classMajor, c.classMajor) << c.model;
    EXPECT_TRUE(out.valid) << c.model;
  }
}

// Once a batch has failed as unsupported, later batches are refused without running the model,
// while a single image still works. The latch belongs to the loaded model: loading again or
// resetting clears it.
TEST(OcrMnnSessionRunBatch, BatchIncapableModelLatchesUntilReloaded) {
  const std::string path = fixturePath("rec_single_image");
  auto session = OcrMnnSession::create();
  std::string error;
  ASSERT_TRUE(session->load(fileRef(path.c_str()), 1, &error)) << error;
  OcrBatchOutput out;
  const std::vector<float> five = lines(5, 64);
  EXPECT_FALSE(session->runBatch(five.data(), 5, 64, 48, &out, &error));
  EXPECT_EQ(error, "ocr_batch_unsupported");
  EXPECT_TRUE(session->batchUnsupported());

  const std::vector<float> three = lines(3, 64);
  // A smaller batch needs an input of another size, so a run would raise this count. An unchanged
  // count shows that the call was refused before that point.
  const int inputsBefore = session->inputCreations();
  EXPECT_FALSE(session->runBatch(three.data(), 3, 64, 48, &out, &error));
  EXPECT_EQ(error, "ocr_batch_unsupported");
  EXPECT_EQ(session->inputCreations(), inputsBefore) << "the latched batch must not run";

  const std::vector<float> one = lines(1, 64);
  // A batch of one is let through in spite of the latch; callers rely on this to go on line by
  // line.
  EXPECT_TRUE(session->runBatch(one.data(), 1, 64, 48, &out, &error)) << error;
  EXPECT_EQ(out.batch, 1);

  ASSERT_TRUE(session->load(fileRef(path.c_str()), 1, &error));
  EXPECT_FALSE(session->batchUnsupported());
  session->reset();
  EXPECT_FALSE(session->isLoaded());
  EXPECT_FALSE(session->batchUnsupported());
}

TEST(OcrMnnSessionRunBatch, RefusesBadCalls) {
  auto session = OcrMnnSession::create();
  const std::vector<float> data = lines(2, 64);
  OcrBatchOutput out;
  std::string error;
  EXPECT_FALSE(session->runBatch(data.data(), 2, 64, 48, &out, &error));
  EXPECT_EQ(error, "ocr_session_not_loaded");
  session = loaded("rec_step_major");
  // Pairs of image count and width; zero and negative values are refused alike.
  const std::pair<int, int> bad[] = {{0, 64}, {2, 0}, {-1, 64}};
  for (const auto& [count, width] : bad) {
    EXPECT_FALSE(session->runBatch(data.data(), count, width, 48, &out, &error));
    EXPECT_EQ(error, "ocr_input_invalid") << count << " x " << width;
  }
  EXPECT_FALSE(session->runBatch(nullptr, 2, 64, 48, &out, &error));
  EXPECT_EQ(error, "ocr_input_invalid");
}

// A model with a fixed input width takes lines of any width: 16 is padded up to 64 with padValue,
// 64 fits, and 200 is squeezed down. The model always sees 64 columns, so the output has 8 steps
// in each case.
TEST(OcrMnnSessionBuckets, PadsOrSqueezesToAFixedWidth) {
  const std::string path = fixturePath("rec_single_image");  // input fixed at 64
  OcrModelRef bucket = fileRef(path.c_str());
  bucket.inputWidth = 64;
  bucket.padValue = 0.5F;
  auto session = OcrMnnSession::create();
  std::string error;
  ASSERT_TRUE(session->load(std::vector<OcrModelRef>{bucket}, 1, &error)) << error;
  for (int width : {16, 64, 200}) {
    const std::vector<float> data = lines(1, width);
    OcrRunOutput out;
    ASSERT_TRUE(session->run(data.data(), width, 48, &out, &error)) << width << ": " << error;
    EXPECT_EQ(out.shape, (std::vector<int32_t>{1, 8, ctcClassCount()})) << width;
  }

  // Two models of the same width leave no rule for choosing between them, so the list is refused.
  OcrModelRef other = bucket;
  EXPECT_FALSE(session->load(std::vector<OcrModelRef>{bucket, other}, 1, &error));
  EXPECT_EQ(error, "ocr_model_buckets_invalid");
  // In a list of several models each needs its own fixed width; 0 sets none.
  other.inputWidth = 0;
  EXPECT_FALSE(session->load(std::vector<OcrModelRef>{bucket, other}, 1, &error));
  EXPECT_EQ(error, "ocr_model_buckets_invalid");
  EXPECT_FALSE(session->load(std::vector<OcrModelRef>{}, 1, &error));
  // An empty list is reported as a missing source, not as bad buckets.
  EXPECT_EQ(error, "ocr_model_source_empty");
}

// The detection model gives the same map for an input shape whether or not the
// session ran other shapes before (OpenCV 4.6 nets keep their first shape's sizes).
TEST(OcrMnnSessionDetection, EmbeddedModelRunsChangingShapes) {
  const std::string_view bytes = tallyrig::embeddedResource("src/model/ppocrv4_det.onnx");
  ASSERT_FALSE(bytes.empty());
  OcrModelRef ref;
  ref.data = bytes.data();
  ref.size = bytes.size();
  // Runs one shape on a session that has seen no other, as the reference. The map is copied into a
  // vector before the session goes out of scope, since the output gives only a pointer to its
  // values.
  auto fresh = [&](int width, int height, std::vector<float>& data) {
    auto session = OcrMnnSession::create();
    std::string error;
    EXPECT_TRUE(session->load(ref, 2, &error)) << error;
    OcrRunOutput out;
    EXPECT_TRUE(session->run(data.data(), width, height, &out, &error)) << error;
    return std::vector<float>(out.data, out.data + static_cast<size_t>(width) * height);
  };
  // A bright bar on a dark ground, in both sizes.
  auto picture = [](int width, int height) {
    std::vector<float> data(3 * static_cast<size_t>(width) * height, -1.5F);
    for (int c = 0; c < 3; ++c) {
      for (int y = 12; y < 24; ++y) {
        // The planes follow each other, each of height rows. In the 64 x 32 picture, plane 1, row
        // 12, column 8 is (1 * 32 + 12) * 64 + 8 = 2824. The bar ends at column 55 and row 23, so
        // it fits both sizes.
        for (int x = 8; x < 56; ++x) data[(static_cast<size_t>(c) * height + y) * width + x] = 2.0F;
      }
    }
    return data;
  };
  std::vector<float> small = picture(64, 32);
  std::vector<float> large = picture(128, 64);
  const std::vector<float> smallAlone = fresh(64, 32, small);
  const std::vector<float> largeAlone = fresh(128, 64, large);

  auto session = OcrMnnSession::create();
  std::string error;
  ASSERT_TRUE(session->load(ref, 2, &error)) << error;
  // Points at the vectors above without copying them; they must outlive the steps.
  struct Step {
    std::vector<float>* data;
    int width, height;
    const std::vector<float>* expected;
  };
  // The small shape comes back after the large one, so sizes kept from either earlier run would
  // show up as a different shape or map.
  const Step steps[] = {{&small, 64, 32, &smallAlone},
                        {&large, 128, 64, &largeAlone},
                        {&small, 64, 32, &smallAlone}};
  for (const Step& step : steps) {
    OcrRunOutput out;
    ASSERT_TRUE(session->run(step.data->data(), step.width, step.height, &out, &error)) << error;
    // The shape lists height before width, while run takes width first.
    ASSERT_EQ(out.shape, (std::vector<int32_t>{1, 1, step.height, step.width}));
    const std::vector<float> map(out.data, out.data + static_cast<size_t>(step.width) * step.height);
    // Compared exactly, without tolerance: the shapes run before must not change a single value.
    EXPECT_EQ(map, *step.expected) << step.width << " x " << step.height;
  }
}

}  // namespace
