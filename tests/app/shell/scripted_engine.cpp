/*
 * Implements the engine's C entry points on one global ScriptedEngine: calls record their input
 * and log themselves, and results come from the script. Strings and handles are counted up when
 * given out and down when returned, so zero at the end means balanced use.
 */
#include "scripted_engine.h"

#include <cstdlib>
#include <cstring>

#include "order_log.h"

OrderLog& orderLog() {
  static OrderLog log;
  return log;
}

namespace {

ScriptedEngine engine;
// Only its address is used, as a handle that is not null.
int handleObject = 0;

char* copyText(const std::string& text) {
  ++engine.liveStrings;
  // strdup allocates with malloc, which is why freeString releases with free.
  return strdup(text.c_str());
}

tallyrig_handle* create() {
  if (engine.createFails) return nullptr;
  ++engine.liveHandles;
  orderLog().add("engine.create");
  return reinterpret_cast<tallyrig_handle*>(&handleObject);
}

void destroy(tallyrig_handle* handle) {
  if (handle == nullptr) return;
  --engine.liveHandles;
  orderLog().add("engine.destroy");
}

int init(tallyrig_handle*, const char* text) {
  engine.lastInitText = text;
  orderLog().add("engine.init");
  return engine.initCode;
}

int setGame(tallyrig_handle*, const char* text) {
  engine.lastSetGameText = text;
  orderLog().add("engine.setGame");
  return engine.setGameCode;
}

char* feed(tallyrig_handle*, const tallyrig_frame* frame) {
  ++engine.feedCalls;
  orderLog().add("engine.feed");
  // The hook runs before feedResult is read, so it can still change the answer to this very frame.
  if (engine.duringFeed) engine.duringFeed(*frame);
  return engine.feedResult ? copyText(*engine.feedResult) : nullptr;
}

char* lastError(tallyrig_handle*) { return engine.lastError ? copyText(*engine.lastError) : nullptr; }

void freeString(char* text) {
  if (text == nullptr) return;
  --engine.liveStrings;
  std::free(text);
}

}  // namespace

ScriptedEngine& scriptedEngine() { return engine; }

void resetScriptedEngine() {
  // Also zeroes the live counters; a string or handle released after a reset would drive them
  // below zero.
  engine = ScriptedEngine{};
  orderLog().clear();
}

const EngineApi& scriptedEngineApi() {
  static const EngineApi api{create, destroy, init, setGame, feed, lastError, freeString};
  return api;
}
