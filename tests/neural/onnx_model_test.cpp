/*
 * Feeds byte strings to readOnnxModel and checks both the graph it builds and the way it refuses.
 * Small encoders produce protobuf fields, and since a length-prefixed field wraps a finished body,
 * messages are composed from the inside out. A packed detector file supplies the realistic input:
 * it is loaded once, compared with known contents, then cut short and damaged byte by byte.
 * Refusals share one contract, an error starting with "onnx: " and an emptied graph.
 */
#include "neural/onnx_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tallyrig::neural {
namespace {

// Protobuf wire bytes built by hand, for the cases a real export never writes.
std::string varint(uint64_t value) {
  // Seven bits go out at a time, lowest group first, and the top bit marks that another byte
  // follows: 300 leaves 44 with 2 still to come, so it becomes 0xAC 0x02. Testing at the bottom of
  // the loop lets zero still produce one byte; otherwise its tag would have no value behind it.
  std::string out;
  do {
    uint8_t byte = value & 0x7Fu;
    value >>= 7;
    if (value != 0) byte |= 0x80u;
    out.push_back(static_cast<char>(byte));
  } while (value != 0);
  return out;
}
std::string tag(uint32_t field, uint32_t wireType) { return varint(uint64_t{field} << 3 | wireType); }
// The cast keeps a negative number's two's-complement bits, so -1 takes ten bytes, as protobuf
// writes plain int32 and int64 fields, with no zigzag step.
std::string num(uint32_t field, int64_t value) { return tag(field, 0) + varint(static_cast<uint64_t>(value)); }
// Serves strings, nested messages and packed lists alike, as all three share wire type 2. The
// length is taken from the body, so nothing can be added once it is wrapped.
std::string bytes(uint32_t field, const std::string& body) { return tag(field, 2) + varint(body.size()) + body; }
std::string le32(uint32_t bits) {
  std::string out;
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((bits >> (8 * k)) & 0xFFu));
  return out;
}
std::string floatBits(float value) {
  uint32_t bits = 0;
  // Copies the bit pattern; a cast to uint32_t would convert the value and turn 0.5 into 0.
  std::memcpy(&bits, &value, 4);
  return le32(bits);
}
std::string fixed32(uint32_t field, float value) { return tag(field, 5) + floatBits(value); }
// The length in front counts bytes and not values: {-7, 1, 2147483647} makes a body of 10 + 1 + 5
// = 16 bytes.
std::string packedVarints(uint32_t field, const std::vector<int64_t>& values) {
  std::string body;
  for (int64_t value : values) body += varint(static_cast<uint64_t>(value));
  return bytes(field, body);
}
std::string packedFloats(uint32_t field, const std::vector<float>& values) {
  std::string body;
  for (float value : values) body += floatBits(value);
  return bytes(field, body);
}
std::string opset11() { return bytes(8, num(2, 11)); }
// The leading number takes two bytes, and the graph's tag and length one each while the body stays
// under 128 bytes, so the body starts at byte 4. Offsets in the expected error messages count on
// that: the contents of a short first node then begin at byte 6.
std::string modelOf(const std::string& graphBody) { return num(1, 6) + bytes(7, graphBody) + opset11(); }
std::string nodeWith(const std::string& attributeBody) {
  return bytes(1, bytes(4, "Conv") + bytes(5, attributeBody));
}

bool read(const std::string& file, OnnxGraph* graph, std::string* error) {
  return readOnnxModel(file.data(), file.size(), graph, error);
}

// The lambda runs on the first call and the string stays for the life of the process, so the tests
// share one copy of its 7.6 million bytes. A file that cannot be opened gives an empty string.
const std::string& packedDetectorFile() {
  static const std::string file = [] {
    std::ifstream in(TALLYRIG_SOURCE_DIR "/src/model/packed-320.onnx", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return file;
}

// A failed read says why with the reader's prefix and leaves the graph empty.
void expectRefused(const std::string& file, const std::string& reasonPart, const std::string& label) {
  OnnxGraph graph;
  // Values are planted so that an empty graph afterwards proves the reader cleared it; a fresh
  // graph would look the same if it had never been touched.
  graph.opsetVersion = 99;
  graph.nodes.emplace_back();
  std::string error;
  EXPECT_FALSE(read(file, &graph, &error)) << label;
  EXPECT_EQ(error.rfind("onnx: ", 0), 0u) << label << ": " << error;
  EXPECT_NE(error.find(reasonPart), std::string::npos) << label << ": " << error;
  EXPECT_TRUE(graph.nodes.empty() && graph.initializers.empty() && graph.inputs.empty() && graph.opsetVersion == 0)
      << label;
}

// Expected values from the onnx package's own reading of the file.
TEST(OnnxModelReader, ReadsThePackedDetectorAsOnnxSeesIt) {
  const std::string& file = packedDetectorFile();
  // The node positions and weights below belong to this exact export, so a different file, or a
  // missing one read as empty, stops here before anything is indexed.
  ASSERT_EQ(file.size(), 7682344u);
  OnnxGraph graph;
  std::string error;
  ASSERT_TRUE(read(file, &graph, &error)) << error;

  EXPECT_EQ(graph.opsetVersion, 11);
  // The stem, its four residual blocks at stride 4, then the stages and the head.
  const std::vector<std::string> expectedOps = {
      "Conv", "Relu", "Conv", "Relu", "Conv", "Relu", "Conv", "Add", "Relu", "Conv", "Relu", "Conv", "Add", "Relu",
      "Conv", "Relu", "Conv", "Add", "Relu", "Conv", "Relu", "Conv", "Add", "Relu", "Conv", "Relu", "Conv", "Relu",
      "Conv", "Add", "Relu", "Conv", "Relu", "Conv", "Add", "Relu", "Conv", "Relu", "Conv", "Relu", "Conv", "Add",
      "Relu", "Conv", "Relu", "Conv", "Add", "Relu", "Conv", "Relu", "Conv", "Relu", "Conv", "Add", "Relu", "Conv",
      "Relu", "Conv", "Add", "Relu", "Conv", "Relu", "Constant", "Constant", "Resize", "Add", "Conv", "Relu", "Conv",
      "Relu", "Constant", "Constant", "Resize", "Add", "Conv", "Relu", "Conv", "Relu", "Conv", "Constant", "Reshape",
      "Constant", "Constant", "Constant", "Constant", "Slice", "Constant", "Mul", "Add", "Constant", "Constant",
      "Constant", "Constant", "Slice", "Exp", "Constant", "Mul", "Constant", "Constant", "Constant", "Constant",
      "Slice", "Sigmoid", "Concat"};
  // The list pins positions as well as operators. Counted from zero, Constants 62 and 63 precede
  // the Resize at 64, Constant 79 the Reshape at 80, Constant 86 the Mul at 87, and 103 is the
  // closing Concat. The lookups by index further down rest on this.
  std::vector<std::string> ops;
  for (const OnnxNode& node : graph.nodes) ops.push_back(node.opType);
  EXPECT_EQ(ops, expectedOps);

  const OnnxNode& stem = graph.nodes[0];
  EXPECT_EQ(stem.name, "/stem/stem.0/stem.0.0/Conv");
  EXPECT_EQ(stem.domain, "");
  EXPECT_EQ(stem.inputs, (std::vector<std::string>{"images", "onnx::Conv_323", "onnx::Conv_324"}));
  EXPECT_EQ(stem.outputs, std::vector<std::string>{"/stem/stem.0/stem.0.0/Conv_output_0"});
  ASSERT_NE(stem.attribute("kernel_shape"), nullptr);
  EXPECT_EQ(stem.attribute("kernel_shape")->type, OnnxAttributeType::Ints);
  EXPECT_EQ(stem.attribute("kernel_shape")->ints, (std::vector<int64_t>{3, 3}));
  EXPECT_EQ(stem.attribute("pads")->ints, (std::vector<int64_t>{1, 1, 1, 1}));
  EXPECT_EQ(stem.attribute("strides")->ints, (std::vector<int64_t>{2, 2}));
  EXPECT_EQ(stem.attribute("group")->type, OnnxAttributeType::Int);
  EXPECT_EQ(stem.attribute("group")->i, 1);
  // An absent attribute is reported as null and not as its ONNX default, so a caller has to supply
  // the default.
  EXPECT_EQ(stem.attribute("auto_pad"), nullptr);
  const OnnxNode& lateral = graph.nodes[60];
  EXPECT_EQ(lateral.attribute("kernel_shape")->ints, (std::vector<int64_t>{1, 1}));
  EXPECT_EQ(lateral.attribute("pads")->ints, (std::vector<int64_t>{0, 0, 0, 0}));
  EXPECT_EQ(lateral.attribute("strides")->ints, (std::vector<int64_t>{1, 1}));

  // The upsampling's constants: a float list, an empty tensor, and the Resize's own settings.
  const OnnxAttribute* scales = graph.nodes[62].attribute("value");
  ASSERT_TRUE(scales != nullptr && scales->tensor != nullptr);
  EXPECT_EQ(scales->type, OnnxAttributeType::Tensor);
  EXPECT_EQ(scales->tensor->dataType, kOnnxFloat);
  EXPECT_EQ(scales->tensor->floats, (std::vector<float>{1, 1, 2, 2}));
  // A dimension of 0 gives a tensor with no elements. No dimensions at all, as for the stride
  // below, gives a scalar with one element.
  const OnnxTensor& noRoi = *graph.nodes[63].attribute("value")->tensor;
  EXPECT_EQ(noRoi.dims, std::vector<int64_t>{0});
  EXPECT_EQ(noRoi.elementCount(), 0);
  const OnnxNode& resize = graph.nodes[64];
  // Resize takes its inputs by position, the region of interest second and the scales third. The
  // empty tensor holds the second place, although this coordinate mode uses no region.
  EXPECT_EQ(resize.inputs[1], "/Constant_1_output_0");
  EXPECT_EQ(resize.attribute("mode")->type, OnnxAttributeType::String);
  EXPECT_EQ(resize.attribute("mode")->s, "nearest");
  EXPECT_EQ(resize.attribute("coordinate_transformation_mode")->s, "asymmetric");
  EXPECT_EQ(resize.attribute("cubic_coeff_a")->f, -0.75f);
  // The head's constants: an int64 shape and a float scalar.
  const OnnxTensor& shape = *graph.nodes[79].attribute("value")->tensor;
  EXPECT_EQ(shape.dataType, kOnnxInt64);
  EXPECT_EQ(shape.ints, (std::vector<int64_t>{1, 32, 1600}));
  const OnnxTensor& stride = *graph.nodes[86].attribute("value")->tensor;
  EXPECT_TRUE(stride.dims.empty());
  EXPECT_EQ(stride.elementCount(), 1);
  EXPECT_EQ(stride.floats, std::vector<float>{8.0f});
  EXPECT_EQ(graph.nodes[103].attribute("axis")->i, 1);
  EXPECT_EQ(graph.nodes[103].outputs, std::vector<std::string>{"output"});

  EXPECT_EQ(graph.initializers.size(), 63u);
  const OnnxTensor* weight = graph.initializer("net.out.weight");
  ASSERT_NE(weight, nullptr);
  EXPECT_EQ(weight->dataType, kOnnxFloat);
  EXPECT_EQ(weight->dims, (std::vector<int64_t>{32, 48, 1, 1}));
  ASSERT_EQ(weight->floats.size(), 32u * 48u);
  EXPECT_EQ(weight->floats[0], -0.00040787828038446605f);
  EXPECT_EQ(weight->floats[1], -0.3433253765106201f);
  EXPECT_EQ(weight->floats[2], 0.0010784468613564968f);
  const OnnxTensor* firstConv = graph.initializer("onnx::Conv_323");
  ASSERT_NE(firstConv, nullptr);
  EXPECT_EQ(firstConv->dims, (std::vector<int64_t>{16, 3, 3, 3}));
  EXPECT_EQ(firstConv->floats[0], -0.8345205187797546f);
  // Two coordinates for each of 1600 cells, the 40 by 40 grid that stride 8 lays over 320 pixels.
  // Centres fall half a cell in: 0.5 * 8 = 4 and 1.5 * 8 = 12.
  const OnnxTensor* centres = graph.initializer("centre_pixels");
  ASSERT_NE(centres, nullptr);
  EXPECT_EQ(centres->elementCount(), 3200);
  EXPECT_EQ(centres->floats[0], 4.0f);
  EXPECT_EQ(centres->floats[1], 12.0f);
  EXPECT_EQ(graph.initializer("images"), nullptr);

  ASSERT_EQ(graph.inputs.size(), 1u);
  EXPECT_EQ(graph.inputs[0].name, "images");
  EXPECT_EQ(graph.inputs[0].elementType, kOnnxFloat);
  EXPECT_EQ(graph.inputs[0].dims, (std::vector<int64_t>{1, 3, 320, 320}));
  ASSERT_EQ(graph.outputs.size(), 1u);
  EXPECT_EQ(graph.outputs[0].name, "output");
  EXPECT_EQ(graph.outputs[0].dims, (std::vector<int64_t>{1, 32, 1600}));
}

// The graph runs to byte 7682157 and the operator set comes after it, so every cut of the
// file leaves something unread and has to be refused.
TEST(OnnxModelReader, EveryCutOfTheRealFileIsRefused) {
  const std::string& file = packedDetectorFile();
  std::vector<size_t> cuts;
  // Each length from 0 to 599 is tried, then places further in. Of those, size minus 200 falls 13
  // bytes before the graph ends, 7682157 keeps the whole graph but no operator set, and 7682160
  // stops three bytes past it.
  for (size_t cut = 0; cut < 600; ++cut) cuts.push_back(cut);
  for (size_t cut : {size_t{15448}, size_t{15486}, file.size() / 2, file.size() - 200, size_t{7682157},
                     size_t{7682160}, file.size() - 1}) {
    cuts.push_back(cut);
  }
  for (size_t cut : cuts) {
    OnnxGraph graph;
    std::string error;
    // The bytes past the cut are still in memory, so a reader that ran beyond its size argument
    // would find a valid file and succeed, which this line would catch.
    EXPECT_FALSE(readOnnxModel(file.data(), cut, &graph, &error)) << cut;
    EXPECT_EQ(error.rfind("onnx: ", 0), 0u) << cut << ": " << error;
    EXPECT_TRUE(graph.nodes.empty()) << cut;
  }
  std::string error;
  OnnxGraph graph;
  // Four bytes end right after a length byte, so nothing is left of the 7 bytes it promises. The
  // offset reported is that of the length, not of the tag before it.
  readOnnxModel(file.data(), 4, &graph, &error);
  EXPECT_EQ(error, "onnx: length 7 of field 2 at byte 3 runs past the end of its message (0 bytes left)");
}

// Damage inside nested messages: a small model cut from the real one (convolutions, the
// upsampling's constants, an int64 constant, a bias, the input and output), with each byte
// in turn overwritten. Each read must end cleanly either way; the sanitizer build catches
// any read past the end.
TEST(OnnxModelReader, DamagedBytesAreReadSafely) {
  const std::string& file = packedDetectorFile();
  auto slice = [&](size_t begin, size_t end) { return file.substr(begin, end - begin); };
  // Each range covers whole fields of the graph, so joining them gives another valid graph body of
  // 665 + 376 + 91 + 152 + 67 = 1351 bytes. The real file's length no longer fits, so the prefix
  // is built anew around the smaller one.
  const std::string graphBody = slice(24, 689) + slice(10947, 11323) + slice(13379, 13470) + slice(34465, 34617) +
                                slice(7682090, 7682157);
  const std::string prefix = num(1, 6) + tag(7, 2) + varint(graphBody.size());
  const std::string small = prefix + graphBody + opset11();
  OnnxGraph graph;
  std::string error;
  // The undamaged model has to be accepted first, otherwise the refusals below would say nothing
  // about the damage.
  ASSERT_TRUE(read(small, &graph, &error)) << error;
  ASSERT_EQ(graph.nodes.size(), 8u);
  EXPECT_EQ(graph.nodes[6].opType, "Resize");
  EXPECT_EQ(graph.initializer("net.out.bias")->floats.size(), 32u);
  EXPECT_EQ(graph.outputs.size(), 1u);

  size_t refused = 0;
  // Starts past the prefix and ends before the operator set, so the outer framing stays whole and
  // the damage lands inside the graph. Four replacements for each of 1351 bytes make 5404 reads.
  for (size_t at = prefix.size(); at < prefix.size() + graphBody.size(); ++at) {
    // Zero and 0xFF are the extremes, flipping the top bit makes a varint run on or stop early,
    // and adding one turns a length or field tag into its neighbour.
    for (uint8_t replacement : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t(small[at] ^ 0x80), uint8_t(small[at] + 1)}) {
      std::string damaged = small;
      damaged[at] = static_cast<char>(replacement);
      OnnxGraph out;
      std::string why;
      // Acceptance is a valid outcome: a changed letter in a name or a changed weight still leaves
      // a well-formed model.
      if (read(damaged, &out, &why)) continue;
      ++refused;
      ASSERT_EQ(why.rfind("onnx: ", 0), 0u) << at << ": " << why;
      ASSERT_TRUE(out.nodes.empty()) << at;
    }
  }
  EXPECT_GT(refused, 0u);
}

// The cases climb from broken wire encoding to well-formed models that use features the reader
// does not take. A string may also lack a required part, such as the graph, when its fault is met
// before that absence is noticed.
TEST(OnnxModelReader, RefusesCorruptOrUnsupportedInput) {
  const std::string floats2x2 = num(1, 2) + num(1, 2) + num(2, kOnnxFloat);
  struct Case {
    const char* label;
    std::string file;
    std::string reason;
  };
  // Three float16 values need 6 bytes and get 4; two int64 values need 16 and get 17, so an excess
  // is refused like a shortage. 65536 * 65536 is 2^32, over the limit of 2^31 elements, and
  // 1099511627776 is 2^40, past it on its own. Ten varint bytes already cover 64 bits, so an
  // eleventh is an error.
  const std::vector<Case> cases = {
      {"empty file", "", "model has no graph"},
      {"cut varint", "\x08\x80", "onnx: truncated varint at byte 1"},
      {"eleven-byte varint", "\x08" + std::string(10, '\x80') + "\x01", "varint longer than ten bytes at byte 1"},
      {"graph longer than the file", tag(7, 2) + varint(100) + "abc", "length 100 of field 7 at byte 1 runs past"},
      {"group", tag(7, 3), "group field 7 at byte 0 is not supported"},
      {"group end", num(1, 6) + tag(9, 4), "group field 9 at byte 2"},
      {"wire type 6", tag(7, 6), "invalid wire type 6 at byte 0"},
      {"field number 0", std::string(1, '\0'), "invalid field number 0 at byte 0"},
      {"no operator set", num(1, 6) + bytes(7, ""), "model imports no operator set"},
      {"two graphs", bytes(7, "") + bytes(7, "") + opset11(), "second graph at byte 2"},
      {"graph as a number", num(7, 1) + opset11(), "model graph (field 7) at byte 0 has wire type 0, expected 2"},
      {"node name past its node", modelOf(bytes(1, tag(3, 2) + varint(10) + "abc")),
       "length 10 of field 3 at byte 7 runs past the end of its message (3 bytes left)"},
      {"cut 32-bit attribute", modelOf(nodeWith(tag(2, 5) + "\x01\x02")), "truncated 32-bit value of field 2"},
      {"attribute i as bytes", modelOf(nodeWith(bytes(3, "x"))), "attribute i (field 3)"},
      {"floats not a whole number", modelOf(nodeWith(bytes(7, "12345"))), "5 bytes, not a whole number of floats"},
      {"graph attribute", modelOf(nodeWith(bytes(1, "body") + bytes(6, ""))), "attribute 'body' holding a graph"},
      {"tensor list attribute", modelOf(nodeWith(bytes(10, ""))), "list of tensors"},
      {"raw_data too short", modelOf(bytes(5, floats2x2 + bytes(8, "w") + bytes(9, std::string(12, '\0')))),
       "tensor 'w' at byte 4 has 12 bytes of raw_data, its dims need 16"},
      {"raw_data too long for int64",
       modelOf(bytes(5, num(1, 2) + num(2, kOnnxInt64) + bytes(9, std::string(17, '\0')))), "its dims need 16"},
      {"raw_data wrong for float16", modelOf(bytes(5, num(1, 3) + num(2, 10) + bytes(9, std::string(4, '\0')))),
       "4 bytes of raw_data, its dims need 6"},
      {"dims over 2^31 elements", modelOf(bytes(5, num(1, 65536) + num(1, 65536) + num(2, kOnnxFloat))),
       "has more than 2^31 elements"},
      {"one huge dimension", modelOf(bytes(5, num(1, int64_t{1} << 40) + num(2, kOnnxFloat))),
       "has dimension 1099511627776"},
      {"negative dimension", modelOf(bytes(5, num(1, -1) + num(2, kOnnxFloat))), "has dimension -1"},
      {"huge dims in a constant", modelOf(nodeWith(bytes(5, packedVarints(1, {1 << 20, 1 << 20, 4})))),
       "more than 2^31 elements"},
      {"float_data short", modelOf(bytes(5, num(1, 3) + num(2, kOnnxFloat) + packedFloats(4, {1, 2}))),
       "has 2 values in float_data for 3 elements"},
      {"int64 without values", modelOf(bytes(5, num(1, 2) + num(2, kOnnxInt64))), "0 values in int64_data for 2"},
      {"values in the wrong field", modelOf(bytes(5, num(1, 1) + num(2, kOnnxInt64) + packedFloats(4, {1}))),
       "holds values outside int64_data"},
      {"raw and typed values", modelOf(bytes(5, num(1, 1) + num(2, kOnnxFloat) + fixed32(4, 1) + bytes(9, "1234"))),
       "both raw_data and typed values"},
      {"tensor stored outside", modelOf(bytes(5, num(2, kOnnxFloat) + num(14, 1))), "stored outside the file"},
      {"external data entries", modelOf(bytes(5, num(2, kOnnxFloat) + bytes(13, bytes(1, "location")))),
       "external data"},
      {"segmented tensor", modelOf(bytes(5, bytes(3, num(1, 0)))), "segmented tensor"},
      {"sparse initializer", modelOf(bytes(15, "")), "sparse initializer at byte 4"},
      {"input of sequence type", modelOf(bytes(11, bytes(1, "seq") + bytes(2, bytes(4, "")))),
       "value 'seq' of a type other than tensor"},
      {"negative dim_value",
       modelOf(bytes(11, bytes(1, "x") + bytes(2, bytes(1, bytes(2, bytes(1, num(1, -3))))))),
       "negative dimension -3"},
  };
  for (const Case& c : cases) expectRefused(c.file, c.reason, c.label);
}

// Repeated numbers may come one per field or packed into one; both, and a mix of the two,
// read the same. Unknown fields of every wire type are stepped over.
TEST(OnnxModelReader, ReadsPackedAndUnpackedFieldsAlike) {
  // Covers wire types 0, 1, 2 and 5; the group types 3 and 4 are refused instead. Each is skipped
  // in its own way: to the end of the varint, 8 bytes, the stated length, 4 bytes. A wrong skip
  // would garble the next real field.
  const std::string unknowns = num(99, 5) + tag(98, 1) + std::string(8, '\x7F') + bytes(97, "skip") + fixed32(96, 1);
  // The type, field 20, comes after the values, so the reader cannot rely on knowing it first. In
  // pads, -1 takes ten bytes and 300 two. scales starts packed and ends with a single value, and
  // the order has to survive.
  const std::string attributes =
      bytes(5, bytes(1, "kernel_shape") + packedVarints(8, {3, 3}) + num(20, 7)) +
      bytes(5, bytes(1, "pads") + num(8, -1) + num(8, 0) + num(8, 300) + num(8, 1) + num(20, 7)) +
      bytes(5, bytes(1, "scales") + packedFloats(7, {1.5f, -2.0f}) + fixed32(7, 0.25f) + num(20, 6)) +
      bytes(5, bytes(1, "axis") + num(3, -5) + num(20, 2)) +
      bytes(5, bytes(1, "alpha") + fixed32(2, 0.5f) + num(20, 1)) +
      bytes(5, bytes(1, "names") + bytes(9, "a") + bytes(9, "b") + num(20, 8)) +
      bytes(5, bytes(1, "value") + num(20, 4) +
                   bytes(5, num(1, 3) + num(2, kOnnxInt32) + packedVarints(5, {-7, 1, 2147483647})));
  // The empty second input name stands for an optional input left out; dropping it would move w
  // into its place.
  const std::string node = bytes(1, bytes(1, "x") + bytes(1, "") + bytes(1, "w") + bytes(2, "y") + bytes(3, "conv") +
                                        bytes(4, "Conv") + bytes(7, "ai.onnx") + unknowns + attributes);
  // w takes its six values from two single fields and one packed run. c stores int32 in raw_data,
  // where 0xFFFFFFFE is -2 and must be sign-extended into the int64 list. The raw string of h gets
  // an explicit length because it begins with a zero byte. s has no dims, so four bytes make its
  // one value.
  const std::string initializers =
      bytes(5, packedVarints(1, {2, 3}) + num(2, kOnnxFloat) + bytes(8, "w") + fixed32(4, 1) + fixed32(4, 2) +
                   packedFloats(4, {3, 4, 5, 6})) +
      bytes(5, num(1, 2) + num(2, kOnnxInt64) + bytes(8, "b") + packedVarints(7, {-(int64_t{1} << 40)}) + num(7, 5)) +
      bytes(5, num(1, 2) + num(2, kOnnxInt32) + bytes(8, "c") + bytes(9, le32(0xFFFFFFFEu) + le32(3))) +
      bytes(5, num(1, 2) + num(2, 10) + bytes(8, "h") + bytes(9, std::string("\x00\x3C\x00\x40", 4))) +
      bytes(5, num(2, kOnnxFloat) + bytes(8, "s") + bytes(9, floatBits(-1.25f)));
  // A fixed 1, a symbolic name, a dimension with nothing set and an explicit 0. The middle two
  // read as -1, while 0 stays 0.
  const std::string dims = bytes(1, num(1, 1)) + bytes(1, bytes(2, "batch")) + bytes(1, "") + bytes(1, num(1, 0));
  const std::string input = bytes(11, bytes(1, "x") + bytes(2, bytes(1, num(1, kOnnxFloat) + bytes(2, dims))));
  const std::string output = bytes(12, bytes(1, "y") + bytes(2, bytes(1, num(1, kOnnxFloat))));
  // Two operator sets are imported and the foreign one comes first with version 1; the expected 13
  // shows that the first entry is not simply taken.
  const std::string file = num(1, 6) + unknowns + bytes(7, node + initializers + input + output + unknowns) +
                           bytes(8, bytes(1, "com.example") + num(2, 1)) + bytes(8, bytes(1, "ai.onnx") + num(2, 13));

  OnnxGraph graph;
  std::string error;
  ASSERT_TRUE(read(file, &graph, &error)) << error;
  EXPECT_EQ(graph.opsetVersion, 13);
  ASSERT_EQ(graph.nodes.size(), 1u);
  const OnnxNode& conv = graph.nodes[0];
  EXPECT_EQ(conv.inputs, (std::vector<std::string>{"x", "", "w"}));
  EXPECT_EQ(conv.domain, "ai.onnx");
  EXPECT_EQ(conv.attribute("kernel_shape")->ints, (std::vector<int64_t>{3, 3}));
  EXPECT_EQ(conv.attribute("pads")->ints, (std::vector<int64_t>{-1, 0, 300, 1}));
  EXPECT_EQ(conv.attribute("scales")->floats, (std::vector<float>{1.5f, -2.0f, 0.25f}));
  EXPECT_EQ(conv.attribute("axis")->i, -5);
  EXPECT_EQ(conv.attribute("alpha")->f, 0.5f);
  EXPECT_EQ(conv.attribute("names")->type, OnnxAttributeType::Strings);
  const OnnxTensor& value = *conv.attribute("value")->tensor;
  EXPECT_EQ(value.ints, (std::vector<int64_t>{-7, 1, 2147483647}));
  EXPECT_EQ(conv.attribute("missing"), nullptr);

  ASSERT_EQ(graph.initializers.size(), 5u);
  EXPECT_EQ(graph.initializer("w")->dims, (std::vector<int64_t>{2, 3}));
  EXPECT_EQ(graph.initializer("w")->floats, (std::vector<float>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(graph.initializer("b")->ints, (std::vector<int64_t>{-(int64_t{1} << 40), 5}));
  EXPECT_EQ(graph.initializer("c")->ints, (std::vector<int64_t>{-2, 3}));
  const OnnxTensor& half = *graph.initializer("h");
  EXPECT_EQ(half.dataType, 10);
  EXPECT_EQ(half.dims, std::vector<int64_t>{2});
  // Values of this type are not decoded: shape and type are kept and both lists stay empty. Code
  // that uses a tensor has to look at dataType before it counts on values.
  EXPECT_TRUE(half.floats.empty() && half.ints.empty());
  EXPECT_EQ(graph.initializer("s")->elementCount(), 1);
  EXPECT_EQ(graph.initializer("s")->floats, std::vector<float>{-1.25f});

  ASSERT_EQ(graph.inputs.size(), 1u);
  EXPECT_EQ(graph.inputs[0].dims, (std::vector<int64_t>{1, -1, -1, 0}));
  ASSERT_EQ(graph.outputs.size(), 1u);
  EXPECT_EQ(graph.outputs[0].elementType, kOnnxFloat);
  EXPECT_TRUE(graph.outputs[0].dims.empty());
}

TEST(OnnxModelReader, ElementCountIsTheProductOfDims) {
  OnnxTensor tensor;
  EXPECT_EQ(tensor.elementCount(), 1);
  tensor.dims = {2, 3, 4};
  EXPECT_EQ(tensor.elementCount(), 24);
  // 2^40 * 2^40 is 2^80, past int64, and -1 reports it where a wrapped product would come out as a
  // plausible 0.
  tensor.dims = {int64_t{1} << 40, int64_t{1} << 40};
  EXPECT_EQ(tensor.elementCount(), -1);
}

}  // namespace
}  // namespace tallyrig::neural
