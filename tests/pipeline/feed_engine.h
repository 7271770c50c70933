// An engine fed drawn frames through the C-style interface, one call per frame, with
// the frames 67 ms apart (the 15-per-second pace).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "support/synthetic_frame.h"
#include "tallyrig.h"

namespace feed_engine {

// The name and mode are the least a test game carries; callers add areas or a player count to the
// returned object.
inline nlohmann::json classicGame() { return {{"game", {{"name", "斗地主"}, {"mode", "经典"}}}}; }

inline nlohmann::json withTrackingScript(const std::string& trackingScript) {
  nlohmann::json game = classicGame();
  game["lua"] = {{"business", trackingScript}};
  return game;
}

struct Engine {
  // The handle's member initializer has run before this body, so both calls get a created engine.
  explicit Engine(const nlohmann::json& game = classicGame()) {
    EXPECT_EQ(tallyrig_init(handle.get(), "{}"), 0);
    EXPECT_EQ(tallyrig_set_game(handle.get(), game.dump().c_str()), 0) << tallyrig_last_error(handle.get());
  }

  nlohmann::json feed(const tallyrig::testing::SyntheticFrame& frame) {
    const tallyrig_frame view{frame.pixels(), frame.width(), frame.height(), frame.stride(), timestampMs};
    // The view already holds the old value, so the first frame is stamped 1000 and the next 1067.
    timestampMs += 67;
    // The returned text must go back through tallyrig_free_string. Parsing copies what it needs
    // before the pointer releases it.
    std::unique_ptr<char, decltype(&tallyrig_free_string)> text(tallyrig_feed(handle.get(), &view),
                                                                &tallyrig_free_string);
    EXPECT_NE(text, nullptr);
    return text ? nlohmann::json::parse(text.get()) : nlohmann::json();
  }

  std::unique_ptr<tallyrig_handle, decltype(&tallyrig_destroy)> handle{tallyrig_create(), &tallyrig_destroy};
  int64_t timestampMs = 1000;
};

}  // namespace feed_engine
