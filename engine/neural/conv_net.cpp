/*
 * Turns an ONNX graph into a list of recorded steps, most of them oneDNN primitives on the CPU,
 * and replays that list for each input image. Building walks the nodes in graph order: each looks
 * up its inputs by name, appends its steps and registers its result under a name that later nodes
 * look up. A table of readers, filled before the walk, decides which operations fold into an
 * earlier step and when a buffer can take another tensor. The convolutional part works in layouts
 * oneDNN picks, the output head on row-major tensors. A run needs a successful build first, and
 * its result lives in memory the net owns.
 */
#include "neural/conv_net.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <oneapi/dnnl/dnnl.hpp>
#include <set>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "neural/plain_tensor.h"

// GNU OpenMP's own call (libgomp, the runtime oneDNN's threads belong to), declared here so
// that a compiler without OpenMP support builds this file too.
extern "C" void omp_set_num_threads(int count);

namespace tallyrig::neural {
namespace {

using Dims = dnnl::memory::dims;
using Tag = dnnl::memory::format_tag;
constexpr auto kF32 = dnnl::memory::data_type::f32;
// Stands for a reader after the last node. As the largest index it wins every maximum in lastUse,
// so a graph output's buffer is not handed on, and it fails the "before node index" test in
// deadBefore.
constexpr size_t kGraphOutputUse = std::numeric_limits<size_t>::max();

// A failure while building: its text becomes the build's error.
struct Unsupported : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One named tensor of the graph while it is built: a oneDNN memory in the layout its producer
// chose (an activation), or a plain row-major tensor (constants and the output head).
struct Value {
  // Selects the valid half of the struct: memory and dims when true, plain when false.
  bool activation = false;
  dnnl::memory memory;       // activation
  Dims dims;                 // activation: N, C, H, W
  // Points into State::plains, which owns the tensor.
  PlainTensor* plain = nullptr;
  bool constant = false;     // plain and known when the net is built
  std::vector<int64_t> ints; // a constant integer tensor's exact values (shapes, slice bounds)
  // Kept apart from ints because an integer tensor may be empty, which an empty vector alone could
  // not tell from a float tensor.
  bool integer = false;
  // The pixels belong to the caller of run, so deadBefore refuses to have this memory written
  // over.
  bool graphInput = false;
};

std::string dimsText(const std::vector<int64_t>& dims) {
  std::string text = "[";
  for (size_t i = 0; i < dims.size(); ++i) text += (i ? ", " : "") + std::to_string(dims[i]);
  return text + "]";
}

// The fallback applies only when the attribute is absent. One that is present comes back whatever
// its length, so callers check the size before indexing.
std::vector<int64_t> attributeInts(const OnnxNode& node, std::string_view name, std::vector<int64_t> fallback) {
  const OnnxAttribute* a = node.attribute(name);
  return a != nullptr ? a->ints : fallback;
}

std::string attributeText(const OnnxNode& node, std::string_view name, std::string fallback) {
  const OnnxAttribute* a = node.attribute(name);
  return a != nullptr ? a->s : fallback;
}

}  // namespace

// The recorded steps capture this object's address, so it must stay where it was created. ConvNet
// holds it by pointer, and moving a net moves only that pointer.
struct ConvNet::State {
  dnnl::engine engine{dnnl::engine::kind::cpu, 0};
  dnnl::stream stream{engine};
  int32_t threads = 1;
  // Created without data; run points it at the caller's pixels. Copies of a dnnl::memory share one
  // underlying object, so the copies held in step arguments see the new pointer too.
  dnnl::memory input;
  // A deque, because appending to it leaves existing elements in place: values, steps and output
  // all hold raw pointers to these tensors.
  std::deque<PlainTensor> plains;
  // Activation memory comes from buffers whose tensors have all been read: the maps run to
  // megabytes each on the full frame, and most are read by the next step or two only.
  struct FreeMemory {
    // Matches the std::aligned_alloc in allocate.
    void operator()(void* data) const { std::free(data); }
  };
  struct Buffer {
    std::unique_ptr<void, FreeMemory> data;  // on cache lines, as oneDNN's own memory is
    size_t bytes = 0;
    size_t busyUntil = 0;  // the last node that reads what it holds
  };
  // The vector may move its Buffer entries as it grows, but the blocks they own keep their
  // addresses, and those are what the recorded memories point at.
  std::vector<Buffer> buffers;
  std::vector<std::function<void()>> steps;
  const PlainTensor* output = nullptr;

  // Build-time only.
  const OnnxGraph* graph = nullptr;
  // The node builders hold references to entries while adding others. An unordered_map keeps
  // references valid through a rehash, though not iterators.
  std::unordered_map<std::string, Value> values;
  // Reading nodes by tensor name, one entry per input slot: Add(x, x) lists its node twice, so x
  // does not count as having a sole use.
  std::unordered_map<std::string, std::vector<size_t>> uses;
  // Nodes already carried out as a post-operation of an earlier step; buildNode skips them.
  std::set<size_t> fused;

  void countUses();
  Value& value(const std::string& name);
  Value& setConstant(const std::string& name, const OnnxTensor& tensor);
  PlainTensor& constantOf(const std::string& name, const OnnxNode& node);
  std::vector<int64_t> constantInts(const std::string& name, const OnnxNode& node);
  size_t lastUse(const std::string& name) const;
  dnnl::memory allocate(const dnnl::memory::desc& desc, size_t index, size_t busyUntil);
  void keepBusy(const dnnl::memory& memory, size_t busyUntil);
  dnnl::memory inLayout(const Value& v, const dnnl::memory::desc& desc, size_t index);
  void addPrimitive(dnnl::primitive primitive, std::unordered_map<int, dnnl::memory> args);
  Value& setActivation(const std::string& name, dnnl::memory memory);
  PlainTensor& setPlain(const std::string& name);
  PlainTensor& plainOf(const std::string& name);
  bool soleUseIs(const std::string& name, const char* opType, size_t* user) const;
  void fuseFollowingRelu(std::string* resultName, dnnl::post_ops* postOps);
  bool deadBefore(const Value& v, const std::string& name, size_t index, size_t reader) const;

  void buildNode(size_t index);
  void buildConv(size_t index);
  void buildActivationAdd(size_t index);
  void buildResize(size_t index);
  void buildPlainNode(size_t index);
};

void ConvNet::State::countUses() {
  for (size_t i = 0; i < graph->nodes.size(); ++i) {
    for (const std::string& name : graph->nodes[i].inputs) {
      if (!name.empty()) uses[name].push_back(i);
    }
  }
  // Every declared output is marked, though build returns only the first, so none of them is fused
  // away or overwritten.
  for (const OnnxValueInfo& out : graph->outputs) uses[out.name].push_back(kGraphOutputUse);
}

// Initializers are registered on first use. A name found in neither place ends the build, which is
// also what happens when a node comes before the one producing its input.
Value& ConvNet::State::value(const std::string& name) {
  auto found = values.find(name);
  if (found != values.end()) return found->second;
  const OnnxTensor* init = graph->initializer(name);
  if (init == nullptr) throw Unsupported("no tensor named \"" + name + "\"");
  return setConstant(name, *init);
}

// Integer tensors keep their exact values beside the float copy: a slice end of INT64_MAX
// does not survive a float.
Value& ConvNet::State::setConstant(const std::string& name, const OnnxTensor& tensor) {
  PlainTensor& plain = plains.emplace_back();
  plain.dims = tensor.dims;
  Value& v = values[name];
  // Clears whatever an entry of the same name held, so that no stale flag or memory remains.
  v = Value{};
  if (tensor.dataType == kOnnxFloat) {
    plain.values = tensor.floats;
  } else if (tensor.dataType == kOnnxInt64 || tensor.dataType == kOnnxInt32) {
    plain.values.assign(tensor.ints.begin(), tensor.ints.end());
    v.ints = tensor.ints;
    v.integer = true;
  } else {
    throw Unsupported("tensor \"" + name + "\" has element type " + std::to_string(tensor.dataType));
  }
  v.plain = &plain;
  v.constant = true;
  return v;
}

// Constant covers initializers, Constant nodes and head results computed from constants alone.
// Activations are not constant, so plain is set whenever the check passes.
PlainTensor& ConvNet::State::constantOf(const std::string& name, const OnnxNode& node) {
  Value& v = value(name);
  if (!v.constant) throw Unsupported(node.opType + " needs \"" + name + "\" known before the net runs");
  return *v.plain;
}

// Results folded from constants hold floats only and have integer unset, so a shape computed by
// other nodes is refused here even though constantOf accepts it.
std::vector<int64_t> ConvNet::State::constantInts(const std::string& name, const OnnxNode& node) {
  constantOf(name, node);
  const Value& v = values.at(name);
  if (!v.integer) throw Unsupported(node.opType + " needs integers in \"" + name + "\"");
  return v.ints;
}

// Only records; nothing executes until run. The closure keeps its own memory handles, which lets
// build drop the name table afterwards.
void ConvNet::State::addPrimitive(dnnl::primitive primitive, std::unordered_map<int, dnnl::memory> args) {
  steps.push_back([this, primitive = std::move(primitive), args = std::move(args)]() {
    primitive.execute(stream, args);
  });
}

size_t ConvNet::State::lastUse(const std::string& name) const {
  auto found = uses.find(name);
  // A tensor nobody reads gets 0, which frees its buffer for the next node.
  if (found == uses.end() || found->second.empty()) return 0;
  return *std::max_element(found->second.begin(), found->second.end());
}

// Memory for a tensor node `index` writes and nodes up to `busyUntil` read: in the smallest
// buffer that is large enough and that only nodes before `index` still read, else a new one.
dnnl::memory ConvNet::State::allocate(const dnnl::memory::desc& desc, size_t index, size_t busyUntil) {
  const size_t bytes = desc.get_size();
  Buffer* chosen = nullptr;
  for (Buffer& buffer : buffers) {
    // Strictly before: a buffer last read by node 5 is available from node 6 on, because node 5
    // may still be reading it while writing its result. Among the buffers that fit, the smallest
    // wins, which keeps large ones for large maps.
    if (buffer.busyUntil < index && buffer.bytes >= bytes && (chosen == nullptr || buffer.bytes < chosen->bytes)) {
      chosen = &buffer;
    }
  }
  if (chosen == nullptr) {
    Buffer& fresh = buffers.emplace_back();
    constexpr size_t kAlignment = 64;
    // aligned_alloc wants a multiple of the alignment, so 100 bytes become 128, and an empty
    // tensor still gets 64.
    fresh.data.reset(std::aligned_alloc(kAlignment, std::max<size_t>((bytes + kAlignment - 1) / kAlignment, 1) * kAlignment));
    if (!fresh.data) throw std::bad_alloc();
    fresh.bytes = bytes;
    chosen = &fresh;
  }
  chosen->busyUntil = busyUntil;
  // The memory object only borrows the block; the entry in buffers owns it.
  return dnnl::memory(desc, engine, chosen->data.get());
}

// A tensor written in place over another keeps that buffer until its own last reader.
void ConvNet::State::keepBusy(const dnnl::memory& memory, size_t busyUntil) {
  for (Buffer& buffer : buffers) {
    // The buffer is recognised by its address, and its time is only ever extended. If the addend
    // was last read by node 9 and the sum is read up to node 12, busyUntil goes from 9 to 12.
    if (buffer.data.get() == memory.get_data_handle()) buffer.busyUntil = std::max(buffer.busyUntil, busyUntil);
  }
}

// Returns the tensor itself when the layout already fits. Otherwise it records a reorder, so it
// has to be called before the consuming primitive is added, or that primitive would read the copy
// before it is filled.
dnnl::memory ConvNet::State::inLayout(const Value& v, const dnnl::memory::desc& desc, size_t index) {
  if (v.memory.get_desc() == desc) return v.memory;
  // The copy is busy for this node alone: the node's own output cannot land in it, while the next
  // node may reuse it.
  dnnl::memory converted = allocate(desc, index, index);
  addPrimitive(dnnl::reorder(v.memory, converted), {{DNNL_ARG_FROM, v.memory}, {DNNL_ARG_TO, converted}});
  return converted;
}

Value& ConvNet::State::setActivation(const std::string& name, dnnl::memory memory) {
  Value& v = values[name];
  v = Value{};
  v.activation = true;
  // Read before the handle is moved away on the next line.
  v.dims = memory.get_desc().dims();
  v.memory = std::move(memory);
  return v;
}

// The new entry is neither constant nor integer; buildPlainNode sets constant afterwards where it
// applies.
PlainTensor& ConvNet::State::setPlain(const std::string& name) {
  PlainTensor& tensor = plains.emplace_back();
  Value& v = values[name];
  v = Value{};
  v.plain = &tensor;
  return tensor;
}

// The plain form of a tensor, reordering an activation into row-major order (once).
PlainTensor& ConvNet::State::plainOf(const std::string& name) {
  Value& v = value(name);
  if (!v.activation) return *v.plain;
  // The added control character keeps the key apart from ordinary tensor names. A second reader
  // finds the copy under it and records no further reorder.
  const std::string plainName = name + "\x1f" "plain";
  auto found = values.find(plainName);
  if (found != values.end()) return *found->second.plain;
  PlainTensor& tensor = setPlain(plainName);
  tensor.dims.assign(v.dims.begin(), v.dims.end());
  // Sized here for good: the oneDNN memory below keeps the raw address of these values, so
  // resizing them later would leave it dangling. Until the first run they are zeros, because the
  // reorder is only recorded.
  tensor.values.assign(static_cast<size_t>(tensor.elementCount()), 0.0f);
  dnnl::memory rowMajor({v.dims, kF32, Tag::nchw}, engine, tensor.values.data());
  Value& source = values.at(name);
  addPrimitive(dnnl::reorder(source.memory, rowMajor), {{DNNL_ARG_FROM, source.memory}, {DNNL_ARG_TO, rowMajor}});
  return tensor;
}

bool ConvNet::State::soleUseIs(const std::string& name, const char* opType, size_t* user) const {
  auto found = uses.find(name);
  // A tensor that is also a graph output must exist by itself, so its value may not vanish into a
  // fused step.
  if (found == uses.end() || found->second.size() != 1 || found->second[0] == kGraphOutputUse) return false;
  *user = found->second[0];
  return graph->nodes[*user].opType == opType;
}

// A ReLU that alone reads the result becomes the step's last post-operation, and its output
// the result's name.
void ConvNet::State::fuseFollowingRelu(std::string* resultName, dnnl::post_ops* postOps) {
  size_t relu = 0;
  if (!soleUseIs(*resultName, "Relu", &relu)) return;
  // Slope 0 for negative inputs makes this max(x, 0). Post-operations apply in the order they are
  // appended, so a sum has to be in the list before this call.
  postOps->append_eltwise(1.0f, dnnl::algorithm::eltwise_relu, 0.0f, 0.0f);
  // Marking the node and renaming the result belong together: the node will not run, and later
  // nodes look up the ReLU's output name.
  fused.insert(relu);
  *resultName = graph->nodes[relu].outputs.at(0);
}

// Whether every reader of `v` but `reader` comes before node `index`, so that its memory may
// be written over there.
bool ConvNet::State::deadBefore(const Value& v, const std::string& name, size_t index, size_t reader) const {
  if (!v.activation || v.graphInput) return false;
  auto found = uses.find(name);
  if (found == uses.end()) return false;
  // Take an addend read by nodes 3 and 7, with the convolution at 6 and the Add at 7: 3 comes
  // before 6 and 7 is the reader, so it may be overwritten. A read at 6 itself refuses, which
  // keeps a convolution from writing over its own source.
  return std::all_of(found->second.begin(), found->second.end(),
                     [&](size_t use) { return use == reader || use < index; });
}

// Picks the path by operation and by the form of the inputs. An Add or Relu that does not work
// purely on activations, such as an Add with a constant, falls through to the row-major path.
void ConvNet::State::buildNode(size_t index) {
  if (fused.count(index) != 0) return;
  const OnnxNode& node = graph->nodes[index];
  if (!node.domain.empty() && node.domain != "ai.onnx") throw Unsupported("operation domain \"" + node.domain + "\"");
  if (node.opType == "Conv") return buildConv(index);
  if (node.opType == "Resize") return buildResize(index);
  // Equal dims are required because buildActivationAdd does not broadcast.
  if (node.opType == "Add" && node.inputs.size() == 2 && value(node.inputs[0]).activation &&
      value(node.inputs[1]).activation && value(node.inputs[0]).dims == value(node.inputs[1]).dims) {
    return buildActivationAdd(index);
  }
  if (node.opType == "Relu" && node.inputs.size() == 1 && value(node.inputs[0]).activation) {
    const Value& in = value(node.inputs[0]);
    dnnl::eltwise_forward::primitive_desc pd(
        {dnnl::prop_kind::forward_inference, dnnl::algorithm::eltwise_relu, in.memory.get_desc(), 0.0f, 0.0f},
        engine);
    // The input is read by this node, so its buffer is still busy and the result cannot be placed
    // over it.
    dnnl::memory out = allocate(pd.dst_desc(), index, lastUse(node.outputs.at(0)));
    addPrimitive(dnnl::eltwise_forward(pd), {{DNNL_ARG_SRC, in.memory}, {DNNL_ARG_DST, out}});
    setActivation(node.outputs.at(0), out);
    return;
  }
  buildPlainNode(index);
}

// A convolution, with a following ReLU fused in, and a residual addition written in place
// over the other addend when nothing reads that addend afterwards.
void ConvNet::State::buildConv(size_t index) {
  const OnnxNode& node = graph->nodes[index];
  if (node.inputs.size() < 2 || node.outputs.size() != 1) throw Unsupported("Conv with unexpected inputs");
  const Value& src = value(node.inputs[0]);
  if (!src.activation || src.dims.size() != 4) throw Unsupported("Conv on a tensor that is not an image");
  // Taken from the initializers directly, because the weights are repacked during the build;
  // weights made by another node are refused.
  const OnnxTensor* weights = graph->initializer(node.inputs[1]);
  if (weights == nullptr || weights->dataType != kOnnxFloat || weights->dims.size() != 4) {
    throw Unsupported("Conv weights that are not a constant 4-D float tensor");
  }
  const OnnxAttribute* group = node.attribute("group");
  if (group != nullptr && group->i != 1) throw Unsupported("grouped Conv");
  if (attributeText(node, "auto_pad", "NOTSET") != "NOTSET") throw Unsupported("Conv with auto_pad");
  const std::vector<int64_t> strides = attributeInts(node, "strides", {1, 1});
  // Order is top, left, bottom, right.
  const std::vector<int64_t> pads = attributeInts(node, "pads", {0, 0, 0, 0});
  const std::vector<int64_t> dilations = attributeInts(node, "dilations", {1, 1});
  if (strides.size() != 2 || pads.size() != 4 || dilations.size() != 2) throw Unsupported("Conv that is not 2-D");
  const int64_t oc = weights->dims[0], ic = weights->dims[1], kh = weights->dims[2], kw = weights->dims[3];
  if (ic != src.dims[1]) throw Unsupported("Conv weights for " + std::to_string(ic) + " channels");
  // Height 640 with a 3-pixel kernel, stride 2, padding 1 on both sides and dilation 1: (640 + 2 -
  // 3) / 2 + 1 = 319 + 1 = 320.
  const int64_t oh = (src.dims[2] + pads[0] + pads[2] - ((kh - 1) * dilations[0] + 1)) / strides[0] + 1;
  const int64_t ow = (src.dims[3] + pads[1] + pads[3] - ((kw - 1) * dilations[1] + 1)) / strides[1] + 1;
  if (oh <= 0 || ow <= 0) throw Unsupported("Conv output of no pixels");
  const Dims dstDims{src.dims[0], oc, oh, ow};

  // What follows the convolution decides the post-operations and the name of the result.
  std::string resultName = node.outputs[0];
  dnnl::post_ops postOps;
  // Stays empty unless the residual case below applies; later code tests it to choose between the
  // addend's memory and a new allocation.
  dnnl::memory inPlaceDst;
  size_t user = 0;
  if (soleUseIs(resultName, "Relu", &user)) {
    fuseFollowingRelu(&resultName, &postOps);
  } else if (soleUseIs(resultName, "Add", &user) && graph->nodes[user].inputs.size() == 2) {
    const OnnxNode& add = graph->nodes[user];
    const std::string& otherName = add.inputs[0] == resultName ? add.inputs[1] : add.inputs[0];
    auto other = values.find(otherName);
    // The addend must already be built. When both addends are convolutions, the first one finds
    // the other missing and stays separate, and the second then writes over it. Matching dims rule
    // out broadcasting and also plain tensors, whose Value::dims is empty.
    if (otherName != resultName && other != values.end() && other->second.dims == dstDims &&
        deadBefore(other->second, otherName, index, user)) {
      inPlaceDst = other->second.memory;
      // The convolution adds its result to what the destination already holds, which is the other
      // addend.
      postOps.append_sum(1.0f);
      fused.insert(user);
      // Renamed before looking for a ReLU, so that the one found reads the sum and is applied
      // after it.
      resultName = add.outputs.at(0);
      fuseFollowingRelu(&resultName, &postOps);
    }
  }
  dnnl::primitive_attr attr;
  attr.set_post_ops(postOps);

  // "any" leaves the layout to oneDNN; inLayout then converts the source if its producer chose
  // another.
  const dnnl::memory::desc anySrc(src.dims, kF32, Tag::any);
  const dnnl::memory::desc anyWeights({oc, ic, kh, kw}, kF32, Tag::any);
  const dnnl::memory::desc biasDesc({oc}, kF32, Tag::x);
  // Writing in place fixes the layout to the addend's, since its present contents take part in the
  // sum.
  const dnnl::memory::desc dstDesc = inPlaceDst ? inPlaceDst.get_desc() : dnnl::memory::desc(dstDims, kF32, Tag::any);
  const bool hasBias = node.inputs.size() > 2 && !node.inputs[2].empty();
  const Dims strideDims{strides[0], strides[1]};
  // ONNX counts a dense kernel as dilation 1, oneDNN as 0.
  const Dims dilationDims{dilations[0] - 1, dilations[1] - 1};
  const Dims padLeft{pads[0], pads[1]}, padRight{pads[2], pads[3]};
  dnnl::convolution_forward::primitive_desc pd;
  if (hasBias) {
    pd = {{dnnl::prop_kind::forward_inference, dnnl::algorithm::convolution_direct, anySrc, anyWeights, biasDesc,
           dstDesc, strideDims, dilationDims, padLeft, padRight},
          attr, engine};
  } else {
    pd = {{dnnl::prop_kind::forward_inference, dnnl::algorithm::convolution_direct, anySrc, anyWeights, dstDesc,
           strideDims, dilationDims, padLeft, padRight},
          attr, engine};
  }

  // Weights (and bias) go into the convolution's own layout once, here.
  dnnl::memory userWeights({{oc, ic, kh, kw}, kF32, Tag::oihw}, engine, const_cast<float*>(weights->floats.data()));
  dnnl::memory packedWeights(pd.weights_desc(), engine);
  // Executed now instead of recorded, so runs do not repeat it and do not need the graph's own
  // weights.
  dnnl::reorder(userWeights, packedWeights).execute(stream, userWeights, packedWeights);
  std::unordered_map<int, dnnl::memory> args{{DNNL_ARG_SRC, inLayout(src, pd.src_desc(), index)},
                                             {DNNL_ARG_WEIGHTS, packedWeights}};
  if (hasBias) {
    const PlainTensor& bias = constantOf(node.inputs[2], node);
    // One bias value per output channel.
    if (bias.elementCount() != oc) throw Unsupported("Conv bias of " + std::to_string(bias.elementCount()) + " values");
    dnnl::memory biasMemory(biasDesc, engine);
    std::copy(bias.values.begin(), bias.values.end(), static_cast<float*>(biasMemory.get_data_handle()));
    args[DNNL_ARG_BIAS] = biasMemory;
  }
  dnnl::memory dst;
  if (inPlaceDst) {
    dst = inPlaceDst;
    // The buffer was reserved only for the addend's readers; without this a later node could take
    // it while the sum is still needed.
    keepBusy(dst, lastUse(resultName));
  } else {
    // Comes after inLayout, so a converted source already occupies its buffer and the output goes
    // elsewhere.
    dst = allocate(pd.dst_desc(), index, lastUse(resultName));
  }
  args[DNNL_ARG_DST] = dst;
  addPrimitive(dnnl::convolution_forward(pd), std::move(args));
  setActivation(resultName, dst);
}

// Handles the additions that buildConv did not absorb. The result takes the layout of the first
// input, and the second is reordered if it differs.
void ConvNet::State::buildActivationAdd(size_t index) {
  const OnnxNode& node = graph->nodes[index];
  const Value& a = value(node.inputs[0]);
  const Value& b = value(node.inputs[1]);
  std::string resultName = node.outputs.at(0);
  dnnl::post_ops postOps;
  // Has to come before set_post_ops, which takes the list as it stands, and before lastUse, which
  // needs the final name.
  fuseFollowingRelu(&resultName, &postOps);
  dnnl::primitive_attr attr;
  attr.set_post_ops(postOps);
  const dnnl::memory::desc desc = a.memory.get_desc();
  dnnl::binary::primitive_desc pd({dnnl::algorithm::binary_add, desc, desc, desc}, attr, engine);
  const dnnl::memory second = inLayout(b, desc, index);
  dnnl::memory out = allocate(pd.dst_desc(), index, lastUse(resultName));
  addPrimitive(dnnl::binary(pd), {{DNNL_ARG_SRC_0, a.memory}, {DNNL_ARG_SRC_1, second}, {DNNL_ARG_DST, out}});
  setActivation(resultName, out);
}

// Nearest up-sampling by whole factors, the way a "floor" / "asymmetric" resize picks pixels.
void ConvNet::State::buildResize(size_t index) {
  const OnnxNode& node = graph->nodes[index];
  const Value& src = value(node.inputs.at(0));
  if (!src.activation || src.dims.size() != 4) throw Unsupported("Resize of a tensor that is not an image");
  // The fallbacks are the ONNX defaults, so a node that leaves out the coordinate or rounding mode
  // is refused rather than treated as asymmetric and floor.
  if (attributeText(node, "mode", "nearest") != "nearest" ||
      attributeText(node, "coordinate_transformation_mode", "half_pixel") != "asymmetric" ||
      attributeText(node, "nearest_mode", "round_prefer_floor") != "floor") {
    throw Unsupported("Resize other than nearest, asymmetric, floor");
  }
  Dims dstDims = src.dims;
  // Scales win when they have four values; an empty scales tensor leads to sizes instead.
  if (node.inputs.size() > 2 && !node.inputs[2].empty() && constantOf(node.inputs[2], node).elementCount() == 4) {
    const PlainTensor& scales = constantOf(node.inputs[2], node);
    for (size_t axis = 0; axis < 4; ++axis) {
      const float factor = scales.values[axis];
      // 2.0 survives the round trip through an integer, 1.5 comes back as 1.0 and is refused, and
      // 0.5 already fails the first test.
      if (factor < 1.0f || factor != static_cast<float>(static_cast<int64_t>(factor))) {
        throw Unsupported("Resize by a factor that is not a whole number");
      }
      dstDims[axis] = src.dims[axis] * static_cast<int64_t>(factor);
    }
  } else if (node.inputs.size() > 3 && !node.inputs[3].empty()) {
    const std::vector<int64_t> sizes = constantInts(node.inputs[3], node);
    if (sizes.size() != 4) throw Unsupported("Resize sizes of another rank");
    for (size_t axis = 0; axis < 4; ++axis) {
      // From 20 pixels, 40 is accepted; 50 leaves a remainder of 10 and is refused.
      if (sizes[axis] < src.dims[axis] || sizes[axis] % src.dims[axis] != 0) {
        throw Unsupported("Resize by a factor that is not a whole number");
      }
      dstDims[axis] = sizes[axis];
    }
  } else {
    throw Unsupported("Resize without scales or sizes");
  }
  if (dstDims[0] != src.dims[0] || dstDims[1] != src.dims[1]) throw Unsupported("Resize across batch or channels");
  // For whole factors oneDNN's nearest rule picks the same pixels: with factor 2, outputs 0 and 1
  // take input 0, and outputs 2 and 3 take input 1.
  dnnl::resampling_forward::primitive_desc pd(
      {dnnl::prop_kind::forward_inference, dnnl::algorithm::resampling_nearest, src.memory.get_desc(),
       dnnl::memory::desc(dstDims, kF32, Tag::any)},
      engine);
  dnnl::memory out = allocate(pd.dst_desc(), index, lastUse(node.outputs.at(0)));
  addPrimitive(dnnl::resampling_forward(pd), {{DNNL_ARG_SRC, src.memory}, {DNNL_ARG_DST, out}});
  setActivation(node.outputs.at(0), out);
}

// The output head: small operations on row-major tensors after the last convolution.
void ConvNet::State::buildPlainNode(size_t index) {
  const OnnxNode& node = graph->nodes[index];
  const std::string& op = node.opType;
  if (node.outputs.size() != 1) throw Unsupported(op + " with " + std::to_string(node.outputs.size()) + " outputs");
  if (op == "Constant") {
    const OnnxAttribute* a = node.attribute("value");
    if (a == nullptr || a->tensor == nullptr) throw Unsupported("Constant without a tensor value");
    setConstant(node.outputs[0], *a->tensor);
    return;
  }
  std::vector<const PlainTensor*> inputs;
  // An activation among the inputs gets its reorder recorded here, ahead of this node's own step.
  // Omitted optional inputs stay in the list as null to keep positions intact.
  for (const std::string& name : node.inputs) inputs.push_back(name.empty() ? nullptr : &plainOf(name));
  if (inputs.empty() || inputs[0] == nullptr) throw Unsupported(op + " without its first input");
  const PlainTensor* in = inputs[0];
  PlainTensor* out = &setPlain(node.outputs[0]);
  // One closure serves both the trial at build time and every later run. It captures tensor
  // pointers by value and reports a failure through its string.
  std::function<bool(std::string*)> compute;
  if (op == "Reshape") {
    if (inputs.size() != 2 || inputs[1] == nullptr) throw Unsupported("Reshape without a shape");
    const std::vector<int64_t> shape = constantInts(node.inputs[1], node);
    const bool allowZero = node.attribute("allowzero") != nullptr && node.attribute("allowzero")->i != 0;
    compute = [=](std::string* e) { return reshapeTensor(*in, shape, allowZero, out, e); };
  } else if (op == "Slice") {
    if (inputs.size() < 3) throw Unsupported("Slice without starts and ends");
    // An omitted parameter becomes an empty list. Those given must be known at build time, so the
    // slice bounds are fixed for all runs.
    auto param = [&](size_t i) {
      return i < node.inputs.size() && !node.inputs[i].empty() ? constantInts(node.inputs[i], node)
                                                               : std::vector<int64_t>{};
    };
    const auto starts = param(1), ends = param(2), axes = param(3), steps_ = param(4);
    compute = [=](std::string* e) { return sliceTensor(*in, starts, ends, axes, steps_, out, e); };
  } else if (op == "Add" || op == "Sub" || op == "Mul" || op == "Div") {
    if (inputs.size() != 2 || inputs[1] == nullptr) throw Unsupported(op + " without two inputs");
    const BinaryOp binary = op == "Add" ? BinaryOp::Add : op == "Sub" ? BinaryOp::Sub
                            : op == "Mul" ? BinaryOp::Mul : BinaryOp::Div;
    const PlainTensor* other = inputs[1];
    compute = [=](std::string* e) { return binaryTensor(*in, *other, binary, out, e); };
  } else if (op == "Relu" || op == "Exp" || op == "Sigmoid") {
    // On oneDNN too: the class scores' logistic over a whole grid is worth its vector code and threads.
    const dnnl::algorithm algorithm = op == "Relu"  ? dnnl::algorithm::eltwise_relu
                                      : op == "Exp" ? dnnl::algorithm::eltwise_exp
                                                    : dnnl::algorithm::eltwise_logistic;
    // The primitive is made for a fixed length. An empty tensor gets length 1 just so that it can
    // be created; the closure returns before executing it.
    const dnnl::memory::desc row({std::max<int64_t>(in->elementCount(), 1)}, kF32, Tag::x);
    const dnnl::eltwise_forward primitive(dnnl::eltwise_forward::primitive_desc(
        {dnnl::prop_kind::forward_inference, algorithm, row, 0.0f, 0.0f}, engine));
    dnnl::memory src(row, engine, nullptr), dst(row, engine, nullptr);
    compute = [this, in, out, primitive, src, dst](std::string*) mutable {
      out->dims = in->dims;
      out->values.resize(in->values.size());
      if (in->values.empty()) return true;
      // Addresses are set on each call, because the resize above may have moved the output values.
      src.set_data_handle(const_cast<float*>(in->values.data()));
      dst.set_data_handle(out->values.data());
      primitive.execute(stream, {{DNNL_ARG_SRC, src}, {DNNL_ARG_DST, dst}});
      // The next head operation reads these values directly as floats, outside the stream.
      stream.wait();
      return true;
    };
  } else if (op == "Concat") {
    const OnnxAttribute* axis = node.attribute("axis");
    if (axis == nullptr) throw Unsupported("Concat without an axis");
    if (std::find(inputs.begin(), inputs.end(), nullptr) != inputs.end()) throw Unsupported("Concat of a missing input");
    const int64_t axisValue = axis->i;
    compute = [=](std::string* e) { return concatTensors(inputs, axisValue, out, e); };
  } else {
    throw Unsupported("operation " + op);
  }
  // Run once now: a shape fault shows at build time, and the next step sees the real shape.
  std::string fault;
  // Inputs that come from activations are still zeros at this point, so only the resulting shape
  // matters; for constant inputs the result is already final.
  if (!compute(&fault)) throw Unsupported(fault);
  const bool allConstant = std::all_of(node.inputs.begin(), node.inputs.end(), [&](const std::string& name) {
    return name.empty() || (values.count(name) != 0 && values.at(name).constant);
  });
  // Nothing can change between runs, so no step is recorded. Marking the result constant lets
  // later nodes fold in turn.
  if (allConstant) {
    values[node.outputs[0]].constant = true;
    return;
  }
  steps.push_back([this, compute = std::move(compute)]() {
    // The inputs may come from primitives recorded earlier, which must have finished before plain
    // code reads them.
    stream.wait();
    std::string fault;
    if (!compute(&fault)) throw std::runtime_error(fault);
  });
}

// These members are defaulted here because destroying the state needs the complete State type. A
// net that has been moved from reports built() as false.
ConvNet::ConvNet() = default;
ConvNet::~ConvNet() = default;
ConvNet::ConvNet(ConvNet&&) noexcept = default;
ConvNet& ConvNet::operator=(ConvNet&&) noexcept = default;

bool ConvNet::built() const { return state_ != nullptr; }

bool ConvNet::build(const OnnxGraph& graph, int32_t inputHeight, int32_t inputWidth, int32_t threads,
                    std::string* error) {
  // The old net goes first, so after a failed build the object is unbuilt and does not keep
  // running the previous graph.
  state_.reset();
  auto state = std::make_unique<State>();
  try {
    State& s = *state;
    s.graph = &graph;
    s.threads = std::max(threads, 1);
    // Set before any primitive is created, since oneDNN plans its work for the thread count in
    // force at that moment.
    omp_set_num_threads(s.threads);
    s.countUses();
    const OnnxValueInfo* input = nullptr;
    for (const OnnxValueInfo& candidate : graph.inputs) {
      // ONNX graphs may list initializers among their inputs; only the one without stored values
      // is the image.
      if (graph.initializer(candidate.name) == nullptr) {
        if (input != nullptr) throw Unsupported("more than one input");
        input = &candidate;
      }
    }
    if (input == nullptr || input->dims.size() != 4 || input->dims[1] <= 0) {
      throw Unsupported("no image input of known channels");
    }
    // A height or width of 0 or less in the graph means it is left open and takes any size; a
    // positive one must match exactly.
    if (inputHeight <= 0 || inputWidth <= 0 || (input->dims[2] > 0 && input->dims[2] != inputHeight) ||
        (input->dims[3] > 0 && input->dims[3] != inputWidth)) {
      throw Unsupported("input " + dimsText(input->dims) + " cannot take " + std::to_string(inputHeight) + " x " +
                        std::to_string(inputWidth));
    }
    if (graph.outputs.empty()) throw Unsupported("no output");
    // The batch size is fixed at 1 whatever the graph says, and the data pointer stays null until
    // run supplies it.
    s.input = dnnl::memory({{1, input->dims[1], inputHeight, inputWidth}, kF32, Tag::nchw}, s.engine, nullptr);
    s.setActivation(input->name, s.input).graphInput = true;
    for (size_t i = 0; i < graph.nodes.size(); ++i) s.buildNode(i);
    // If the output is an activation, this appends the final reorder, so it must follow the loop
    // over the nodes.
    s.output = &s.plainOf(graph.outputs[0].name);
    s.stream.wait();
    // The steps hold their own handles and the constants were copied, so neither these tables nor
    // the caller's graph is needed after the build.
    s.values.clear();
    s.uses.clear();
    s.graph = nullptr;
  } catch (const std::exception& e) {
    if (error != nullptr) *error = std::string("network: ") + e.what();
    return false;
  }
  // Reached only when the whole graph was accepted; a partly built state is discarded with the
  // local pointer.
  state_ = std::move(state);
  return true;
}

// The input must hold channels x height x width floats in planar order, for the sizes given to
// build; the length is not checked. Runs on one net must not overlap, because they share the
// buffers and the input handle.
bool ConvNet::run(const float* input, ConvNetOutput* output, std::string* error) {
  if (!state_ || input == nullptr || output == nullptr) {
    if (error != nullptr) *error = "network: not built";
    return false;
  }
  State& s = *state_;
  try {
    // OpenMP's thread count belongs to the calling thread, so each run sets its own.
    omp_set_num_threads(s.threads);
    // The cast only satisfies oneDNN's interface; the steps read this memory and do not write to
    // it.
    s.input.set_data_handle(const_cast<float*>(input));
    for (const auto& step : s.steps) {
      step();
    }
    s.stream.wait();
  } catch (const std::exception& e) {
    if (error != nullptr) *error = std::string("network: ") + e.what();
    return false;
  }
  // Points into the net's own tensor, so the next run overwrites the data, and rebuilding or
  // destroying the net ends its life. Callers who need it longer must copy it.
  output->data = s.output->values.data();
  output->dims = s.output->dims;
  return true;
}

}  // namespace tallyrig::neural
