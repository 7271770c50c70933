/*
 * Drives the C-style interface from outside and pins its result codes, exact error documents, size
 * limits and frame index. Error cases and state cases are tables of lambdas, run against a fresh
 * handle per row. A handle needs init, then set game, then feed; a repeated init discards the
 * game. A refusal leaves a document that stays readable until a later call empties or replaces it,
 * so the tests read it right after the call they check.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine_test_support.h"

namespace {

using tallyrig::testing::EngineState;
using tallyrig::testing::feedText;
using tallyrig::testing::lastError;
using tallyrig::testing::makeEngine;
using tallyrig::testing::takeText;
using tallyrig::testing::TestFrame;

// tallyrig_feed gives a text and not a code, so its outcome is mapped to negative numbers, which
// cannot be mistaken for the non-negative codes in the same table column.
constexpr int kFeedReturnedNull = -1;
constexpr int kFeedReturnedText = -2;

int feedResult(tallyrig_handle* handle, const tallyrig_frame* frame) {
  char* text = tallyrig_feed(handle, frame);
  const int result = text == nullptr ? kFeedReturnedNull : kFeedReturnedText;
  tallyrig_free_string(text);
  return result;
}

// A frame of the given shape whose pixel pointer is valid (or null when asked).
int feedShape(tallyrig_handle* handle, int32_t width, int32_t height, int32_t rowStride, bool nullPixels = false) {
  // Only 64 bytes stand behind the pointer. Larger shapes, such as 65537 wide, work here because
  // the engine must refuse them before it reads a pixel.
  static uint8_t pixels[64] = {};
  const tallyrig_frame frame{nullPixels ? nullptr : pixels, width, height, rowStride, 0};
  return feedResult(handle, &frame);
}

// Exactly 8 MiB, the largest accepted size: 2 bytes for the braces and 8388606 trailing spaces,
// which JSON allows. One appended space gives 8388609 bytes and must be refused.
std::string bigDocument() { return "{}" + std::string(8388608 - 2, ' '); }

struct ErrorCase {
  const char* name;
  EngineState state;
  // Passes null to the call while a real handle still exists, so the test can check that this
  // handle's document stays empty.
  bool nullHandle;
  std::function<int(tallyrig_handle*)> call;
  int expectedResult;
  const char* expectedDocument;  // nullptr: no document
};

// Some rows break two rules at once and so fix the order of the checks: a frame 65537 wide with
// stride 4 answers frame_too_large, not rowStride_too_small. Limits are tried one step outside:
// stride 15 for width 4 is one below 4 x 4 = 16.
TEST(EntryPoints, EveryRefusedCallGivesItsCodeAndExactDocument) {
  const ErrorCase cases[] = {
      {"init null handle", EngineState::Created, true, [](auto* h) { return tallyrig_init(h, "{}"); }, 7, nullptr},
      {"init null text", EngineState::Created, false, [](auto* h) { return tallyrig_init(h, nullptr); }, 2,
       R"({"code":2,"message":"invalid_json","detail":"json_null"})"},
      {"init not an object", EngineState::Created, false, [](auto* h) { return tallyrig_init(h, "[]"); }, 2,
       R"({"code":2,"message":"init_parse_failed","detail":"json_parse_failed"})"},
      {"init too large", EngineState::Initialised, false,
       [](auto* h) { return tallyrig_init(h, bigDocument().append(" ").c_str()); }, 2,
       R"({"code":2,"message":"init_parse_failed","detail":"json_too_large"})"},
      {"set game null handle", EngineState::Created, true, [](auto* h) { return tallyrig_set_game(h, "{}"); }, 7,
       nullptr},
      {"set game before init, even with null text", EngineState::Created, false,
       [](auto* h) { return tallyrig_set_game(h, nullptr); }, 1,
       R"({"code":1,"message":"not_initialized","detail":"set_game_before_init"})"},
      {"set game null text", EngineState::Initialised, false, [](auto* h) { return tallyrig_set_game(h, nullptr); },
       2, R"({"code":2,"message":"invalid_json","detail":"json_null"})"},
      {"set game syntax error", EngineState::GameSet, false, [](auto* h) { return tallyrig_set_game(h, "{,}"); }, 2,
       R"({"code":2,"message":"set_game_parse_failed","detail":"json_parse_failed"})"},
      {"set game too large", EngineState::Initialised, false,
       [](auto* h) { return tallyrig_set_game(h, bigDocument().append(" ").c_str()); }, 2,
       R"({"code":2,"message":"set_game_parse_failed","detail":"json_too_large"})"},
      {"feed null handle", EngineState::Created, true, [](auto* h) { return feedShape(h, 1, 1, 4); },
       kFeedReturnedNull, nullptr},
      {"feed before init", EngineState::Created, false, [](auto* h) { return feedShape(h, 1, 1, 4); },
       kFeedReturnedNull, R"({"code":1,"message":"not_initialized","detail":"feed_before_init"})"},
      {"feed before set game", EngineState::Initialised, false, [](auto* h) { return feedShape(h, 1, 1, 4); },
       kFeedReturnedNull, R"({"code":8,"message":"not_ready","detail":"feed_before_set_game"})"},
      {"feed null frame", EngineState::GameSet, false, [](auto* h) { return feedResult(h, nullptr); },
       kFeedReturnedNull, R"({"code":7,"message":"invalid_frame","detail":"frame_null"})"},
      {"feed null pixels before the size checks", EngineState::GameSet, false,
       [](auto* h) { return feedShape(h, 0, 0, 0, true); }, kFeedReturnedNull,
       R"({"code":7,"message":"invalid_frame","detail":"pixels_null"})"},
      {"feed zero width", EngineState::GameSet, false, [](auto* h) { return feedShape(h, 0, 0, 4); },
       kFeedReturnedNull, R"({"code":7,"message":"invalid_frame","detail":"width_nonpositive"})"},
      {"feed negative height", EngineState::GameSet, false, [](auto* h) { return feedShape(h, 1, -1, 4); },
       kFeedReturnedNull, R"({"code":7,"message":"invalid_frame","detail":"height_nonpositive"})"},
      {"feed 65537 wide before the stride", EngineState::GameSet, false,
       [](auto* h) { return feedShape(h, 65537, 1, 4); }, kFeedReturnedNull,
       R"({"code":7,"message":"invalid_frame","detail":"frame_too_large"})"},
      {"feed 65537 high", EngineState::GameSet, false, [](auto* h) { return feedShape(h, 1, 65537, 4); },
       kFeedReturnedNull, R"({"code":7,"message":"invalid_frame","detail":"frame_too_large"})"},
      {"feed stride 1048577 on a narrow frame", EngineState::GameSet, false,
       [](auto* h) { return feedShape(h, 1, 1, 1048577); }, kFeedReturnedNull,
       R"({"code":7,"message":"invalid_frame","detail":"rowStride_too_large"})"},
      {"feed stride 4 x width - 1", EngineState::GameSet, false, [](auto* h) { return feedShape(h, 4, 1, 15); },
       kFeedReturnedNull, R"({"code":7,"message":"invalid_frame","detail":"rowStride_too_small"})"},
      {"feed negative stride", EngineState::GameSet, false, [](auto* h) { return feedShape(h, 1, 1, -4); },
       kFeedReturnedNull, R"({"code":7,"message":"invalid_frame","detail":"rowStride_too_small"})"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh handle per row, since a document left by an earlier refusal could otherwise show up
    // in rows that expect none.
    auto handle = makeEngine(c.state);
    EXPECT_EQ(c.call(c.nullHandle ? nullptr : handle.get()), c.expectedResult);
    EXPECT_EQ(lastError(handle.get()), c.expectedDocument != nullptr ? c.expectedDocument : "<null>");
  }
}

TEST(EntryPoints, LargestFrameAndExactSizeDocumentsAreAccepted) {
  auto handle = makeEngine(EngineState::Initialised);
  EXPECT_EQ(tallyrig_set_game(handle.get(), bigDocument().c_str()), 0);
  // Initialising again drops the game set above, so the set-game call below is needed before
  // frames can be fed.
  EXPECT_EQ(tallyrig_init(handle.get(), bigDocument().c_str()), 0);
  EXPECT_EQ(tallyrig_set_game(handle.get(), "// a comment\n{/* and another */}"), 0);
  // 262144 is 4 x 65536, the smallest stride this width allows; one pixel wider is refused in the
  // table above.
  TestFrame widest(65536, 1, 0, 262144);
  EXPECT_NE(takeText(tallyrig_feed(handle.get(), &widest.frame)), "<null>");
  // The timestamp is 100 ms later so that the frame-rate gate processes the frame; a skipped frame
  // would also answer with a text.
  TestFrame largestStride(1, 2, 100, 1048576);
  EXPECT_NE(takeText(tallyrig_feed(handle.get(), &largestStride.frame)), "<null>");
}

struct StateCheck {
  const char* name;
  std::function<void(tallyrig_handle*)> events;
  const char* feedError;  // nullptr: frames are processed
};

// Each row starts from a created handle, replays its calls and feeds one frame, whose answer tells
// the state reached. The calls' own codes are ignored. A failed parse must leave the state as it
// was.
TEST(EntryPoints, StateTable) {
  const char* const kBeforeInit = R"({"code":1,"message":"not_initialized","detail":"feed_before_init"})";
  const char* const kBeforeGame = R"({"code":8,"message":"not_ready","detail":"feed_before_set_game"})";
  const StateCheck cases[] = {
      {"created", [](auto*) {}, kBeforeInit},
      {"init parse failure keeps created", [](auto* h) { tallyrig_init(h, "nope"); }, kBeforeInit},
      {"set game before init keeps created", [](auto* h) { tallyrig_set_game(h, "{}"); }, kBeforeInit},
      {"initialised", [](auto* h) { tallyrig_init(h, "{}"); }, kBeforeGame},
      {"game set", [](auto* h) { tallyrig_init(h, "{}"), tallyrig_set_game(h, "{}"); }, nullptr},
      {"set game parse failure keeps the game",
       [](auto* h) { tallyrig_init(h, "{}"), tallyrig_set_game(h, "{}"), tallyrig_set_game(h, "[]"); }, nullptr},
      {"set game parse failure keeps initialised",
       [](auto* h) { tallyrig_init(h, "{}"), tallyrig_set_game(h, "[]"); }, kBeforeGame},
      {"init parse failure keeps the game",
       [](auto* h) { tallyrig_init(h, "{}"), tallyrig_set_game(h, "{}"), tallyrig_init(h, "5"); }, nullptr},
      {"init again needs a new game",
       [](auto* h) { tallyrig_init(h, "{}"), tallyrig_set_game(h, "{}"), tallyrig_init(h, "{}"); }, kBeforeGame},
      {"a new game after init again",
       [](auto* h) {
         tallyrig_init(h, "{}"), tallyrig_set_game(h, "{}"), tallyrig_init(h, "{}"), tallyrig_set_game(h, "{}");
       },
       nullptr},
  };
  for (const StateCheck& c : cases) {
    SCOPED_TRACE(c.name);
    auto handle = makeEngine(EngineState::Created);
    c.events(handle.get());
    const std::string result = feedText(handle.get(), 0);
    if (c.feedError == nullptr) {
      // rfind with position 0 matches only at the start of the text. The index is 0 because no
      // frame has gone before.
      EXPECT_EQ(result.rfind("{\"frameIndex\":0,", 0), 0u) << result;
      // Some rows end in a failed call, so this also shows that the successful feed emptied its
      // document.
      EXPECT_EQ(lastError(handle.get()), "<null>");
    } else {
      EXPECT_EQ(result, "<null>");
      EXPECT_EQ(lastError(handle.get()), c.feedError);
    }
  }
}

TEST(EntryPoints, SuccessEmptiesTheDocumentAndReadingDoesNot) {
  auto handle = makeEngine(EngineState::GameSet);
  EXPECT_EQ(feedResult(handle.get(), nullptr), kFeedReturnedNull);
  const std::string first = lastError(handle.get());
  EXPECT_EQ(first, R"({"code":7,"message":"invalid_frame","detail":"frame_null"})");
  EXPECT_EQ(lastError(handle.get()), first);
  EXPECT_NE(feedText(handle.get(), 0), "<null>");
  EXPECT_EQ(lastError(handle.get()), "<null>");

  // The refused call leaves a document, so finding none afterwards is the work of the successful
  // call. The same pattern follows for set game.
  tallyrig_init(handle.get(), nullptr);
  EXPECT_EQ(tallyrig_init(handle.get(), "{}"), 0);
  EXPECT_EQ(lastError(handle.get()), "<null>");
  tallyrig_set_game(handle.get(), nullptr);
  EXPECT_EQ(tallyrig_set_game(handle.get(), "{}"), 0);
  EXPECT_EQ(lastError(handle.get()), "<null>");
}

// The first two calls pass by returning; the last has no handle to read from and gives null.
TEST(EntryPoints, NullArgumentsAreHarmless) {
  tallyrig_free_string(nullptr);
  tallyrig_destroy(nullptr);
  EXPECT_EQ(tallyrig_last_error(nullptr), nullptr);
}

TEST(EntryPoints, FrameIndexRestartsWithEachGameAndRepeatsAfterASkippedFrame) {
  auto handle = makeEngine(EngineState::GameSet);
  // The index counts the frames processed earlier in this game. 1030 comes 30 ms after the last
  // processed frame, too soon, so it reports 1 without using it up; 1056 comes 56 ms after and
  // takes 1, and 1122 gets 2.
  EXPECT_EQ(feedText(handle.get(), 1000).rfind("{\"frameIndex\":0,", 0), 0u);
  EXPECT_EQ(feedText(handle.get(), 1030).rfind("{\"frameIndex\":1,", 0), 0u);  // skipped
  EXPECT_EQ(feedText(handle.get(), 1056).rfind("{\"frameIndex\":1,", 0), 0u);  // processed
  EXPECT_EQ(feedText(handle.get(), 1122).rfind("{\"frameIndex\":2,", 0), 0u);
  // A new game resets the gate too: an earlier timestamp is due at once.
  ASSERT_EQ(tallyrig_set_game(handle.get(), "{}"), 0);
  EXPECT_EQ(feedText(handle.get(), 0).rfind("{\"frameIndex\":0,", 0), 0u);
}

}  // namespace
