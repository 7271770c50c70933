// Reading typed values from a fuzzer's bytes: whatever runs out reads as zero, so
// every input decodes to something.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace tallyrig::fuzzing {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return offset_ >= size_; }

  uint8_t byte() { return empty() ? 0 : data_[offset_++]; }

  template <typename T>
  T value() {
    T out{};
    const size_t take = size_ - offset_ < sizeof(T) ? size_ - offset_ : sizeof(T);
    if (take > 0) std::memcpy(&out, data_ + offset_, take);
    offset_ += take;
    return out;
  }

  // A text of up to `most` bytes, its length from the next byte.
  std::string text(size_t most) {
    const size_t wanted = byte() % (most + 1);
    const size_t take = size_ - offset_ < wanted ? size_ - offset_ : wanted;
    std::string out(reinterpret_cast<const char*>(data_ + offset_), take);
    offset_ += take;
    return out;
  }

  // Everything not read yet.
  const uint8_t* rest() const { return data_ + (empty() ? size_ : offset_); }
  size_t restSize() const { return empty() ? 0 : size_ - offset_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

}  // namespace tallyrig::fuzzing
