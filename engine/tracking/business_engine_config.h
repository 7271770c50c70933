// What the engine handle gives the card-tracking host at creation; it never changes
// afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "common/frame_input.h"
#include "lua/lua_vm.h"

namespace tallyrig::text {
class OcrService;
}  // namespace tallyrig::text

namespace tallyrig::tracking {

struct BusinessEngineConfig {
  int64_t instructionLimit = lua::LuaVm::kDefaultInstructionLimit;  // handed to every VM the host creates
  lua::LuaHooks hooks;                                              // each VM gets its own copy
  // Lets the text reader see the frame while the script runs (null after the script);
  // may be empty.
  std::function<void(const FrameInput*)> frameObserver;
  std::shared_ptr<text::OcrService> ocrService;  // kept alive for the hooks; never called here
};

}  // namespace tallyrig::tracking
