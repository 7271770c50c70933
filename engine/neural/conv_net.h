// The card detector's network on oneDNN: a model read from its ONNX file is built once, for
// one input size, into a chain of oneDNN primitives (convolutions with their activation and
// residual addition fused in, additions, nearest up-sampling) in the memory layouts oneDNN
// chooses for this processor, followed by the output head's small operations on plain
// tensors. It runs only what such a network is made of: a model with any other operation is
// refused at build time with the reason, so the caller can run it another way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "neural/onnx_model.h"

namespace tallyrig::neural {

struct ConvNetOutput {
  const float* data = nullptr;  // row-major; valid until the next run or the net's end
  std::vector<int64_t> dims;
};

class ConvNet {
 public:
  ConvNet();
  ~ConvNet();
  ConvNet(ConvNet&&) noexcept;
  ConvNet& operator=(ConvNet&&) noexcept;
  ConvNet(const ConvNet&) = delete;
  ConvNet& operator=(const ConvNet&) = delete;

  // Builds the graph for one [1, C, inputHeight, inputWidth] input (C from the graph), to run
  // on `threads` threads. False, with the reason in `error` (may be null), for a graph this
  // runtime does not run; the net is then empty.
  bool build(const OnnxGraph& graph, int32_t inputHeight, int32_t inputWidth, int32_t threads,
             std::string* error);
  bool built() const;

  // Runs one NCHW float input of the built size and hands back the graph's first output.
  bool run(const float* input, ConvNetOutput* output, std::string* error);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tallyrig::neural
