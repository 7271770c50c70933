// What the engine handle gives the card-tracking host at creation; it never changes
// afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "pipeline/frame_input.h"
#include "scripting/lua_vm.h"

namespace tallyrig::ocr {
class OcrService;
}

namespace tallyrig::business {

struct BusinessEngineConfig {
  int64_t instructionLimit = LuaVm::kDefaultInstructionLimit;  // handed to every VM the host creates
  LuaHooks hooks;                                              // each VM gets its own copy
  // Lets the text reader see the frame while the script runs (null after the script);
  // may be empty.
  std::function<void(const preprocess::FrameInput*)> frameObserver;
  std::shared_ptr<ocr::OcrService> ocrService;  // kept alive for the hooks; never called here
};

}  // namespace tallyrig::business
