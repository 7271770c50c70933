// Expected values were worked out once with numpy (arange inputs, numpy slicing,
// broadcasting and concatenate) and pasted in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "neural/plain_tensor.h"

namespace {

using tallyrig::neural::BinaryOp;
using tallyrig::neural::binaryTensor;
using tallyrig::neural::concatTensors;
using tallyrig::neural::PlainTensor;
using tallyrig::neural::reshapeTensor;
using tallyrig::neural::sliceTensor;

// Used as open-ended slice bounds and as huge steps. kMin has no positive counterpart in int64, so
// code that negates a step, or adds one to an index unchecked, overflows with these.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// 0, 1, 2, ... in row-major order, scaled and shifted.
PlainTensor counting(std::vector<int64_t> dims, float scale = 1.0f, float offset = 0.0f) {
  // The count comes from dims alone, so a dimension of 0 adds no values. With the default scale
  // each value equals its own flat index: in [2, 3, 4] element [i, j, k] holds 12i + 4j + k, which
  // lets expected slices be read as positions.
  PlainTensor tensor{std::move(dims), {}};
  for (int64_t i = 0; i < tensor.elementCount(); ++i) tensor.values.push_back(offset + scale * static_cast<float>(i));
  return tensor;
}

TEST(PlainTensor, ElementCountIsTheProductOfDims) {
  EXPECT_EQ((PlainTensor{{}, {}}.elementCount()), 1);
  EXPECT_EQ((PlainTensor{{2, 3, 4}, {}}.elementCount()), 24);
  EXPECT_EQ((PlainTensor{{2, 0, 4}, {}}.elementCount()), 0);
}

TEST(ReshapeTensor, CopiesZerosAndInfersMinusOne) {
  struct Case {
    std::vector<int64_t> in;
    std::vector<int64_t> shape;
    // With allowZero a 0 is a real dimension of zero; without it the 0 copies the input's
    // dimension at the same position. [0, 3] to [3, 0] fits under the first reading alone, since
    // copying would ask for 3 * 3 values.
    bool allowZero;
    std::vector<int64_t> expected;
  };
  // Zeros are settled before -1, which takes what is left: from [2, 3, 4], [0, -1] keeps 2 and
  // infers 24 / 2 = 12. In [4, 0, 2] the 0 copies 3, giving 4 * 3 * 2 = 24.
  const Case cases[] = {
      {{2, 3, 4}, {0, -1}, false, {2, 12}},
      {{2, 3, 4}, {0, 0, -1}, false, {2, 3, 4}},
      {{2, 3, 4}, {-1}, false, {24}},
      {{2, 3, 4}, {4, 0, 2}, false, {4, 3, 2}},
      {{2, 3, 4}, {-1, 2, 1}, false, {12, 2, 1}},
      {{1, 18, 1600}, {1, 18, -1}, false, {1, 18, 1600}},
      {{0, 3}, {0, 5}, true, {0, 5}},
      {{0, 3}, {3, 0}, true, {3, 0}},
  };
  for (const Case& c : cases) {
    const PlainTensor in = counting(c.in);
    PlainTensor out;
    std::string error;
    ASSERT_TRUE(reshapeTensor(in, c.shape, c.allowZero, &out, &error)) << error;
    EXPECT_EQ(out.dims, c.expected);
    EXPECT_EQ(out.values, in.values);
  }
  // An empty shape makes a scalar of a single value.
  PlainTensor scalar;
  std::string error;
  ASSERT_TRUE(reshapeTensor(counting({1, 1}, 1.0f, 7.0f), {}, false, &scalar, &error)) << error;
  EXPECT_TRUE(scalar.dims.empty());
  EXPECT_EQ(scalar.values, std::vector<float>{7.0f});
}

TEST(ReshapeTensor, RefusesShapesThatDoNotFit) {
  struct Case {
    std::vector<int64_t> in;
    std::vector<int64_t> shape;
    bool allowZero;
    const char* expected;
  };
  // 12 / 5 leaves a remainder, so -1 has no answer. [-2, -6] multiplies to 12, so comparing
  // products alone would let it through. kMax * 2 would wrap to -2, which divides 12, so overflow
  // has to be caught before the division. Where a 0 is copied from [0, 3], the known product is 0
  // and -1 could be anything.
  const Case cases[] = {
      {{3, 4}, {5, -1}, false, "Reshape: cannot reshape 12 values to [5, -1]"},
      {{3, 4}, {5, 2}, false, "Reshape: cannot reshape 12 values to [5, 2]"},
      {{3, 4}, {-1, -1}, false, "Reshape: cannot reshape 12 values to [-1, -1] (more than one -1)"},
      {{3, 4}, {-2, -6}, false, "Reshape: cannot reshape 12 values to [-2, -6] (negative dimension)"},
      {{3, 4}, {0, 0, 0}, false, "Reshape: cannot reshape 12 values to [0, 0, 0] (0 past the input's rank)"},
      {{0, 3}, {0, -1}, true, "Reshape: cannot reshape 0 values to [0, -1] (0 and -1 together with allowzero)"},
      {{0, 3}, {0, -1}, false, "Reshape: cannot reshape 0 values to [0, -1]"},
      {{3, 4}, {0, 4}, true, "Reshape: cannot reshape 12 values to [0, 4]"},
      {{3, 4}, {kMax, 2, -1}, false, "Reshape: cannot reshape 12 values to [9223372036854775807, 2, -1]"},
  };
  for (const Case& c : cases) {
    PlainTensor out{{9}, {1.0f}};
    std::string error;
    EXPECT_FALSE(reshapeTensor(counting(c.in), c.shape, c.allowZero, &out, &error));
    EXPECT_EQ(error, c.expected);
    EXPECT_EQ(out.dims, std::vector<int64_t>{9}) << "a refused reshape leaves the output alone";
  }
}

TEST(SliceTensor, MatchesNumpyOnNegativeStepsAxesAndClamping) {
  struct Case {
    const char* what;
    // Empty axes means the first axes in order, one per start, and empty steps means a step of 1
    // throughout.
    std::vector<int64_t> starts, ends, axes, steps;
    std::vector<int64_t> dims;
    std::vector<float> values;
  };
  // Input: arange(24) shaped [2, 3, 4].
  const Case cases[] = {
      {"x[..., ::-1]", {-1}, {kMin}, {-1}, {-1}, {2, 3, 4},
       {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 19, 18, 17, 16, 23, 22, 21, 20}},
      {"x[:, 1:-1, 0::2]", {0, 1}, {kMax, -1}, {2, 1}, {2, 1}, {2, 1, 2}, {4, 6, 16, 18}},
      {"x[:, 5:-10:-2]", {5}, {-10}, {1}, {-2}, {2, 2, 4},
       {8, 9, 10, 11, 0, 1, 2, 3, 20, 21, 22, 23, 12, 13, 14, 15}},
      {"x[-100:100]", {-100}, {100}, {}, {}, {2, 3, 4},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
      {"x[1:0, 0:3]", {1, 0}, {0, 3}, {}, {}, {0, 3, 4}, {}},
      {"x[1::-1, 2::-1, 3:0:-2]", {1, 2, 3}, {kMin, kMin, 0}, {}, {-1, -1, -2}, {2, 3, 2},
       {23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1}},
      {"x[:, :, 1::huge]", {1}, {kMax}, {2}, {kMax}, {2, 3, 1}, {1, 5, 9, 13, 17, 21}},
      {"x[:, :, -1::-huge]", {-1}, {kMin}, {2}, {kMin}, {2, 3, 1}, {3, 7, 11, 15, 19, 23}},
      {"x[:, :, 0::4]", {0}, {kMax}, {2}, {4}, {2, 3, 1}, {0, 4, 8, 12, 16, 20}},
      {"x[:, :, 3::-3]", {3}, {kMin}, {2}, {-3}, {2, 3, 2}, {3, 0, 7, 4, 11, 8, 15, 12, 19, 16, 23, 20}},
      // Where ONNX and numpy part: ONNX clamps a start below the front to index 0 for a
      // negative step (numpy would give nothing).
      {"start before the front, step -1", {-10}, {kMin}, {2}, {-1}, {2, 3, 1}, {0, 4, 8, 12, 16, 20}},
  };
  // Negative bounds count from the back and are then clamped. For x[:, 5:-10:-2] on length 3,
  // start 5 becomes 2, and end -10 becomes -7 and then -1, one before the front, so indexes 2 and
  // 0 are taken. If the end stopped at 0, a negative step could not include index 0. A step of
  // kMax from index 1 takes that index alone.
  const PlainTensor in = counting({2, 3, 4});
  for (const Case& c : cases) {
    PlainTensor out;
    std::string error;
    ASSERT_TRUE(sliceTensor(in, c.starts, c.ends, c.axes, c.steps, &out, &error)) << c.what << ": " << error;
    EXPECT_EQ(out.dims, c.dims) << c.what;
    EXPECT_EQ(out.values, c.values) << c.what;
  }
}

TEST(SliceTensor, TakesTheHeadRowsOfTheDetectorOutput) {
  // The head reshapes to [1, 6, N] and takes rows 0:2, 2:4 and 4:6 along axis 1.
  const PlainTensor in = counting({1, 6, 3});
  PlainTensor out;
  std::string error;
  // Each row holds three values, so rows 2 and 3 are the flat positions 6 to 11; the end bound 4
  // is exclusive.
  ASSERT_TRUE(sliceTensor(in, {2}, {4}, {1}, {1}, &out, &error)) << error;
  EXPECT_EQ(out.dims, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(out.values, (std::vector<float>{6, 7, 8, 9, 10, 11}));
}

TEST(SliceTensor, EmptyInputWithAHugeDimensionDoesNotOverflow) {
  PlainTensor out;
  std::string error;
  // The leading 0 means no values are needed, however large the other dimension is. Start -1
  // becomes kMax - 1 and a step of kMin leaves the range after one index, so the length is 1; the
  // second call gets there from the front. Rounding up by adding the step to the distance before
  // dividing would overflow.
  ASSERT_TRUE(sliceTensor(PlainTensor{{0, kMax}, {}}, {-1}, {kMin}, {1}, {kMin}, &out, &error)) << error;
  EXPECT_EQ(out.dims, (std::vector<int64_t>{0, 1}));
  ASSERT_TRUE(sliceTensor(PlainTensor{{0, kMax}, {}}, {1}, {kMax}, {1}, {kMax}, &out, &error)) << error;
  EXPECT_EQ(out.dims, (std::vector<int64_t>{0, 1}));
}

TEST(SliceTensor, RefusesBadArguments) {
  struct Case {
    std::vector<int64_t> starts, ends, axes, steps;
    const char* expected;
  };
  // Axis -2 of three is axis 1, so it repeats the axis already given, while -4 + 3 is still below
  // zero and so outside. Axes and steps may be empty, but when given they must match starts in
  // length.
  const Case cases[] = {
      {{0}, {1}, {1}, {0}, "Slice: step 0 on axis 1"},
      {{0, 0}, {1, 1}, {1, -2}, {}, "Slice: axis 1 is given twice"},
      {{0}, {1}, {3}, {}, "Slice: axis 3 is outside shape [2, 3, 4]"},
      {{0}, {1}, {-4}, {}, "Slice: axis -4 is outside shape [2, 3, 4]"},
      {{0, 0}, {1}, {}, {}, "Slice: starts, ends, axes and steps differ in length (2, 1, 0, 0)"},
      {{0}, {1}, {0}, {1, 1}, "Slice: starts, ends, axes and steps differ in length (1, 1, 1, 2)"},
      {{0, 0, 0, 0}, {1, 1, 1, 1}, {}, {}, "Slice: 4 starts for an input of shape [2, 3, 4]"},
  };
  for (const Case& c : cases) {
    PlainTensor out;
    std::string error;
    EXPECT_FALSE(sliceTensor(counting({2, 3, 4}), c.starts, c.ends, c.axes, c.steps, &out, &error));
    EXPECT_EQ(error, c.expected);
  }
}

TEST(BinaryTensor, BroadcastsLikeNumpy) {
  struct Case {
    const char* what;
    PlainTensor a, b;
    BinaryOp op;
    std::vector<int64_t> dims;
    std::vector<float> values;
  };
  // Shapes line up from the last axis, missing leading axes count as 1, and a size of 1 repeats to
  // match the other side. In [2, 1, 3] + [4, 1] the result element [1, 2, 0] is a's 4 plus b's 20,
  // which is 24. In [0, 3] + [1, 3] the 1 goes to 0, so the result is empty and not an error.
  const Case cases[] = {
      {"[2,1,3] + [4,1]", counting({2, 1, 3}, 1, 1), counting({4, 1}, 10), BinaryOp::Add, {2, 4, 3},
       {1, 2, 3, 11, 12, 13, 21, 22, 23, 31, 32, 33, 4, 5, 6, 14, 15, 16, 24, 25, 26, 34, 35, 36}},
      {"[2,1,3] * [3]", counting({2, 1, 3}, 1, 1), PlainTensor{{3}, {1, 2, 3}}, BinaryOp::Mul, {2, 1, 3},
       {1, 4, 9, 4, 10, 18}},
      {"[3,1] - [1,4]", counting({3, 1}), counting({1, 4}, 10), BinaryOp::Sub, {3, 4},
       {0, -10, -20, -30, 1, -9, -19, -29, 2, -8, -18, -28}},
      {"scalar * [2,3]", PlainTensor{{}, {3}}, counting({2, 3}), BinaryOp::Mul, {2, 3}, {0, 3, 6, 9, 12, 15}},
      {"[1,2,5] + [1,2,5]", counting({1, 2, 5}), counting({1, 2, 5}, 100), BinaryOp::Add, {1, 2, 5},
       {0, 101, 202, 303, 404, 505, 606, 707, 808, 909}},
      {"[2,3,1] + [1,4]", counting({2, 3, 1}), counting({1, 4}, 10), BinaryOp::Add, {2, 3, 4},
       {0, 10, 20, 30, 1, 11, 21, 31, 2, 12, 22, 32, 3, 13, 23, 33, 4, 14, 24, 34, 5, 15, 25, 35}},
      {"[2,2] / [2,1]", PlainTensor{{2, 2}, {8, 6, 4, 2}}, PlainTensor{{2, 1}, {2, 4}}, BinaryOp::Div, {2, 2},
       {4, 3, 1, 0.5f}},
      {"[1,2,3] - scalar [1]", counting({1, 2, 3}), PlainTensor{{1}, {1}}, BinaryOp::Sub, {1, 2, 3},
       {-1, 0, 1, 2, 3, 4}},
      {"[0,3] + [1,3]", PlainTensor{{0, 3}, {}}, counting({1, 3}), BinaryOp::Add, {0, 3}, {}},
  };
  for (const Case& c : cases) {
    PlainTensor out;
    std::string error;
    ASSERT_TRUE(binaryTensor(c.a, c.b, c.op, &out, &error)) << c.what << ": " << error;
    EXPECT_EQ(out.dims, c.dims) << c.what;
    EXPECT_EQ(out.values, c.values) << c.what;
  }
}

TEST(BinaryTensor, DivisionByZeroGivesInfinitiesAndNan) {
  PlainTensor out;
  std::string error;
  // A zero divisor is no error: the results follow IEEE rules, with 1 / 0 infinite, -1 / 0
  // negative infinite and 0 / 0 not a number.
  ASSERT_TRUE(binaryTensor(PlainTensor{{3}, {1, -1, 0}}, PlainTensor{{}, {0}}, BinaryOp::Div, &out, &error));
  EXPECT_EQ(out.values[0], std::numeric_limits<float>::infinity());
  EXPECT_EQ(out.values[1], -std::numeric_limits<float>::infinity());
  // NaN differs even from itself, so the values are checked one by one and not as a vector.
  EXPECT_TRUE(std::isnan(out.values[2]));
}

// The output pointer may name one of the inputs, so a function has to finish reading before it
// overwrites anything, or build its result apart and put it in place at the end.
TEST(PlainTensorOutput, MayBeAnInput) {
  std::string error;
  PlainTensor a = counting({2, 3});
  // The broadcast result is larger than the input it overwrites.
  ASSERT_TRUE(binaryTensor(PlainTensor{{2, 1, 1}, {100, 200}}, a, BinaryOp::Add, &a, &error)) << error;
  EXPECT_EQ(a.dims, (std::vector<int64_t>{2, 2, 3}));
  EXPECT_EQ(a.values, (std::vector<float>{100, 101, 102, 103, 104, 105, 200, 201, 202, 203, 204, 205}));
  PlainTensor s = counting({2, 3});
  // Reversing directly in the input would write 2 over the leading 0 and end the row as 2, 1, 2.
  ASSERT_TRUE(sliceTensor(s, {-1}, {kMin}, {1}, {-1}, &s, &error)) << error;
  EXPECT_EQ(s.values, (std::vector<float>{2, 1, 0, 5, 4, 3}));
  PlainTensor c = counting({1, 2});
  const PlainTensor d = counting({1, 1}, 1, 9);
  // c is the second and third input and also the output. Writing the 9 first would overwrite its
  // own 0, which is still needed twice.
  ASSERT_TRUE(concatTensors({&d, &c, &c}, 1, &c, &error)) << error;
  EXPECT_EQ(c.values, (std::vector<float>{9, 0, 1, 0, 1}));
  PlainTensor r = counting({2, 3});
  ASSERT_TRUE(reshapeTensor(r, {3, -1}, false, &r, &error)) << error;
  EXPECT_EQ(r.dims, (std::vector<int64_t>{3, 2}));
  EXPECT_EQ(r.values, counting({6}).values);
}

TEST(PlainTensorOutput, ReusedOutputTakesTheNewShapeAndValues) {
  // An output kept from a larger earlier result must not keep stale values or dims.
  PlainTensor out = counting({4, 5}, 1, 1000);
  std::string error;
  // Columns 1 and 2 of each row stay, 4 values where out held 20, so the old tail has to go as
  // well.
  ASSERT_TRUE(sliceTensor(counting({2, 3}), {1}, {3}, {1}, {}, &out, &error)) << error;
  EXPECT_EQ(out.dims, (std::vector<int64_t>{2, 2}));
  EXPECT_EQ(out.values, (std::vector<float>{1, 2, 4, 5}));
  ASSERT_TRUE(binaryTensor(counting({3}), PlainTensor{{}, {2}}, BinaryOp::Mul, &out, &error)) << error;
  EXPECT_EQ(out.dims, (std::vector<int64_t>{3}));
  EXPECT_EQ(out.values, (std::vector<float>{0, 2, 4}));
}

TEST(BinaryTensor, RefusesShapesThatDoNotBroadcastAndShortValues) {
  PlainTensor out;
  std::string error;
  // The last axes are matched first, so [2] meets the 3 and not the 2 it would fit.
  EXPECT_FALSE(binaryTensor(counting({2, 3}), counting({2}), BinaryOp::Add, &out, &error));
  EXPECT_EQ(error, "Add: cannot broadcast [2, 3] with [2]");
  EXPECT_FALSE(binaryTensor(counting({4, 1}), counting({3, 2}), BinaryOp::Mul, &out, &error));
  EXPECT_EQ(error, "Mul: cannot broadcast [4, 1] with [3, 2]");
  // The value count is checked against the shape, because walking 6 elements of a vector of 2
  // would read past its end.
  EXPECT_FALSE(binaryTensor(PlainTensor{{2, 3}, {1, 2}}, counting({3}), BinaryOp::Div, &out, &error));
  EXPECT_EQ(error, "Div: the input holds 2 values but its shape [2, 3] has 6");
  EXPECT_FALSE(binaryTensor(counting({3}), PlainTensor{{-1}, {}}, BinaryOp::Sub, &out, &error));
  EXPECT_EQ(error, "Sub: negative dimension in [-1]");
  // Empty, yet its other dimensions overflow when multiplied into strides.
  EXPECT_FALSE(binaryTensor(PlainTensor{{0, kMax, 2}, {}}, counting({2}), BinaryOp::Add, &out, &error));
  EXPECT_EQ(error, "Add: shape [0, 9223372036854775807, 2] is too large");
}

TEST(ConcatTensors, JoinsAlongAMiddleOrNegativeAxis) {
  const PlainTensor a = counting({2, 1, 3});
  const PlainTensor b = counting({2, 2, 3}, 1, 100);
  // Axis -2 of three is axis 1, so both rounds expect the same result. For each index of the
  // leading axis, 3 values of a are followed by 6 of b, which is why 0, 1, 2 leads on to 100 to
  // 105 and not to 3.
  for (int64_t axis : {1, -2}) {
    PlainTensor out;
    std::string error;
    ASSERT_TRUE(concatTensors({&a, &b}, axis, &out, &error)) << error;
    EXPECT_EQ(out.dims, (std::vector<int64_t>{2, 3, 3}));
    EXPECT_EQ(out.values, (std::vector<float>{0, 1, 2, 100, 101, 102, 103, 104, 105, 3, 4, 5, 106, 107, 108, 109,
                                              110, 111}));
  }
  const PlainTensor c = counting({2, 2});
  const PlainTensor d = counting({2, 1}, 1, 50);
  // Adds no column, 2 + 1 + 0 = 3, yet its other dimension is 2 like the rest.
  const PlainTensor empty{{2, 0}, {}};
  PlainTensor out;
  std::string error;
  ASSERT_TRUE(concatTensors({&c, &d, &empty}, -1, &out, &error)) << error;
  EXPECT_EQ(out.dims, (std::vector<int64_t>{2, 3}));
  EXPECT_EQ(out.values, (std::vector<float>{0, 1, 50, 2, 3, 51}));
}

TEST(ConcatTensors, RefusesMismatchedOrMissingInputs) {
  const PlainTensor a = counting({2, 1, 3});
  const PlainTensor b = counting({2, 2, 4});
  const PlainTensor flat = counting({6});
  const PlainTensor scalar{{}, {1}};
  struct Case {
    std::vector<const PlainTensor*> inputs;
    int64_t axis;
    const char* expected;
  };
  // Shapes are held against the first input's in the axes that are not joined: a and b may differ
  // in axis 1, and it is 3 against 4 in the last that fails. flat fails by its rank, although it
  // also holds 6 values. A scalar has no axis to join along, so axis 0 does not exist for it.
  const Case cases[] = {
      {{}, 0, "Concat: no inputs"},
      {{&a, nullptr}, 0, "Concat: a missing input"},
      {{&a, &b}, 1, "Concat: shape [2, 2, 4] does not match [2, 1, 3] outside axis 1"},
      {{&a, &flat}, 0, "Concat: shape [6] does not match [2, 1, 3] outside axis 0"},
      {{&a, &a}, 3, "Concat: axis 3 is outside shape [2, 1, 3]"},
      {{&a, &a}, -4, "Concat: axis -4 is outside shape [2, 1, 3]"},
      {{&scalar, &scalar}, 0, "Concat: cannot concatenate scalars"},
  };
  for (const Case& c : cases) {
    PlainTensor out;
    std::string error;
    EXPECT_FALSE(concatTensors(c.inputs, c.axis, &out, &error));
    EXPECT_EQ(error, c.expected);
  }
}

}  // namespace
