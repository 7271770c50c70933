// The engine's seven C entry points as a table, so the engine session can be driven by
// a scripted engine in tests while the program always uses the real one.
#pragma once

#include "tallyrig.h"

struct EngineApi {
  tallyrig_handle* (*create)();
  void (*destroy)(tallyrig_handle* handle);
  int (*init)(tallyrig_handle* handle, const char* engineConfigJson);
  int (*setGame)(tallyrig_handle* handle, const char* gameConfigJson);
  char* (*feed)(tallyrig_handle* handle, const tallyrig_frame* frame);
  char* (*lastError)(tallyrig_handle* handle);
  void (*freeString)(char* text);
};

// The entry points of the engine linked into this program.
const EngineApi& linkedEngineApi();
