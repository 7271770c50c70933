/*
 * Reshapes, slices, combines and joins dense float arrays held as a shape plus a flat row-major
 * buffer. The four public functions follow one path: validate each input with checkInput, work out
 * and check the result's shape, and only then write the result. Slice, the binary operations and
 * concatenation choose their destination through resultFor, size it, fill it front to back, and
 * close with finishResult; reshape needs neither helper because the order of the values does not
 * change. Slice and broadcasting walk the outer axes with nextPosition and handle the last axis in
 * a plain inner loop. Nothing is shared between calls, and every refusal goes through fail.
 */
#include "neural/plain_tensor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

namespace tallyrig::neural {

// An empty dims gives 1, which is why a scalar holds one value. The product is not checked for
// overflow here, so for an input it is meaningful only after checkInput has accepted the shape.
int64_t PlainTensor::elementCount() const {
  int64_t count = 1;
  for (int64_t dim : dims) count *= dim;
  return count;
}

namespace {

std::string shapeText(const std::vector<int64_t>& dims) {
  std::string text = "[";
  for (size_t i = 0; i < dims.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(dims[i]);
  }
  return text + "]";
}

// Returns false in every case so that a caller can refuse with a single return statement.
bool fail(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
  return false;
}

// A tensor whose values do not fill its shape would send the loops below past its end,
// so every operation checks its inputs first.
bool checkInput(const char* operation, const PlainTensor& tensor, std::string* error) {
  // The product of the non-zero dimensions must fit too: with a 0 among them the tensor is
  // empty, but the loops still multiply the other dimensions into strides and blocks.
  int64_t nonZeroProduct = 1;
  bool empty = false;
  for (int64_t dim : tensor.dims) {
    if (dim < 0) return fail(error, std::string(operation) + ": negative dimension in " + shapeText(tensor.dims));
    if (dim == 0) {
      empty = true;
      continue;
    }
    // Dividing the limit keeps the test itself from overflowing. For dims [2^62, 4] the second
    // step compares 2^62 with max / 4, which is just under 2^61, and refuses before multiplying.
    // The divisor is positive because 0 and negative values were handled above.
    if (nonZeroProduct > std::numeric_limits<int64_t>::max() / dim) {
      return fail(error, std::string(operation) + ": shape " + shapeText(tensor.dims) + " is too large");
    }
    nonZeroProduct *= dim;
  }
  const int64_t count = empty ? 0 : nonZeroProduct;
  // A scalar has no dimensions, so its count is 1 and it must hold exactly one value.
  if (static_cast<int64_t>(tensor.values.size()) != count) {
    return fail(error, std::string(operation) + ": the input holds " + std::to_string(tensor.values.size()) +
                           " values but its shape " + shapeText(tensor.dims) + " has " + std::to_string(count));
  }
  return true;
}

std::vector<int64_t> rowMajorStrides(const std::vector<int64_t>& dims) {
  std::vector<int64_t> strides(dims.size(), 1);
  // Works from the last axis to the first: dims [2, 3, 4] give strides [12, 4, 1]. Rank 0 and rank
  // 1 never enter the loop.
  for (size_t i = dims.size(); i-- > 1;) strides[i - 1] = strides[i] * dims[i];
  return strides;
}

// Steps the multi-index `position` (one entry per axis in `dims`) to the next row-major
// position, skipping the last `innerAxes` axes; false once it wraps round.
bool nextPosition(std::vector<int64_t>* position, const std::vector<int64_t>& dims, size_t innerAxes) {
  // With dims [2, 3, 4] and innerAxes 1 the positions run [0,0,0], [0,1,0], [0,2,0], [1,0,0] and
  // so on, six in all. innerAxes must not exceed the rank, or the unsigned subtraction wraps. At
  // rank 1 there is no outer axis, so the first call returns false and a do-while body runs
  // exactly once.
  for (size_t axis = dims.size() - innerAxes; axis-- > 0;) {
    if (++(*position)[axis] < dims[axis]) return true;
    (*position)[axis] = 0;
  }
  return false;
}

// Results go straight into `out`, so that a caller keeping its tensors from frame to frame
// reuses their storage; only where `out` is also an input is the result built aside and
// moved in at the end. Every check comes before the first write, so a refused call leaves
// `out` as it was.
PlainTensor& resultFor(PlainTensor* out, const std::vector<const PlainTensor*>& inputs, PlainTensor* aside) {
  // Compares addresses, not contents: what matters is whether writing the output would overwrite
  // values still to be read.
  for (const PlainTensor* input : inputs) {
    if (input == out) return *aside;
  }
  return *out;
}

void finishResult(PlainTensor* out, PlainTensor& result, PlainTensor* aside) {
  // Runs only after the loops have finished reading, since the move replaces an input's storage.
  // When the result was built directly in `out` there is nothing left to do.
  if (&result == aside) *out = std::move(*aside);
}

// ---- Slice ----

struct AxisRange {
  // Index in the input of the first element taken; with a negative step this is the highest one.
  // Element k of the result comes from start + k * step.
  int64_t start = 0;
  int64_t step = 1;
  int64_t count = 0;
};

// Turns one axis's start, end and step into a first index and a count. The step must not be 0,
// because the count divides by it.
AxisRange clampedRange(int64_t dim, int64_t start, int64_t end, int64_t step) {
  AxisRange range;
  if (dim == 0) return range;
  // A step as long as the dimension takes at most one value, like any longer one;
  // bounding it keeps the index arithmetic below from overflowing.
  step = std::clamp(step, -dim, dim);
  // Huge negative indices (INT64_MIN for "from the very end") stay far below zero after
  // the dimension is added, and huge positive ones are left alone: both are clamped next.
  if (start < 0) start += dim;
  if (end < 0) end += dim;
  if (step > 0) {
    start = std::clamp<int64_t>(start, 0, dim);
    end = std::clamp<int64_t>(end, 0, dim);
    // Rounds up the distance over the step. For dim 5, start 1, a huge end and step 2, end becomes
    // 5 and the count is 3 / 2 + 1 = 2, for indices 1 and 3.
    range.count = end > start ? (end - start - 1) / step + 1 : 0;
  } else {
    start = std::clamp<int64_t>(start, 0, dim - 1);
    // Walking backwards, the exclusive end has to be able to reach -1 or index 0 could not be
    // taken. For dim 5, start -1, end INT64_MIN and step -2, start is 4, end is -1 and the count
    // is 4 / 2 + 1 = 3: indices 4, 2, 0. A given end of -1 means index 4 instead, as dim was
    // already added to it.
    end = std::clamp<int64_t>(end, -1, dim - 1);
    range.count = start > end ? (start - end - 1) / -step + 1 : 0;
  }
  range.start = start;
  range.step = step;
  return range;
}

// ---- element-wise arithmetic ----

template <typename Apply>
void broadcastLoop(const PlainTensor& a, const PlainTensor& b, const std::vector<int64_t>& outDims, Apply apply,
                   std::vector<float>* outValues) {
  // The output must already be sized to the product of outDims; this loop only fills it.
  const int64_t count = static_cast<int64_t>(outValues->size());
  float* out = outValues->data();
  const float* av = a.values.data();
  const float* bv = b.values.data();
  // The do-while below runs its body once before testing anything, so an empty result has to leave
  // here.
  if (count == 0) return;
  if (a.dims == b.dims) {
    for (int64_t i = 0; i < count; ++i) out[i] = apply(av[i], bv[i]);
    return;
  }
  // A single value has only dimensions of 1, so the output has as many values as `a` in the same
  // order, even when `b` has the higher rank.
  if (b.values.size() == 1) {
    const float scalar = bv[0];
    for (int64_t i = 0; i < count; ++i) out[i] = apply(av[i], scalar);
    return;
  }
  if (a.values.size() == 1) {
    const float scalar = av[0];
    for (int64_t i = 0; i < count; ++i) out[i] = apply(scalar, bv[i]);
    return;
  }
  // Each operand's stride along each output axis, 0 where it is broadcast.
  const size_t rank = outDims.size();
  auto broadcastStrides = [&](const std::vector<int64_t>& dims) {
    // Padding on the left lines the axes up from the right. For dims [3] in a rank 3 output,
    // padded is [1, 1, 3] with strides [3, 3, 1], and clearing the axes of size 1 leaves [0, 0,
    // 1], so the same three values are read again for each outer position.
    std::vector<int64_t> padded(rank - dims.size(), 1);
    padded.insert(padded.end(), dims.begin(), dims.end());
    std::vector<int64_t> strides = rowMajorStrides(padded);
    for (size_t axis = 0; axis < rank; ++axis) {
      if (padded[axis] == 1) strides[axis] = 0;
    }
    return strides;
  };
  const std::vector<int64_t> aStrides = broadcastStrides(a.dims);
  const std::vector<int64_t> bStrides = broadcastStrides(b.dims);
  // The rank is at least 1 here: two scalars have equal dims and returned above.
  const int64_t inner = outDims[rank - 1];
  const int64_t aInner = aStrides[rank - 1];
  const int64_t bInner = bStrides[rank - 1];
  std::vector<int64_t> position(rank, 0);
  do {
    int64_t aOffset = 0;
    int64_t bOffset = 0;
    for (size_t axis = 0; axis + 1 < rank; ++axis) {
      aOffset += position[axis] * aStrides[axis];
      bOffset += position[axis] * bStrides[axis];
    }
    // Combining [2, 1] with [3] gives a [2, 3] output with strides [1, 0] and [0, 1]. On the
    // second row aOffset is 1 and bOffset is 0, so a[1] is paired with b[0], b[1] and b[2].
    for (int64_t i = 0; i < inner; ++i) out[i] = apply(av[aOffset + i * aInner], bv[bOffset + i * bInner]);
    out += inner;
  } while (nextPosition(&position, outDims, 1));
}

const char* binaryName(BinaryOp op) {
  switch (op) {
    case BinaryOp::Add: return "Add";
    case BinaryOp::Sub: return "Sub";
    case BinaryOp::Mul: return "Mul";
    case BinaryOp::Div: return "Div";
  }
  // Reached only for a value that is none of the enumerators.
  return "Binary";
}

}  // namespace

bool reshapeTensor(const PlainTensor& in, const std::vector<int64_t>& shape, bool allowZero, PlainTensor* out,
                   std::string* error) {
  if (!checkInput("Reshape", in, error)) return false;
  const std::string cannot =
      "Reshape: cannot reshape " + std::to_string(in.values.size()) + " values to " + shapeText(shape);
  std::vector<int64_t> dims = shape;
  int64_t inferredAxis = -1;
  int64_t knownCount = 1;
  bool hasZero = false;
  for (size_t axis = 0; axis < dims.size(); ++axis) {
    // The inferred axis stays out of knownCount, and its entry is filled in once all the others
    // are known.
    if (dims[axis] == -1) {
      if (inferredAxis >= 0) return fail(error, cannot + " (more than one -1)");
      inferredAxis = static_cast<int64_t>(axis);
      continue;
    }
    if (dims[axis] < -1) return fail(error, cannot + " (negative dimension)");
    // Without allowZero the copied dimension may itself be 0, which then makes knownCount 0. With
    // allowZero the 0 is kept as a real empty dimension.
    if (dims[axis] == 0) {
      if (allowZero) {
        hasZero = true;
      } else {
        if (axis >= in.dims.size()) return fail(error, cannot + " (0 past the input's rank)");
        dims[axis] = in.dims[axis];
      }
    }
    if (dims[axis] > 0 && knownCount > std::numeric_limits<int64_t>::max() / dims[axis]) {
      return fail(error, cannot);
    }
    knownCount *= dims[axis];
  }
  // Tested after the loop because the 0 and the -1 may come in either order.
  if (hasZero && inferredAxis >= 0) return fail(error, cannot + " (0 and -1 together with allowzero)");
  const int64_t count = in.elementCount();
  if (inferredAxis >= 0) {
    // The zero test must come first, as the remainder would otherwise divide by zero. For 24
    // values of shape [2, 3, 4] and a request of [0, -1, 4], knownCount is 2 * 4 = 8 and the -1
    // becomes 3.
    if (knownCount == 0 || count % knownCount != 0) return fail(error, cannot);
    dims[inferredAxis] = count / knownCount;
  } else if (knownCount != count) {
    return fail(error, cannot);
  }
  // In place, only the shape changes. Assigning a vector from its own iterators is not allowed, so
  // that case has to be skipped.
  if (out != &in) out->values.assign(in.values.begin(), in.values.end());
  out->dims = std::move(dims);
  return true;
}

bool sliceTensor(const PlainTensor& in, const std::vector<int64_t>& starts, const std::vector<int64_t>& ends,
                 const std::vector<int64_t>& axes, const std::vector<int64_t>& steps, PlainTensor* out,
                 std::string* error) {
  if (!checkInput("Slice", in, error)) return false;
  const size_t sliced = starts.size();
  if (ends.size() != sliced || (!axes.empty() && axes.size() != sliced) || (!steps.empty() && steps.size() != sliced)) {
    return fail(error, "Slice: starts, ends, axes and steps differ in length (" + std::to_string(starts.size()) +
                           ", " + std::to_string(ends.size()) + ", " + std::to_string(axes.size()) + ", " +
                           std::to_string(steps.size()) + ")");
  }
  const int64_t rank = static_cast<int64_t>(in.dims.size());
  if (axes.empty() && static_cast<int64_t>(sliced) > rank) {
    return fail(error, "Slice: " + std::to_string(sliced) + " starts for an input of shape " + shapeText(in.dims));
  }
  std::vector<AxisRange> ranges(in.dims.size());
  // Axes the node does not name keep their full extent.
  for (size_t axis = 0; axis < in.dims.size(); ++axis) ranges[axis] = {0, 1, in.dims[axis]};
  std::vector<bool> seen(in.dims.size(), false);
  for (size_t i = 0; i < sliced; ++i) {
    int64_t axis = axes.empty() ? static_cast<int64_t>(i) : axes[i];
    if (axis < -rank || axis >= rank) {
      return fail(error, "Slice: axis " + std::to_string(axis) + " is outside shape " + shapeText(in.dims));
    }
    if (axis < 0) axis += rank;
    // Checked after negative axes are converted, so that -1 and 2 count as the same axis at rank
    // 3.
    if (seen[axis]) return fail(error, "Slice: axis " + std::to_string(axis) + " is given twice");
    seen[axis] = true;
    const int64_t step = steps.empty() ? 1 : steps[i];
    if (step == 0) return fail(error, "Slice: step 0 on axis " + std::to_string(axis));
    ranges[axis] = clampedRange(in.dims[axis], starts[i], ends[i], step);
  }

  PlainTensor aside;
  PlainTensor& result = resultFor(out, {&in}, &aside);
  result.dims.resize(in.dims.size());
  for (size_t axis = 0; axis < in.dims.size(); ++axis) result.dims[axis] = ranges[axis].count;
  // Must precede taking the data pointer below, since resizing can move the storage.
  result.values.resize(static_cast<size_t>(result.elementCount()));
  if (!result.values.empty()) {
    // A scalar has no last axis, and dims.size() - 1 would wrap round. No axis can have been named
    // for it, so its value is copied as it is.
    if (in.dims.empty()) {
      result.values[0] = in.values[0];
    } else {
      const std::vector<int64_t> strides = rowMajorStrides(in.dims);
      const size_t last = in.dims.size() - 1;
      const AxisRange& innerRange = ranges[last];
      float* target = result.values.data();
      std::vector<int64_t> position(in.dims.size(), 0);
      do {
        int64_t offset = 0;
        for (size_t axis = 0; axis < last; ++axis) {
          // Position counts elements of the result; start and step map it to an index of the
          // input, and the stride turns that into a distance in the flat buffer.
          offset += (ranges[axis].start + position[axis] * ranges[axis].step) * strides[axis];
        }
        const float* source = in.values.data() + offset + innerRange.start;
        // Consecutive elements can be copied as one block. The ranges cannot overlap, because a
        // result that shares its tensor with the input is built aside.
        if (innerRange.step == 1) {
          std::memcpy(target, source, static_cast<size_t>(innerRange.count) * sizeof(float));
        } else {
          // With a negative step, source points at the highest index taken and k * step reads
          // backwards from it.
          for (int64_t k = 0; k < innerRange.count; ++k) target[k] = source[k * innerRange.step];
        }
        target += innerRange.count;
      } while (nextPosition(&position, result.dims, 1));
    }
  }
  finishResult(out, result, &aside);
  return true;
}

bool binaryTensor(const PlainTensor& a, const PlainTensor& b, BinaryOp op, PlainTensor* out, std::string* error) {
  const char* name = binaryName(op);
  if (!checkInput(name, a, error) || !checkInput(name, b, error)) return false;
  const size_t rank = std::max(a.dims.size(), b.dims.size());
  std::vector<int64_t> dims(rank, 1);
  for (size_t i = 0; i < rank; ++i) {
    // Dimensions line up from the right; a missing one counts as 1.
    const int64_t da = i < a.dims.size() ? a.dims[a.dims.size() - 1 - i] : 1;
    const int64_t db = i < b.dims.size() ? b.dims[b.dims.size() - 1 - i] : 1;
    // A 0 stretches like any other size: 0 with 1 gives 0, while 0 with 5 is refused.
    if (da != db && da != 1 && db != 1) {
      return fail(error, std::string(name) + ": cannot broadcast " + shapeText(a.dims) + " with " + shapeText(b.dims));
    }
    // Shapes [8, 1, 6] and [7, 1] give [8, 7, 6].
    dims[rank - 1 - i] = da == 1 ? db : da;
  }
  PlainTensor aside;
  PlainTensor& result = resultFor(out, {&a, &b}, &aside);
  result.dims = std::move(dims);
  result.values.resize(static_cast<size_t>(result.elementCount()));
  // Choosing the operation here gives each one its own instantiation of the loop, with no branch
  // per value.
  switch (op) {
    case BinaryOp::Add: broadcastLoop(a, b, result.dims, [](float x, float y) { return x + y; }, &result.values); break;
    case BinaryOp::Sub: broadcastLoop(a, b, result.dims, [](float x, float y) { return x - y; }, &result.values); break;
    case BinaryOp::Mul: broadcastLoop(a, b, result.dims, [](float x, float y) { return x * y; }, &result.values); break;
    case BinaryOp::Div: broadcastLoop(a, b, result.dims, [](float x, float y) { return x / y; }, &result.values); break;
  }
  finishResult(out, result, &aside);
  return true;
}

bool concatTensors(const std::vector<const PlainTensor*>& inputs, int64_t axis, PlainTensor* out,
                   std::string* error) {
  if (inputs.empty()) return fail(error, "Concat: no inputs");
  for (const PlainTensor* input : inputs) {
    if (input == nullptr) return fail(error, "Concat: a missing input");
    if (!checkInput("Concat", *input, error)) return false;
  }
  const std::vector<int64_t>& first = inputs[0]->dims;
  const int64_t rank = static_cast<int64_t>(first.size());
  if (rank == 0) return fail(error, "Concat: cannot concatenate scalars");
  if (axis < -rank || axis >= rank) {
    return fail(error, "Concat: axis " + std::to_string(axis) + " is outside shape " + shapeText(first));
  }
  if (axis < 0) axis += rank;
  std::vector<int64_t> dims = first;
  // Starts at 0 because the loop below adds every input's extent, the first one's included.
  dims[axis] = 0;
  for (const PlainTensor* input : inputs) {
    bool agrees = static_cast<int64_t>(input->dims.size()) == rank;
    // The rank comparison above stops this loop at once for an input with fewer axes, so the index
    // stays in bounds.
    for (int64_t i = 0; agrees && i < rank; ++i) agrees = i == axis || input->dims[i] == first[i];
    if (!agrees) {
      return fail(error, "Concat: shape " + shapeText(input->dims) + " does not match " + shapeText(first) +
                             " outside axis " + std::to_string(axis));
    }
    dims[axis] += input->dims[axis];
  }
  // The result is `outer` repetitions of one block from each input in turn. Joining [2, 3] and [2,
  // 5] along axis 1 gives outer 2, inner 1 and blocks of 3 and 5 values, so each output row takes
  // 3 from the first and 5 from the second.
  int64_t outer = 1;
  for (int64_t i = 0; i < axis; ++i) outer *= first[i];
  int64_t inner = 1;
  for (int64_t i = axis + 1; i < rank; ++i) inner *= first[i];

  PlainTensor aside;
  PlainTensor& result = resultFor(out, inputs, &aside);
  result.dims = std::move(dims);
  result.values.resize(static_cast<size_t>(result.elementCount()));
  float* target = result.values.data();
  for (int64_t o = 0; o < outer; ++o) {
    for (const PlainTensor* input : inputs) {
      const int64_t block = input->dims[axis] * inner;
      // An empty input may have a null data pointer, which memcpy does not accept even for zero
      // bytes.
      if (block == 0) continue;
      std::memcpy(target, input->values.data() + o * block, static_cast<size_t>(block) * sizeof(float));
      target += block;
    }
  }
  finishResult(out, result, &aside);
  return true;
}

}  // namespace tallyrig::neural
