// Small dense float tensors in row-major order and the ONNX operations the detector's
// output head applies to them after its last convolution (reshape, slice, element-wise
// arithmetic with broadcasting, concatenation). The head works on a few hundred thousand
// values, so plain loops are enough; the convolutions and the head's exponent and logistic
// run on oneDNN (conv_net.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tallyrig::neural {

struct PlainTensor {
  std::vector<int64_t> dims;   // empty for a scalar
  std::vector<float> values;   // product of dims values, row-major
  int64_t elementCount() const;
};

enum class BinaryOp { Add, Sub, Mul, Div };

// Each returns false and says why in `error` (may be null) for shapes the operation does not
// accept; `out` may be one of the inputs only where noted.

// ONNX Reshape: 0 copies the input's dimension, one -1 is inferred; allowZero is opset 14's flag.
bool reshapeTensor(const PlainTensor& in, const std::vector<int64_t>& shape, bool allowZero, PlainTensor* out,
                   std::string* error);
// ONNX Slice (opset 10+): starts/ends/axes/steps as given to the node (axes and steps may be
// empty: all axes in order, steps of 1); negative indices count from the end and are clamped.
bool sliceTensor(const PlainTensor& in, const std::vector<int64_t>& starts, const std::vector<int64_t>& ends,
                 const std::vector<int64_t>& axes, const std::vector<int64_t>& steps, PlainTensor* out,
                 std::string* error);
// Numpy-style multidirectional broadcasting.
bool binaryTensor(const PlainTensor& a, const PlainTensor& b, BinaryOp op, PlainTensor* out, std::string* error);
// ONNX Concat along `axis` (negative counts from the end); all other dimensions must agree.
bool concatTensors(const std::vector<const PlainTensor*>& inputs, int64_t axis, PlainTensor* out,
                   std::string* error);

}  // namespace tallyrig::neural
