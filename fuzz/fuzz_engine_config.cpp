// The engine configuration document (the text tallyrig_init reads) through its parser.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/model_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tallyrig::config::ModelConfig config = tallyrig::config::parseModelConfig(text);
  // A refusal carries its code and reason; a success carries the three routes.
  if (config.ok == (config.code != 0)) __builtin_trap();
  if (config.ok && config.routes.size() != 3) __builtin_trap();
  return 0;
}
