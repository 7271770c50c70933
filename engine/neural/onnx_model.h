// A reader for the ONNX model files the detector ships: the graph's nodes, attributes,
// weights and the names and shapes of its inputs and outputs, read straight from the
// protobuf wire format so that the engine needs no protobuf library. It reads what a
// network of convolutions and element-wise operations uses and no more: sub-graphs,
// sparse and external tensors are refused with a reason rather than half read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrig::neural {

// ONNX element types the reader keeps the values of (TensorProto.DataType numbers).
constexpr int32_t kOnnxFloat = 1;
constexpr int32_t kOnnxInt32 = 6;
constexpr int32_t kOnnxInt64 = 7;

struct OnnxTensor {
  std::string name;
  std::vector<int64_t> dims;
  int32_t dataType = 0;
  std::vector<float> floats;   // kOnnxFloat
  std::vector<int64_t> ints;   // kOnnxInt64, and kOnnxInt32 widened
  int64_t elementCount() const;  // product of dims, 1 for a scalar
};

// AttributeProto.AttributeType numbers.
enum class OnnxAttributeType : int32_t {
  Undefined = 0, Float = 1, Int = 2, String = 3, Tensor = 4, Graph = 5,
  Floats = 6, Ints = 7, Strings = 8, Tensors = 9, Graphs = 10,
};

struct OnnxAttribute {
  std::string name;
  OnnxAttributeType type = OnnxAttributeType::Undefined;
  float f = 0.0f;
  int64_t i = 0;
  std::string s;
  std::vector<float> floats;
  std::vector<int64_t> ints;
  std::shared_ptr<OnnxTensor> tensor;  // type Tensor
};

struct OnnxNode {
  std::string name;
  std::string opType;
  std::string domain;
  std::vector<std::string> inputs;   // an empty name is an omitted optional input
  std::vector<std::string> outputs;
  std::vector<OnnxAttribute> attributes;
  const OnnxAttribute* attribute(std::string_view attributeName) const;  // null when absent
};

struct OnnxValueInfo {
  std::string name;
  int32_t elementType = 0;
  std::vector<int64_t> dims;  // -1 for a dimension given by name or not given
};

struct OnnxGraph {
  std::vector<OnnxNode> nodes;              // in the file's (topological) order
  std::vector<OnnxTensor> initializers;
  std::vector<OnnxValueInfo> inputs;        // as listed; may include initializers' names
  std::vector<OnnxValueInfo> outputs;
  int64_t opsetVersion = 0;                 // of the default ("" or "ai.onnx") domain
  const OnnxTensor* initializer(std::string_view tensorName) const;  // null when absent
};

// Reads a whole model. On failure returns false, leaves `graph` empty and says why in
// `error` (may be null), e.g. "onnx: truncated varint at byte 1234".
bool readOnnxModel(const void* bytes, size_t size, OnnxGraph* graph, std::string* error);

}  // namespace tallyrig::neural
