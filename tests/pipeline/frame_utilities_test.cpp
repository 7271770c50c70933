/*
 * Checks three helpers that work on a frame before recognition. The block area mask paints
 * configured areas black in a copy, the rate gate decides from timestamps whether a frame is due,
 * and the black screen rule counts dark samples. The mask and the gate keep their state in a
 * variable owned by the caller, a buffer and the next due time, so tests can inspect it between
 * calls. Pictures are built in memory with a chosen stride, to cover padded rows and frames with
 * unusable fields.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "config/norm_rect.h"
#include "pipeline/black_screen_rule.h"
#include "pipeline/block_area_mask.h"
#include "pipeline/frame_rate_gate.h"

namespace {

using tallyrig::config::NormRect;
using tallyrig::PixelRect;
using tallyrig::FrameInput;

// An RGBA picture filled with one grey value; rowStride may add padding.
struct Picture {
  // Inside the initializers the names mean the parameters, so bytes can be sized first although
  // the members width, height and rowStride are set after it.
  Picture(int32_t width, int32_t height, int32_t rowStride, uint8_t value = 200)
      : bytes(static_cast<size_t>(rowStride) * height, value), width(width), height(height), rowStride(rowStride) {}
  // The frame only points into bytes, so the picture must outlive each use of it.
  FrameInput frame(int64_t timestampMs = 0) const { return {bytes.data(), width, height, rowStride, timestampMs}; }
  std::vector<uint8_t> bytes;
  int32_t width;
  int32_t height;
  int32_t rowStride;
};

// Steps by rowStride and not by width * 4, otherwise padded rows would be read at the wrong place.
const uint8_t* pixelAt(const FrameInput& frame, int x, int y) {
  return frame.pixels + static_cast<size_t>(y) * frame.rowStride + static_cast<size_t>(x) * 4;
}

bool isOpaqueBlack(const uint8_t* pixel) {
  return pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0 && pixel[3] == 255;
}

TEST(BlockAreaMask, WithoutBlockAreasTheCallersFrameIsUsedAsIs) {
  Picture picture(4, 3, 16);
  std::vector<uint8_t> buffer;
  const FrameInput in = picture.frame(5);
  const FrameInput out = tallyrig::pipeline::copyFrameMaskingBlockAreas(buffer, in, {});
  EXPECT_EQ(out.pixels, in.pixels);
  EXPECT_TRUE(buffer.empty());
}

TEST(BlockAreaMask, UnusableFramesPassThroughUnmasked) {
  Picture picture(4, 3, 16);
  std::vector<uint8_t> buffer;
  const std::vector<NormRect> all = {{0, 0, 1, 1}};
  FrameInput narrowStride = picture.frame();
  // Four RGBA pixels need 16 bytes, so a stride of 15 cannot describe this row.
  narrowStride.rowStride = 15;
  FrameInput nullPixels = picture.frame();
  nullPixels.pixels = nullptr;
  for (const FrameInput& in : {narrowStride, nullPixels}) {
    EXPECT_EQ(tallyrig::pipeline::copyFrameMaskingBlockAreas(buffer, in, all).pixels, in.pixels);
  }
}

TEST(BlockAreaMask, PaintsAreasBlackInACopyAndLeavesTheCallersPixels) {
  // A row is 10 * 4 = 40 bytes of pixels plus the padding. The areas below become pixels by
  // scaling: x from 0.2 * 10 = 2 for 0.3 * 10 = 3 columns, y from 0.25 * 4 = 1 for 0.5 * 4 = 2
  // rows.
  Picture picture(10, 4, 48);  // 8 bytes of padding per row
  const std::vector<uint8_t> original = picture.bytes;
  std::vector<uint8_t> buffer;
  // Columns 2..4 of rows 1..2, and an area outside the frame that paints nothing.
  const std::vector<NormRect> areas = {{0.2, 0.25, 0.3, 0.5}, {1.5, 0, 0.2, 1}};
  const FrameInput out = tallyrig::pipeline::copyFrameMaskingBlockAreas(buffer, picture.frame(42), areas);
  EXPECT_EQ(out.pixels, buffer.data());
  EXPECT_EQ(out.width, 10);
  EXPECT_EQ(out.height, 4);
  EXPECT_EQ(out.rowStride, 48);
  EXPECT_EQ(out.timestampMs, 42);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
      EXPECT_EQ(isOpaqueBlack(pixelAt(out, x, y)), inside) << x << "," << y;
      if (!inside) {
        EXPECT_EQ(pixelAt(out, x, y)[0], 200);
      }
    }
  }
  EXPECT_EQ(picture.bytes, original);

  // The same buffer is filled again from the unmasked picture, so no earlier content may show
  // through.
  const FrameInput whole = tallyrig::pipeline::copyFrameMaskingBlockAreas(buffer, picture.frame(), {{0, 0, 1, 1}});
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 10; ++x) EXPECT_TRUE(isOpaqueBlack(pixelAt(whole, x, y)));
  }
}

TEST(BlockAreaMask, ReadsOnlyTheBytesAViewIntoALargerPictureOwns) {
  // The last row ends after its pixels: the stride padding behind it is not part of
  // the allocation, so a copy of rowStride x height bytes would read past it.
  const int32_t width = 5, height = 3, rowStride = 64;
  // 2 * 64 + 4 * 5 = 148 bytes, where stride times height would be 192.
  const size_t owned = static_cast<size_t>(height - 1) * rowStride + 4 * width;
  std::vector<uint8_t> view(owned, 77);
  std::vector<uint8_t> buffer;
  const FrameInput in{view.data(), width, height, rowStride, 0};
  const FrameInput out = tallyrig::pipeline::copyFrameMaskingBlockAreas(buffer, in, {{0.8, 0.0, 0.2, 1.0}});
  EXPECT_EQ(buffer.size(), owned);
  // This pixel takes up bytes 144 to 147, the last ones owned, so the painting must reach the end
  // exactly and go no further.
  EXPECT_TRUE(isOpaqueBlack(pixelAt(out, 4, 2)));
  EXPECT_EQ(pixelAt(out, 3, 2)[0], 77);
  EXPECT_EQ(out.pixels[rowStride - 1], 77);  // row padding between rows is copied
}

TEST(BlockAreaMask, BufferIsReusedAcrossFrames) {
  Picture picture(8, 8, 32);
  std::vector<uint8_t> buffer;
  const std::vector<NormRect> areas = {{0, 0, 0.5, 0.5}};
  const uint8_t* first = tallyrig::pipeline::copyFrameMaskingBlockAreas(buffer, picture.frame(), areas).pixels;
  // The smaller frame needs 64 bytes instead of 256. A vector keeps its capacity when it shrinks,
  // so the third call finds the old storage at the same address.
  Picture smaller(4, 4, 16);
  tallyrig::pipeline::copyFrameMaskingBlockAreas(buffer, smaller.frame(), areas);
  const uint8_t* again = tallyrig::pipeline::copyFrameMaskingBlockAreas(buffer, picture.frame(), areas).pixels;
  EXPECT_EQ(first, again);
}

TEST(FrameRateGate, FifteenPerSecondGrid) {
  struct Step {
    int64_t nowMs;
    bool due;
    int64_t nextDueAfter;
  };
  // The interval is 1000 / 15 = 66 ms in whole numbers, and due times stay on multiples of it:
  // after 1000 comes 16 * 66 = 1056, not 1066. A late frame therefore does not shift the grid;
  // 1300 is followed by 20 * 66 = 1320.
  const Step steps[] = {
      {1000, true, 1056}, {1030, false, 1056}, {1055, false, 1056}, {1056, true, 1122},
      // Less than an interval back is still too soon after the accepted frame.
      {1300, true, 1320}, {1260, false, 1320}, {1320, true, 1386},
  };
  int64_t nextDue = 0;
  for (const Step& s : steps) {
    EXPECT_EQ(tallyrig::pipeline::isCadenceDue(nextDue, 15, s.nowMs), s.due) << s.nowMs;
    EXPECT_EQ(nextDue, s.nextDueAfter) << s.nowMs;
  }
}

TEST(FrameRateGate, RatesOutsideOneToAThousandLetEveryFrameThrough) {
  // Above 1000 the whole-millisecond interval would be 0. For such rates the gate leaves the due
  // time alone and accepts even a frame at 10 that lies before it.
  for (int32_t fps : {0, -5, 1001}) {
    int64_t nextDue = 500;
    EXPECT_TRUE(tallyrig::pipeline::isCadenceDue(nextDue, fps, 10)) << fps;
    EXPECT_EQ(nextDue, 500) << fps;
  }
  int64_t nextDue = 0;
  EXPECT_TRUE(tallyrig::pipeline::isCadenceDue(nextDue, 1000, 7));
  EXPECT_EQ(nextDue, 8);
}

TEST(FrameRateGate, LargestTimestampsDoNotWrapAround) {
  const int64_t largest = std::numeric_limits<int64_t>::max();
  int64_t nextDue = 0;
  EXPECT_TRUE(tallyrig::pipeline::isCadenceDue(nextDue, 15, largest - 10));
  // With less than an interval left, the due time stops at the largest value, where adding 66
  // would overflow.
  EXPECT_EQ(nextDue, largest);
  EXPECT_FALSE(tallyrig::pipeline::isCadenceDue(nextDue, 15, largest - 1));
  int64_t early = 0;
  // The distance from the smallest value to 0 does not fit in an int64_t, so a plain subtraction
  // to measure the step back would overflow.
  EXPECT_TRUE(tallyrig::pipeline::isCadenceDue(early, 15, std::numeric_limits<int64_t>::min()));
  EXPECT_EQ(early, std::numeric_limits<int64_t>::min() + 66);
}

TEST(FrameRateGate, AClockThatGoesBackStartsTheGridAgainAtThatFrame) {
  const int64_t largest = std::numeric_limits<int64_t>::max();
  struct Case {
    const char* what;
    int64_t nextDue;  // the gate as an earlier frame left it
    int64_t nowMs;
    int64_t nextDueAfter;
  };
  // The restarted grid counts from the frame itself, now + 66. In the last case 1056 - 989 = 67 is
  // just over an interval and restarts it, whereas a frame 60 ms before its due time is merely
  // early and is refused.
  const Case cases[] = {
      {"after the largest timestamp", largest, 5000, 5066},
      {"after a frame far ahead", int64_t{1} << 40, 1000, 1066},
      {"a restarted host clock", 1056, 0, 66},
      {"a negative first value", 0, -500, -434},
      {"more than an interval back", 1056, 989, 1055},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int64_t nextDue = c.nextDue;
    EXPECT_TRUE(tallyrig::pipeline::isCadenceDue(nextDue, 15, c.nowMs));
    EXPECT_EQ(nextDue, c.nextDueAfter);
    // The new grid holds the rate from then on.
    EXPECT_FALSE(tallyrig::pipeline::isCadenceDue(nextDue, 15, c.nowMs + 30));
    EXPECT_TRUE(tallyrig::pipeline::isCadenceDue(nextDue, 15, c.nextDueAfter));
  }
}

TEST(MostlyBlackFrame, DecidesAtThe3482ndDarkSample) {
  // 64 x 64 pixels: every pixel is one sample, visited row by row.
  auto frameWithDarkSamples = [](int dark) {
    Picture picture(64, 64, 256, 255);
    for (int i = 0; i < dark; ++i) {
      uint8_t* pixel = picture.bytes.data() + static_cast<size_t>(i) * 4;
      pixel[0] = 10, pixel[1] = 10, pixel[2] = 10, pixel[3] = 255;
    }
    return picture;
  };
  // 3481 of 4096 samples are 84.99 %, 3482 are 85.01 %. The temporary picture lives until the end
  // of the full expression, so its pixels are still valid during the call.
  EXPECT_FALSE(tallyrig::pipeline::isMostlyBlackFrame(frameWithDarkSamples(3481).frame()));
  EXPECT_TRUE(tallyrig::pipeline::isMostlyBlackFrame(frameWithDarkSamples(3482).frame()));
  EXPECT_TRUE(tallyrig::pipeline::isMostlyBlackFrame(frameWithDarkSamples(4096).frame()));
  EXPECT_FALSE(tallyrig::pipeline::isMostlyBlackFrame(frameWithDarkSamples(0).frame()));
}

TEST(MostlyBlackFrame, LuminanceThresholdAndUnusableFrames) {
  struct Case {
    uint8_t r, g, b;
    bool black;
  };
  // 0.7152 x 20 = 14.304 is dark; 0.7152 x 21 = 15.0192 is not; alpha is never read.
  const Case cases[] = {{0, 20, 0, true}, {0, 21, 0, false}, {70, 0, 0, true}, {71, 0, 0, false},
                        {0, 0, 207, true}, {0, 0, 208, false}};
  // Red and blue turn at the same limit of 15: 0.2126 x 70 = 14.88 against 15.09 for 71, and
  // 0.0722 x 207 = 14.95 against 15.02 for 208.
  for (const Case& c : cases) {
    Picture picture(100, 50, 400, 0);
    for (size_t i = 0; i < picture.bytes.size(); i += 4) {
      picture.bytes[i] = c.r, picture.bytes[i + 1] = c.g, picture.bytes[i + 2] = c.b, picture.bytes[i + 3] = 77;
    }
    EXPECT_EQ(tallyrig::pipeline::isMostlyBlackFrame(picture.frame()), c.black)
        << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
  // Its pixels are all black, so a false result below can only come from the unusable field.
  Picture black(8, 8, 32, 0);
  FrameInput zeroStride = black.frame();
  zeroStride.rowStride = 0;
  FrameInput noPixels = black.frame();
  noPixels.pixels = nullptr;
  FrameInput noWidth = black.frame();
  noWidth.width = 0;
  for (const FrameInput& frame : {zeroStride, noPixels, noWidth}) {
    EXPECT_FALSE(tallyrig::pipeline::isMostlyBlackFrame(frame));
  }
  // Frames smaller than the grid sample some pixels more than once.
  EXPECT_TRUE(tallyrig::pipeline::isMostlyBlackFrame(black.frame()));
}

}  // namespace
