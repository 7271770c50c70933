// The game configuration document through tallyrig_set_game on one initialised engine,
// replacement scripts and all: every answer is a code, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tallyrig.h"

namespace {

tallyrig_handle* engine() {
  static tallyrig_handle* const handle = [] {
    tallyrig_handle* created = tallyrig_create();
    if (created == nullptr || tallyrig_init(created, "{}") != 0) __builtin_trap();
    return created;
  }();
  return handle;
}

}  // namespace

// The engine is built (models loaded) before the first input, outside its time limit.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  engine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The interface takes a NUL-terminated text.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int code = tallyrig_set_game(engine(), text.c_str());
  if (code < 0 || code > 8) __builtin_trap();
  tallyrig_free_string(tallyrig_last_error(engine()));
  return 0;
}
