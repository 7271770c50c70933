// The detector head's tensor operations after the last convolution, at the largest grid
// the engine runs (N = 12800 cells): reshape, three slices, scale and shift of the centres,
// exponent of the sizes, logistic of the scores, concatenation.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "neural/plain_tensor.h"

namespace {

using tallyrig::neural::BinaryOp;
using tallyrig::neural::PlainTensor;
using tallyrig::neural::UnaryOp;

constexpr int64_t kCells = 12800;
constexpr int64_t kRows = 32;

constexpr int kRepetitions = 15;

void medianOfRepetitions(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
}

PlainTensor filled(std::vector<int64_t> dims) {
  PlainTensor tensor{std::move(dims), {}};
  tensor.values.resize(static_cast<size_t>(tensor.elementCount()));
  for (size_t i = 0; i < tensor.values.size(); ++i) tensor.values[i] = static_cast<float>(i % 97) * 0.05f - 2.4f;
  return tensor;
}

void BM_HeadOperations(benchmark::State& state) {
  const auto threads = static_cast<int32_t>(state.range(0));
  const PlainTensor conv = filled({1, kRows, kCells, 1});
  const PlainTensor centres = filled({1, 2, kCells});
  const PlainTensor eight{{}, {8}};
  const PlainTensor sixteen{{}, {16}};
  std::string error;
  // Kept across frames, as the runtime keeps them, so their storage is reused.
  PlainTensor rows, xy, wh, scores, out;
  for (auto _ : state) {
    tallyrig::neural::reshapeTensor(conv, {1, kRows, -1}, false, &rows, &error);
    tallyrig::neural::sliceTensor(rows, {0}, {2}, {1}, {1}, &xy, &error);
    tallyrig::neural::binaryTensor(xy, eight, BinaryOp::Mul, &xy, &error);
    tallyrig::neural::binaryTensor(xy, centres, BinaryOp::Add, &xy, &error);
    tallyrig::neural::sliceTensor(rows, {2}, {4}, {1}, {1}, &wh, &error);
    tallyrig::neural::unaryInPlace(&wh, UnaryOp::Exp, threads);
    tallyrig::neural::binaryTensor(wh, sixteen, BinaryOp::Mul, &wh, &error);
    tallyrig::neural::sliceTensor(rows, {4}, {kRows}, {1}, {1}, &scores, &error);
    tallyrig::neural::unaryInPlace(&scores, UnaryOp::Sigmoid, threads);
    tallyrig::neural::concatTensors({&xy, &wh, &scores}, 1, &out, &error);
    benchmark::DoNotOptimize(out.values.data());
  }
}
BENCHMARK(BM_HeadOperations)->Arg(1)->Arg(4)->Apply(medianOfRepetitions);

// Broadcasting along the last axis: [1, 2, N] + [2, 1], the general path.
void BM_BroadcastLastAxis(benchmark::State& state) {
  const PlainTensor a = filled({1, 2, kCells});
  const PlainTensor b{{2, 1}, {0.5f, 1.5f}};
  std::string error;
  PlainTensor out;
  for (auto _ : state) {
    tallyrig::neural::binaryTensor(a, b, BinaryOp::Add, &out, &error);
    benchmark::DoNotOptimize(out.values.data());
  }
}
BENCHMARK(BM_BroadcastLastAxis)->Apply(medianOfRepetitions);

// The largest single step: the logistic of the 28 score rows.
void BM_SigmoidScores(benchmark::State& state) {
  const auto threads = static_cast<int32_t>(state.range(0));
  const PlainTensor scores = filled({1, kRows - 4, kCells});
  for (auto _ : state) {
    PlainTensor work = scores;
    tallyrig::neural::unaryInPlace(&work, UnaryOp::Sigmoid, threads);
    benchmark::DoNotOptimize(work.values.data());
  }
}
BENCHMARK(BM_SigmoidScores)->Arg(1)->Arg(4)->Apply(medianOfRepetitions);

}  // namespace

BENCHMARK_MAIN();
