/*
 * Parses the bytes of an ONNX model into an OnnxGraph of nodes, initializers, inputs and outputs,
 * and stops at the first thing it cannot accept. readOnnxModel starts a reader over the whole
 * buffer, and control descends with the message nesting: model, graph, then nodes, tensors and
 * value infos, each on a reader narrowed to its own body. The nested readers share the buffer and
 * one error string, so a failure deep down sets the reason once and travels up as false. Tensor
 * values are gathered while a message is read and checked against the dims only at its end,
 * because fields may come in any order. The values are copied out, so the finished graph does not
 * point into the caller's bytes.
 */
#include "neural/onnx_model.h"

#include <bit>
#include <cstring>
#include <utility>

// The protobuf wire format read by hand. The bytes come from a file, which may be cut
// short or damaged: every length and count is checked against the bytes left in the
// enclosing message before anything is read or allocated, so a bad file gives a reason
// and never a read past the end. Field numbers are onnx.proto's.

namespace tallyrig::neural {

namespace {

// A tensor's values are held in memory as floats or int64s; past this many elements a
// dims list is taken for damage rather than a weight the detector could ship.
constexpr int64_t kMaxTensorElements = int64_t{1} << 31;

// The values are the low three bits of a field's tag, so they must keep these numbers.
enum WireType : uint32_t { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2, kGroupStart = 3, kGroupEnd = 4,
                           kFixed32 = 5 };

// One field as read: its number, wire type, where its tag starts, and its payload (the
// varint or fixed value, or the bounds of a length-delimited body).
struct Field {
  // Which members are meaningful depends on wireType: value after a varint or fixed field, the
  // body bounds after a length-delimited one. The parse loops reuse one Field, so the other
  // members may still hold an earlier field's data; check the wire type before using either.
  uint32_t number = 0;
  uint32_t wireType = 0;
  size_t tagOffset = 0;
  uint64_t value = 0;
  size_t bodyBegin = 0;
  size_t bodyEnd = 0;
};

// Reads fields from [pos, end) of the whole file; offsets in errors are the file's.
class WireReader {
 public:
  // Needs begin <= end, both inside the buffer, and a non-null error. Keeping pos_ <= end_ from
  // then on is what stops the unsigned end_ - pos_ in the length checks from wrapping round to a
  // huge number.
  WireReader(const uint8_t* bytes, size_t begin, size_t end, std::string* error)
      : bytes_(bytes), pos_(begin), end_(end), error_(error) {}

  // Gives a nested reader that cannot leave the field's body, whatever lengths the body claims.
  // Its positions still count from the start of the file, and this reader has already moved past
  // the body.
  WireReader body(const Field& field) const { return WireReader(bytes_, field.bodyBegin, field.bodyEnd, error_); }
  bool atEnd() const { return pos_ >= end_; }
  size_t position() const { return pos_; }

  // The result is false in every case, so callers can write return fail(...) and set the reason
  // and stop in one step. It overwrites earlier text, so code that gets false from a reader call
  // should pass it on rather than call fail again.
  bool fail(std::string reason) const {
    *error_ = "onnx: " + std::move(reason);
    return false;
  }

  // Seven bits come from each byte, lowest group first, and a set top bit means another byte
  // follows. The bytes AC 02 give 0x2C + (2 << 7) = 44 + 256 = 300. The output is written only on
  // success, but the position has moved even on failure.
  bool readVarint(uint64_t* value) {
    const size_t start = pos_;
    uint64_t result = 0;
    // Shifts 0, 7, ... 63 allow ten bytes, the most a 64-bit value takes. The bound also keeps the
    // shift below 64, past which it would be undefined.
    for (int shift = 0; shift < 64; shift += 7) {
      if (pos_ >= end_) return fail("truncated varint at byte " + std::to_string(start));
      const uint8_t byte = bytes_[pos_++];
      result |= uint64_t{byte & 0x7Fu} << shift;
      if ((byte & 0x80u) == 0) {
        *value = result;
        return true;
      }
    }
    return fail("varint longer than ten bytes at byte " + std::to_string(start));
  }

  // Reads one tag and its payload and leaves the position at the next field, whether or not the
  // caller wants this one. That is why the parse functions can ignore an unknown field number by
  // doing nothing.
  bool readField(Field* field) {
    field->tagOffset = pos_;
    uint64_t tag = 0;
    if (!readVarint(&tag)) return false;
    // The tag packs the field number above three bits of wire type: 0x3A is 58, so field 7 with
    // wire type 2, which is how a model's graph field begins.
    const uint64_t number = tag >> 3;
    field->wireType = static_cast<uint32_t>(tag & 7u);
    // Field numbers run from 1 to 2^29 - 1. Checking before the cast to 32 bits keeps a larger
    // number from being cut down to a valid one.
    if (number == 0 || number > 0x1FFFFFFFu) {
      return fail("invalid field number " + std::to_string(number) + " at byte " + std::to_string(field->tagOffset));
    }
    field->number = static_cast<uint32_t>(number);
    switch (field->wireType) {
      case kVarint:
        return readVarint(&field->value);
      case kFixed64:
        return readFixed(8, field);
      case kFixed32:
        return readFixed(4, field);
      case kLengthDelimited: {
        const size_t lengthOffset = pos_;
        uint64_t length = 0;
        if (!readVarint(&length)) return false;
        // The length is compared with the bytes left instead of adding it to pos_, since a length
        // near 2^64 would wrap the sum and pass. After this check the cast to size_t loses
        // nothing.
        if (length > end_ - pos_) {
          return fail("length " + std::to_string(length) + " of field " + std::to_string(field->number) +
                      " at byte " + std::to_string(lengthOffset) + " runs past the end of its message (" +
                      std::to_string(end_ - pos_) + " bytes left)");
        }
        field->bodyBegin = pos_;
        field->bodyEnd = pos_ + static_cast<size_t>(length);
        // Steps over the body without looking inside; a caller that wants the contents opens them
        // with body() or copies them out.
        pos_ = field->bodyEnd;
        return true;
      }
      // Groups have no length in front, so they cannot be stepped over like the other kinds; they
      // are refused instead.
      case kGroupStart:
      case kGroupEnd:
        return fail("group field " + std::to_string(field->number) + " at byte " +
                    std::to_string(field->tagOffset) + " is not supported");
      default:
        return fail("invalid wire type " + std::to_string(field->wireType) + " at byte " +
                    std::to_string(field->tagOffset));
    }
  }

  // Valid only for a length-delimited field. The bytes are copied as they are, with zero bytes
  // kept and no check of the text encoding.
  std::string bodyText(const Field& field) const {
    return std::string(reinterpret_cast<const char*>(bytes_ + field.bodyBegin), field.bodyEnd - field.bodyBegin);
  }
  // Points into the buffer itself, so it is good only as long as the caller's bytes are.
  const uint8_t* bodyBytes(const Field& field) const { return bytes_ + field.bodyBegin; }

 private:
  // Builds the value byte by byte, lowest first, so the result does not depend on the processor's
  // byte order. A four-byte field leaves the upper half zero, so the later casts to uint32_t lose
  // nothing.
  bool readFixed(size_t width, Field* field) {
    if (width > end_ - pos_) {
      return fail("truncated " + std::to_string(width * 8) + "-bit value of field " + std::to_string(field->number) +
                  " at byte " + std::to_string(pos_));
    }
    uint64_t value = 0;
    for (size_t k = 0; k < width; ++k) value |= uint64_t{bytes_[pos_ + k]} << (8 * k);
    pos_ += width;
    field->value = value;
    return true;
  }

  const uint8_t* bytes_;
  size_t pos_;
  size_t end_;
  std::string* error_;
};

std::string at(const Field& field) { return " at byte " + std::to_string(field.tagOffset); }

// Call this before using a field's payload: a known field number may arrive with any wire type in
// a damaged file, and the payload members for another type would be stale. `what` names the field
// in the error, as in "tensor name (field 8) at byte 120 has wire type 0, expected 2".
bool expectWireType(const WireReader& reader, const Field& field, uint32_t wireType, const char* what) {
  if (field.wireType == wireType) return true;
  return reader.fail(std::string(what) + " (field " + std::to_string(field.number) + ")" + at(field) +
                     " has wire type " + std::to_string(field.wireType) + ", expected " + std::to_string(wireType));
}

bool readText(const WireReader& reader, const Field& field, const char* what, std::string* out) {
  if (!expectWireType(reader, field, kLengthDelimited, what)) return false;
  *out = reader.bodyText(field);
  return true;
}

bool readScalarVarint(const WireReader& reader, const Field& field, const char* what, uint64_t* out) {
  if (!expectWireType(reader, field, kVarint, what)) return false;
  *out = field.value;
  return true;
}

// Reinterprets the bits and does not convert the number: 0x3F800000 becomes 1.0f.
float floatFromBits(uint32_t bits) { return std::bit_cast<float>(bits); }

float littleEndianFloat(const uint8_t* bytes) {
  return floatFromBits(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                       uint32_t{bytes[3]} << 24);
}

// A repeated varint field comes one value per field or, packed, as one length-delimited run.
bool readRepeatedVarints(WireReader& reader, const Field& field, const char* what, std::vector<int64_t>* out) {
  if (field.wireType == kVarint) {
    // Values are appended, so unpacked fields and packed runs may be mixed and keep their file
    // order. The cast brings back negatives, which travel as their 64-bit two's complement
    // pattern.
    out->push_back(static_cast<int64_t>(field.value));
    return true;
  }
  if (!expectWireType(reader, field, kLengthDelimited, what)) return false;
  // The nested reader ends with the run, so a last varint cut short fails here instead of taking
  // bytes from the next field. A packed run 01 03 A0 01 appends 1, 3 and 160; an empty run appends
  // nothing.
  WireReader packed = reader.body(field);
  while (!packed.atEnd()) {
    uint64_t value = 0;
    if (!packed.readVarint(&value)) return false;
    out->push_back(static_cast<int64_t>(value));
  }
  return true;
}

bool readRepeatedFloats(WireReader& reader, const Field& field, const char* what, std::vector<float>* out) {
  if (field.wireType == kFixed32) {
    out->push_back(floatFromBits(static_cast<uint32_t>(field.value)));
    return true;
  }
  if (!expectWireType(reader, field, kLengthDelimited, what)) return false;
  const size_t length = field.bodyEnd - field.bodyBegin;
  // Checked first because the loop below takes four bytes at a time and would read beyond the body
  // on a leftover of one to three.
  if (length % 4 != 0) {
    return reader.fail(std::string("packed ") + what + at(field) + " holds " + std::to_string(length) +
                       " bytes, not a whole number of floats");
  }
  const uint8_t* bytes = reader.bodyBytes(field);
  // The reservation is bounded by bytes that are present in the file, not by a count the file
  // merely claims.
  out->reserve(out->size() + length / 4);
  for (size_t k = 0; k < length; k += 4) out->push_back(littleEndianFloat(bytes + k));
  return true;
}

// readField has already moved past the string, so checking the wire type is all that is left to
// do; the text is not kept.
bool skipStrings(const WireReader& reader, const Field& field, const char* what) {
  return expectWireType(reader, field, kLengthDelimited, what);
}

// Bytes per element of the TensorProto.DataType numbers whose size is fixed; 0 where it is
// not (undefined, string, and types this reader does not know).
size_t elementSize(int32_t dataType) {
  switch (dataType) {
    case 1: case 6: case 12: return 4;                // float, int32, uint32
    case 2: case 3: case 9: return 1;                 // uint8, int8, bool
    case 4: case 5: case 10: case 16: return 2;       // uint16, int16, float16, bfloat16
    case 7: case 11: case 13: case 14: return 8;      // int64, double, uint64, complex64
    case 15: return 16;                               // complex128
    case 17: case 18: case 19: case 20: return 1;     // the float8 kinds
    default: return 0;
  }
}

// Holds a tensor's values until its whole message has been read. The element type and dims may
// come after the values, so nothing can be checked or converted earlier. raw borrows from the
// file's bytes and is used only before readTensor returns.
struct TensorFields {
  size_t offset = 0;  // where the tensor's message starts, for errors
  std::vector<float> floatData;
  std::vector<int64_t> int32Data;
  std::vector<int64_t> int64Data;
  // Set by the presence of the field, even with an empty body, so that raw data of zero bytes for
  // a tensor with a zero dimension is told apart from no raw data.
  bool hasRaw = false;
  const uint8_t* raw = nullptr;
  size_t rawSize = 0;
};

bool checkDims(const WireReader& reader, const OnnxTensor& tensor, size_t offset, int64_t* count) {
  // Starting at 1 gives a tensor without dims, a scalar, one element. A dimension of 0 makes the
  // count 0, and the dimensions after it are still checked one by one.
  int64_t product = 1;
  for (int64_t dim : tensor.dims) {
    if (dim < 0 || dim > kMaxTensorElements) {
      return reader.fail("tensor '" + tensor.name + "' at byte " + std::to_string(offset) + " has dimension " +
                         std::to_string(dim));
    }
    product *= dim;  // both factors are at most 2^31, so no overflow
    // Tested after each factor, not once at the end: this is what keeps the running product within
    // 2^31 for the next multiplication.
    if (product > kMaxTensorElements) {
      return reader.fail("tensor '" + tensor.name + "' at byte " + std::to_string(offset) +
                         " has more than 2^31 elements");
    }
  }
  *count = product;
  return true;
}

// Checks the values against the dims and keeps those of the element types the engine uses.
bool settleTensorValues(const WireReader& reader, TensorFields& fields, OnnxTensor* tensor) {
  int64_t count = 0;
  if (!checkDims(reader, *tensor, fields.offset, &count)) return false;
  const std::string where = "tensor '" + tensor->name + "' at byte " + std::to_string(fields.offset);
  const size_t typed = fields.floatData.size() + fields.int32Data.size() + fields.int64Data.size();
  if (fields.hasRaw && typed > 0) return reader.fail(where + " holds both raw_data and typed values");
  const size_t size = elementSize(tensor->dataType);
  const uint64_t elements = static_cast<uint64_t>(count);
  // Float dims {64, 3, 3, 3} make 1728 elements and need exactly 6912 bytes. The copies below rely
  // on this match for their bounds. For a type of unknown size the check is left out, and the raw
  // bytes are then not read at all.
  if (fields.hasRaw && size > 0 && fields.rawSize != elements * size) {
    return reader.fail(where + " has " + std::to_string(fields.rawSize) + " bytes of raw_data, its dims need " +
                       std::to_string(elements * size));
  }
  // A typed list must hold one value per element: dims {2, 3} need 6, neither fewer nor more.
  auto typedCountMatches = [&](size_t held, const char* fieldName) {
    if (held == elements) return true;
    return reader.fail(where + " has " + std::to_string(held) + " values in " + fieldName + " for " +
                       std::to_string(count) + " elements");
  };
  // `typed` counts the three lists together, so it equals the size of one list only when the other
  // two are empty.
  auto onlyIn = [&](size_t held, const char* fieldName) {
    if (typed == held) return true;
    return reader.fail(where + " of element type " + std::to_string(tensor->dataType) + " holds values outside " +
                       fieldName);
  };
  switch (tensor->dataType) {
    case kOnnxFloat:
      if (fields.hasRaw) {
        // The size check has already tied the count to bytes present in the file, so dims alone
        // cannot force a large allocation here.
        tensor->floats.resize(static_cast<size_t>(count));
        if constexpr (std::endian::native == std::endian::little) {
          // An empty vector's data() may be null, which memcpy must not be given even for zero
          // bytes.
          if (fields.rawSize > 0) std::memcpy(tensor->floats.data(), fields.raw, fields.rawSize);
        } else {
          for (size_t k = 0; k < tensor->floats.size(); ++k) tensor->floats[k] = littleEndianFloat(fields.raw + 4 * k);
        }
        return true;
      }
      if (!onlyIn(fields.floatData.size(), "float_data")) return false;
      if (!typedCountMatches(fields.floatData.size(), "float_data")) return false;
      tensor->floats = std::move(fields.floatData);
      return true;
    case kOnnxInt64:
    case kOnnxInt32: {
      // Both integer types end up in the same int64 list; this flag picks the source list and
      // whether the values are narrowed to 32 bits.
      const bool wide = tensor->dataType == kOnnxInt64;
      if (fields.hasRaw) {
        tensor->ints.resize(static_cast<size_t>(count));
        for (size_t k = 0; k < tensor->ints.size(); ++k) {
          uint64_t value = 0;
          for (size_t b = 0; b < size; ++b) value |= uint64_t{fields.raw[k * size + b]} << (8 * b);
          // A raw int32 is assembled without its sign, so it goes through int32_t before widening:
          // FF FF FF FF becomes -1, not 4294967295.
          tensor->ints[k] = wide ? static_cast<int64_t>(value) : int64_t{static_cast<int32_t>(value)};
        }
        return true;
      }
      // A reference, so that the narrowing loop and the move below work on the collected list
      // without copying it.
      std::vector<int64_t>& held = wide ? fields.int64Data : fields.int32Data;
      const char* fieldName = wide ? "int64_data" : "int32_data";
      if (!onlyIn(held.size(), fieldName)) return false;
      if (!typedCountMatches(held.size(), fieldName)) return false;
      if (!wide) {
        for (int64_t& value : held) value = static_cast<int32_t>(value);  // int32 fields travel sign-extended
      }
      tensor->ints = std::move(held);
      return true;
    }
    default:
      return true;  // dims and type only
  }
}

bool readTensor(WireReader& outer, const Field& message, OnnxTensor* tensor) {
  WireReader reader = outer.body(message);
  TensorFields fields;
  // Errors about the tensor as a whole point at its tag in the outer message, which is easier to
  // find than a place inside its values.
  fields.offset = message.tagOffset;
  Field field;
  while (!reader.atEnd()) {
    if (!reader.readField(&field)) return false;
    uint64_t value = 0;
    switch (field.number) {
      case 1:
        if (!readRepeatedVarints(reader, field, "tensor dims", &tensor->dims)) return false;
        break;
      case 2:
        if (!readScalarVarint(reader, field, "tensor data_type", &value)) return false;
        tensor->dataType = static_cast<int32_t>(value);
        break;
      case 3:
        return reader.fail("segmented tensor" + at(field) + " is not supported");
      case 4:
        if (!readRepeatedFloats(reader, field, "tensor float_data", &fields.floatData)) return false;
        break;
      case 5:
        if (!readRepeatedVarints(reader, field, "tensor int32_data", &fields.int32Data)) return false;
        break;
      case 7:
        if (!readRepeatedVarints(reader, field, "tensor int64_data", &fields.int64Data)) return false;
        break;
      case 8:
        if (!readText(reader, field, "tensor name", &tensor->name)) return false;
        break;
      case 9:
        if (!expectWireType(reader, field, kLengthDelimited, "tensor raw_data")) return false;
        // If the field is repeated, the last one counts, as with the other single-valued fields
        // here.
        fields.hasRaw = true;
        fields.raw = reader.bodyBytes(field);
        fields.rawSize = field.bodyEnd - field.bodyBegin;
        break;
      case 13:
        return reader.fail("tensor with external data" + at(field) + " is not supported");
      case 14:
        if (!readScalarVarint(reader, field, "tensor data_location", &value)) return false;
        if (value == 1) return reader.fail("tensor stored outside the file" + at(field) + " is not supported");
        break;
      default:
        break;  // string, double and uint64 values, doc string: not used by the engine
    }
  }
  // Must stay after the loop, since dims, type and values are complete only now.
  return settleTensorValues(reader, fields, tensor);
}

bool readAttribute(WireReader& outer, const Field& message, OnnxAttribute* attribute) {
  WireReader reader = outer.body(message);
  Field field;
  while (!reader.atEnd()) {
    if (!reader.readField(&field)) return false;
    uint64_t value = 0;
    switch (field.number) {
      case 1:
        if (!readText(reader, field, "attribute name", &attribute->name)) return false;
        break;
      case 2:
        if (!expectWireType(reader, field, kFixed32, "attribute f")) return false;
        attribute->f = floatFromBits(static_cast<uint32_t>(field.value));
        break;
      case 3:
        if (!readScalarVarint(reader, field, "attribute i", &value)) return false;
        attribute->i = static_cast<int64_t>(value);
        break;
      case 4:
        if (!readText(reader, field, "attribute s", &attribute->s)) return false;
        break;
      case 5: {
        if (!expectWireType(reader, field, kLengthDelimited, "attribute t")) return false;
        auto tensor = std::make_shared<OnnxTensor>();
        if (!readTensor(reader, field, tensor.get())) return false;
        // The tensor is attached only after it has been read in full, so a failed read leaves no
        // partial tensor on the attribute.
        attribute->tensor = std::move(tensor);
        break;
      }
      // Nested graphs, lists of tensors and sparse tensors are refused rather than ignored,
      // because a node stripped of one would look complete to the code that runs it.
      case 6:
      case 11:
        return reader.fail("attribute '" + attribute->name + "' holding a graph" + at(field) + " is not supported");
      case 7:
        if (!readRepeatedFloats(reader, field, "attribute floats", &attribute->floats)) return false;
        break;
      case 8:
        if (!readRepeatedVarints(reader, field, "attribute ints", &attribute->ints)) return false;
        break;
      // The strings are checked for form and dropped, so an attribute of this kind keeps its name
      // and type but none of its strings.
      case 9:
        if (!skipStrings(reader, field, "attribute strings")) return false;
        break;
      case 10:
        return reader.fail("attribute '" + attribute->name + "' holding a list of tensors" + at(field) +
                           " is not supported");
      case 20:
        if (!readScalarVarint(reader, field, "attribute type", &value)) return false;
        attribute->type = static_cast<OnnxAttributeType>(static_cast<int32_t>(value));
        break;
      case 22:
      case 23:
        return reader.fail("attribute '" + attribute->name + "' holding a sparse tensor" + at(field) +
                           " is not supported");
      default:
        break;  // doc string, type protos, reference names
    }
  }
  return true;
}

bool readNode(WireReader& outer, const Field& message, OnnxNode* node) {
  WireReader reader = outer.body(message);
  Field field;
  while (!reader.atEnd()) {
    if (!reader.readField(&field)) return false;
    switch (field.number) {
      case 1:
        // One entry is added per field, including an empty name, so an input's index still matches
        // its position in the operator's argument list. ONNX marks an omitted optional input with
        // an empty name.
        if (!readText(reader, field, "node input", &node->inputs.emplace_back())) return false;
        break;
      case 2:
        if (!readText(reader, field, "node output", &node->outputs.emplace_back())) return false;
        break;
      case 3:
        if (!readText(reader, field, "node name", &node->name)) return false;
        break;
      case 4:
        if (!readText(reader, field, "node op_type", &node->opType)) return false;
        break;
      case 5:
        if (!expectWireType(reader, field, kLengthDelimited, "node attribute")) return false;
        if (!readAttribute(reader, field, &node->attributes.emplace_back())) return false;
        break;
      case 7:
        if (!readText(reader, field, "node domain", &node->domain)) return false;
        break;
      default:
        break;  // doc string, overload, metadata
    }
  }
  return true;
}

// Gives the size, or -1 when it is not fixed. The number and the name are alternatives, so
// whichever comes last in the message decides.
bool readDimension(WireReader& outer, const Field& message, int64_t* dim) {
  WireReader reader = outer.body(message);
  *dim = -1;  // given by name, or not given
  Field field;
  while (!reader.atEnd()) {
    if (!reader.readField(&field)) return false;
    uint64_t value = 0;
    if (field.number == 1) {
      if (!readScalarVarint(reader, field, "dim_value", &value)) return false;
      if (static_cast<int64_t>(value) < 0) {
        return reader.fail("negative dimension " + std::to_string(static_cast<int64_t>(value)) + at(field));
      }
      *dim = static_cast<int64_t>(value);
    } else if (field.number == 2) {
      if (!expectWireType(reader, field, kLengthDelimited, "dim_param")) return false;
      *dim = -1;
    }
  }
  return true;
}

bool readShape(WireReader& outer, const Field& message, std::vector<int64_t>* dims) {
  WireReader reader = outer.body(message);
  Field field;
  while (!reader.atEnd()) {
    if (!reader.readField(&field)) return false;
    // readField has already consumed the payload, so continue simply goes on to the next field.
    if (field.number != 1) continue;
    if (!expectWireType(reader, field, kLengthDelimited, "shape dim")) return false;
    if (!readDimension(reader, field, &dims->emplace_back())) return false;
  }
  return true;
}

bool readTensorType(WireReader& outer, const Field& message, OnnxValueInfo* info) {
  WireReader reader = outer.body(message);
  Field field;
  while (!reader.atEnd()) {
    if (!reader.readField(&field)) return false;
    uint64_t value = 0;
    if (field.number == 1) {
      if (!readScalarVarint(reader, field, "elem_type", &value)) return false;
      info->elementType = static_cast<int32_t>(value);
    } else if (field.number == 2) {
      if (!expectWireType(reader, field, kLengthDelimited, "shape")) return false;
      // A repeated shape replaces the earlier one; without the clear, the dims of both would run
      // together into a tensor of too many dimensions.
      info->dims.clear();
      if (!readShape(reader, field, &info->dims)) return false;
    }
  }
  return true;
}

bool readType(WireReader& outer, const Field& message, OnnxValueInfo* info) {
  WireReader reader = outer.body(message);
  Field field;
  // Remembers whether a tensor type was seen, so that an empty type or one with only a denotation
  // is refused after the loop.
  bool tensor = false;
  while (!reader.atEnd()) {
    if (!reader.readField(&field)) return false;
    if (field.number == 1) {
      if (!expectWireType(reader, field, kLengthDelimited, "tensor_type")) return false;
      if (!readTensorType(reader, field, info)) return false;
      tensor = true;
    } else if (field.number != 6) {  // 6 is the denotation
      return reader.fail("value '" + info->name + "' of a type other than tensor" + at(field) + " is not supported");
    }
  }
  if (!tensor) return reader.fail("value '" + info->name + "' at byte " + std::to_string(message.tagOffset) +
                                  " has a type without a tensor type");
  return true;
}

bool readValueInfo(WireReader& outer, const Field& message, OnnxValueInfo* info) {
  WireReader reader = outer.body(message);
  Field field;
  while (!reader.atEnd()) {
    if (!reader.readField(&field)) return false;
    if (field.number == 1) {
      if (!readText(reader, field, "value name", &info->name)) return false;
    } else if (field.number == 2) {
      if (!expectWireType(reader, field, kLengthDelimited, "value type")) return false;
      if (!readType(reader, field, info)) return false;
    }
  }
  return true;
}

bool readGraph(WireReader& outer, const Field& message, OnnxGraph* graph) {
  WireReader reader = outer.body(message);
  Field field;
  while (!reader.atEnd()) {
    if (!reader.readField(&field)) return false;
    switch (field.number) {
      case 1:
        if (!expectWireType(reader, field, kLengthDelimited, "graph node")) return false;
        // The pointer into the vector holds because readNode fills this one element and never adds
        // to graph->nodes; another append during the call could move the elements.
        if (!readNode(reader, field, &graph->nodes.emplace_back())) return false;
        break;
      case 5:
        if (!expectWireType(reader, field, kLengthDelimited, "graph initializer")) return false;
        if (!readTensor(reader, field, &graph->initializers.emplace_back())) return false;
        break;
      case 11:
      case 12: {
        if (!expectWireType(reader, field, kLengthDelimited, "graph input or output")) return false;
        // Inputs and outputs have the same message form and differ only in the list they go to. It
        // has to be a reference: a copy would lose the entry.
        auto& list = field.number == 11 ? graph->inputs : graph->outputs;
        if (!readValueInfo(reader, field, &list.emplace_back())) return false;
        break;
      }
      case 15:
        return reader.fail("sparse initializer" + at(field) + " is not supported");
      default:
        break;  // name, doc string, value_info, annotations, metadata
    }
  }
  return true;
}

// Returns the version of the default domain's operator set, or leaves it alone for another domain.
bool readOpsetImport(WireReader& outer, const Field& message, bool* defaultDomain, int64_t* version) {
  // The domain and the version may come in either order, so both are kept locally and judged after
  // the loop.
  WireReader reader = outer.body(message);
  std::string domain;
  uint64_t value = 0;
  Field field;
  while (!reader.atEnd()) {
    if (!reader.readField(&field)) return false;
    if (field.number == 1) {
      if (!readText(reader, field, "opset domain", &domain)) return false;
    } else if (field.number == 2) {
      if (!readScalarVarint(reader, field, "opset version", &value)) return false;
    }
  }
  *defaultDomain = domain.empty() || domain == "ai.onnx";
  *version = static_cast<int64_t>(value);
  return true;
}

// Accepts exactly one graph and at least one operator set import, in any order. Other model fields
// are stepped over.
bool readModel(WireReader& reader, OnnxGraph* graph) {
  bool haveGraph = false;
  bool haveOpset = false;
  Field field;
  while (!reader.atEnd()) {
    if (!reader.readField(&field)) return false;
    if (field.number == 7) {
      if (!expectWireType(reader, field, kLengthDelimited, "model graph")) return false;
      if (haveGraph) return reader.fail("second graph" + at(field));
      if (!readGraph(reader, field, graph)) return false;
      haveGraph = true;
    } else if (field.number == 8) {
      if (!expectWireType(reader, field, kLengthDelimited, "model opset_import")) return false;
      bool defaultDomain = false;
      int64_t version = 0;
      if (!readOpsetImport(reader, field, &defaultDomain, &version)) return false;
      // Operator sets of other domains are numbered separately, so their versions must not replace
      // this one.
      if (defaultDomain) graph->opsetVersion = version;
      haveOpset = true;
    }
  }
  // A model cut short after its graph would otherwise read as whole with no operator set.
  if (!haveGraph) return reader.fail("model has no graph (" + std::to_string(reader.position()) + " bytes read)");
  if (!haveOpset) return reader.fail("model imports no operator set (" + std::to_string(reader.position()) +
                                     " bytes read)");
  return true;
}

}  // namespace

// -1 where a dimension is negative or the product would not fit: no such tensor comes
// out of readOnnxModel, but one may be built by hand.
int64_t OnnxTensor::elementCount() const {
  int64_t product = 1;
  for (int64_t dim : dims) {
    if (dim < 0 || __builtin_mul_overflow(product, dim, &product)) return -1;
  }
  return product;
}

// A linear search where the first match wins if a name occurs twice. The pointer belongs to the
// node and ends with any change to its attribute list; null means the attribute is absent, which
// is where an operator's default applies.
const OnnxAttribute* OnnxNode::attribute(std::string_view attributeName) const {
  for (const OnnxAttribute& candidate : attributes) {
    if (candidate.name == attributeName) return &candidate;
  }
  return nullptr;
}

// Null for a name that is not stored in the model, such as a run-time input or another node's
// output. The pointer lasts only until the initializer list is changed or the graph is moved over.
const OnnxTensor* OnnxGraph::initializer(std::string_view tensorName) const {
  for (const OnnxTensor& candidate : initializers) {
    if (candidate.name == tensorName) return &candidate;
  }
  return nullptr;
}

bool readOnnxModel(const void* bytes, size_t size, OnnxGraph* graph, std::string* error) {
  std::string ownError;
  // The readers write their reason without testing the pointer, so a caller that passes null gets
  // a local string in its place.
  std::string* reason = error != nullptr ? error : &ownError;
  *graph = OnnxGraph{};
  if (bytes == nullptr && size > 0) {
    *reason = "onnx: no bytes given";
    return false;
  }
  static const uint8_t kEmpty = 0;
  // With no bytes and size 0 the reader still needs a real address to do its pointer arithmetic
  // on. Nothing is read from it: parsing ends at once with "model has no graph (0 bytes read)".
  const uint8_t* data = bytes != nullptr ? static_cast<const uint8_t*>(bytes) : &kEmpty;
  WireReader reader(data, 0, size, reason);
  // Parsing fills a local graph that is moved out only on success, so after a failure the caller
  // holds the empty graph set above and not half a model. On success `error` is left untouched.
  OnnxGraph read;
  if (!readModel(reader, &read)) return false;
  *graph = std::move(read);
  return true;
}

}  // namespace tallyrig::neural
