/*
 * Drives an EngineSession through init, setGame and feed, mostly against a scripted engine whose
 * return codes, result text and last error the tests set beforehand. That engine is one shared
 * object, so it is reset before a test or a failure case starts. A session needs a successful init
 * and then a successful setGame before feed can deliver a frame. Outcomes show in the return
 * value, in lastError and in the two callbacks. The last test takes the same path with the
 * session's default engine.
 */
#include "engine_session.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine_config.h"
#include "order_log.h"
#include "scripted_engine.h"

namespace {

namespace errors = engine_session_errors;

constexpr const char* kEngineError = R"({"code":4,"detail":"bad model","message":"model_load_failed"})";
constexpr const char* kGoodResult = R"({"frameIndex":7,"nextFrameDelayMs":66,"display":{},"events":[],"state":{}})";

class EngineSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { resetScriptedEngine(); }
  // A reference, not a copy: what a test sets through it is what the session's engine calls meet.
  ScriptedEngine& engine = scriptedEngine();
};

// A session that has been initialised and given a game.
void makeReady(EngineSession& session) {
  // A failed ASSERT returns only from this helper; the calling test would go on with a session
  // that is not ready.
  ASSERT_TRUE(session.init("{}"));
  ASSERT_TRUE(session.setGame("{}"));
}

cv::Mat bgrFrame() { return cv::Mat(4, 6, CV_8UC3, cv::Scalar(1, 2, 3)); }

struct ErrorCase {
  const char* name;
  std::function<void(ScriptedEngine&)> script;
  std::function<bool(EngineSession&)> act;
  std::string expectedError;
};

TEST_F(EngineSessionTest, EveryFailureLeavesItsExactErrorText) {
  // Where the engine supplies a last error, that text must come through unchanged. Otherwise the
  // session builds one from the code, such as code 4 giving init_failed, or uses a fixed constant.
  // The acts chain their calls with &&, so an early step that fails unexpectedly shows up as a
  // wrong error text.
  const std::vector<ErrorCase> cases = {
      {"creation failed", [](ScriptedEngine& e) { e.createFails = true; },
       [](EngineSession& s) { return s.init("{}"); }, errors::kEngineCreateFailed},
      {"init refused with the engine's document", [](ScriptedEngine& e) { e.initCode = 4, e.lastError = kEngineError; },
       [](EngineSession& s) { return s.init("{}"); }, kEngineError},
      {"init refused without a document", [](ScriptedEngine& e) { e.initCode = 4; },
       [](EngineSession& s) { return s.init("{}"); }, R"({"code":4,"message":"init_failed"})"},
      {"init refused with a negative code", [](ScriptedEngine& e) { e.initCode = -3; },
       [](EngineSession& s) { return s.init("{}"); }, R"({"code":-3,"message":"init_failed"})"},
      {"game text is not JSON", [](ScriptedEngine&) {},
       [](EngineSession& s) { return s.init("{}") && s.setGame("{\"game\":"); }, errors::kInvalidJson},
      {"game text is an array", [](ScriptedEngine&) {},
       [](EngineSession& s) { return s.init("{}") && s.setGame("[1]"); }, errors::kInvalidJson},
      {"game before init", [](ScriptedEngine&) {}, [](EngineSession& s) { return s.setGame("{}"); },
       errors::kNotInitialized},
      {"game refused with the engine's document", [](ScriptedEngine& e) { e.setGameCode = 5, e.lastError = kEngineError; },
       [](EngineSession& s) { return s.init("{}") && s.setGame("{}"); }, kEngineError},
      {"game refused without a document", [](ScriptedEngine& e) { e.setGameCode = 5; },
       [](EngineSession& s) { return s.init("{}") && s.setGame("{}"); },
       R"({"code":5,"message":"set_game_failed"})"},
      {"frame before a game", [](ScriptedEngine&) {},
       [](EngineSession& s) { return s.init("{}") && s.feed(bgrFrame(), 0); }, errors::kNotReady},
      {"frame before init", [](ScriptedEngine&) {}, [](EngineSession& s) { return s.feed(bgrFrame(), 0); },
       errors::kNotReady},
      {"feed failed with the engine's document", [](ScriptedEngine& e) { e.lastError = kEngineError; },
       [](EngineSession& s) { return s.init("{}") && s.setGame("{}") && s.feed(bgrFrame(), 0); }, kEngineError},
      {"feed failed without a document", [](ScriptedEngine&) {},
       [](EngineSession& s) { return s.init("{}") && s.setGame("{}") && s.feed(bgrFrame(), 0); },
       errors::kFeedFailed},
      {"frame result is an array", [](ScriptedEngine& e) { e.feedResult = "[]"; },
       [](EngineSession& s) { return s.init("{}") && s.setGame("{}") && s.feed(bgrFrame(), 0); },
       errors::kInvalidResultJson},
      {"frame result is not JSON", [](ScriptedEngine& e) { e.feedResult = "{oops"; },
       [](EngineSession& s) { return s.init("{}") && s.setGame("{}") && s.feed(bgrFrame(), 0); },
       errors::kInvalidResultJson},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Scripts change the shared engine, so codes and texts from the previous case must go first.
    resetScriptedEngine();
    c.script(engine);
    {
      EngineSession session(scriptedEngineApi());
      EXPECT_FALSE(c.act(session));
      EXPECT_EQ(session.lastError(), c.expectedError);
    }
    // Read after the inner scope has destroyed the session, so that a handle released by its
    // destructor counts as returned. Zero means the failure path gave back the strings and handles
    // it had taken.
    EXPECT_EQ(engine.liveStrings, 0);
    EXPECT_EQ(engine.liveHandles, 0);
  }
}

TEST_F(EngineSessionTest, SuccessClearsTheLastError) {
  EngineSession session(scriptedEngineApi());
  EXPECT_FALSE(session.setGame("{}"));
  EXPECT_FALSE(session.lastError().empty());
  makeReady(session);
  EXPECT_EQ(session.lastError(), "");
  // No feedResult is scripted yet, so this frame fails and sets a new error, which the good frame
  // below has to clear.
  EXPECT_FALSE(session.feed(bgrFrame(), 0));
  engine.feedResult = kGoodResult;
  EXPECT_TRUE(session.feed(bgrFrame(), 0));
  EXPECT_EQ(session.lastError(), "");
}

TEST_F(EngineSessionTest, CreationFailureNeverCallsTheEngine) {
  engine.createFails = true;
  EngineSession session(scriptedEngineApi());
  EXPECT_FALSE(session.init("{}"));
  EXPECT_FALSE(session.setGame("{}"));
  EXPECT_FALSE(session.feed(bgrFrame(), 0));
  EXPECT_TRUE(orderLog().entries().empty());
}

TEST_F(EngineSessionTest, GameTextReachesTheEngineExactlyAsGiven) {
  EngineSession session(scriptedEngineApi());
  ASSERT_TRUE(session.init("{\"schemaVersion\":1}"));
  EXPECT_EQ(engine.lastInitText, "{\"schemaVersion\":1}");
  // The odd spacing would vanish if the session passed on a parsed and re-serialised copy.
  const std::string text = " { \"game\" : { \"name\" : \"doudizhu\" } } ";
  ASSERT_TRUE(session.setGame(text));
  EXPECT_EQ(engine.lastSetGameText, text);
}

TEST_F(EngineSessionTest, FailedGameKeepsTheSessionReady) {
  EngineSession session(scriptedEngineApi());
  makeReady(session);
  // Only the second setGame is refused. Readiness comes from the first one in makeReady and must
  // survive the refusal.
  engine.setGameCode = 5;
  EXPECT_FALSE(session.setGame("{}"));
  engine.feedResult = kGoodResult;
  EXPECT_TRUE(session.feed(bgrFrame(), 0));
}

struct DelayCase {
  const char* result;
  int32_t expectedDelay;
  int32_t expectedFrameIndex;
};

TEST_F(EngineSessionTest, FrameResultDelayIsClampedAndDefaulted) {
  // Delays are clamped to 1 through 1000 ms; an absent or non-numeric delay gives 66, and a
  // fraction is cut, 12.9 to 12. 4294967297 is 2^32 + 1, which would turn into 1 if narrowed to 32
  // bits first, so the clamp has to come before the narrowing. The frame index is not clamped:
  // 4294967295 keeps its low 32 bits and reads as -1, while a missing or textual index gives 0.
  const std::vector<DelayCase> cases = {
      {R"({"frameIndex":7,"nextFrameDelayMs":250})", 250, 7},
      {R"({"frameIndex":7,"nextFrameDelayMs":0})", 1, 7},
      {R"({"frameIndex":7,"nextFrameDelayMs":-40})", 1, 7},
      {R"({"frameIndex":7,"nextFrameDelayMs":1000})", 1000, 7},
      {R"({"frameIndex":7,"nextFrameDelayMs":5000})", 1000, 7},
      {R"({"frameIndex":7,"nextFrameDelayMs":4294967297})", 1000, 7},
      {R"({"frameIndex":7,"nextFrameDelayMs":-4294967297})", 1, 7},
      {R"({"frameIndex":7,"nextFrameDelayMs":12.9})", 12, 7},
      {R"({"frameIndex":7})", 66, 7},
      {R"({"frameIndex":7,"nextFrameDelayMs":"fast"})", 66, 7},
      {R"({"nextFrameDelayMs":30})", 30, 0},
      {R"({"frameIndex":"seven","nextFrameDelayMs":30})", 30, 0},
      {R"({"frameIndex":4294967295,"nextFrameDelayMs":30})", 30, -1},
  };
  EngineSession session(scriptedEngineApi());
  makeReady(session);
  std::vector<engine_events::FrameProcessedEvent> events;
  session.setFrameProcessedCallback([&](const engine_events::FrameProcessedEvent& e) { events.push_back(e); });
  for (const DelayCase& c : cases) {
    SCOPED_TRACE(c.result);
    events.clear();
    engine.feedResult = c.result;
    EXPECT_TRUE(session.feed(bgrFrame(), 0));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].ok);
    EXPECT_EQ(events[0].nextFrameDelayMs, c.expectedDelay);
    EXPECT_EQ(events[0].frameIndex, c.expectedFrameIndex);
  }
}

TEST_F(EngineSessionTest, FailedFramesPublishASlowEventAndNoResult) {
  struct Case {
    const char* name;
    bool gameSet;
    std::optional<std::string> feedResult;
  };
  // In the first case the engine would answer well, but without a game the session fails the frame
  // itself. In the second the engine gives no result, and in the third the result is valid JSON
  // but a string.
  const std::vector<Case> cases = {
      {"not ready", false, kGoodResult},
      {"feed failed", true, std::nullopt},
      {"result not an object", true, "\"text\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetScriptedEngine();
    engine.feedResult = c.feedResult;
    EngineSession session(scriptedEngineApi());
    ASSERT_TRUE(session.init("{}"));
    if (c.gameSet) {
      ASSERT_TRUE(session.setGame("{}"));
    }
    std::vector<engine_events::FrameProcessedEvent> events;
    int results = 0;
    session.setFrameProcessedCallback([&](const engine_events::FrameProcessedEvent& e) { events.push_back(e); });
    session.setResultCallback([&](unsigned, const nlohmann::json&, const nlohmann::json&, const nlohmann::json&) {
      ++results;
    });
    // The event's stamp is wall-clock milliseconds, so a system_clock reading taken before the
    // feed is its lower bound.
    const int64_t before = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    EXPECT_FALSE(session.feed(bgrFrame(), 0));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].ok);
    // A failed frame asks for a longer pause than the 66 ms used when a good result names no
    // delay.
    EXPECT_EQ(events[0].nextFrameDelayMs, 100);
    EXPECT_EQ(events[0].frameIndex, 0);
    EXPECT_GE(events[0].timestampMs, before);
    EXPECT_EQ(results, 0);
  }
}

TEST_F(EngineSessionTest, PicturesThatAreNotBgrOrBgraAreRefusedWithoutAnEvent) {
  EngineSession session(scriptedEngineApi());
  makeReady(session);
  // Leaves a last error that a refused picture must not touch.
  EXPECT_FALSE(session.feed(bgrFrame(), 0));
  const std::string errorBefore = session.lastError();
  engine.feedResult = kGoodResult;
  int events = 0;
  session.setFrameProcessedCallback([&](const engine_events::FrameProcessedEvent&) { ++events; });
  // An empty picture, one channel, 16-bit channels and two channels. Unlike a frame the engine
  // rejects, none of them counts as a failed frame, so the capture side hears nothing.
  const std::vector<cv::Mat> refused = {cv::Mat(), cv::Mat(4, 4, CV_8UC1, cv::Scalar(9)),
                                        cv::Mat(4, 4, CV_16UC3, cv::Scalar(9, 9, 9)),
                                        cv::Mat(4, 4, CV_8UC2, cv::Scalar(9, 9))};
  for (const cv::Mat& picture : refused) EXPECT_FALSE(session.feed(picture, 0));
  EXPECT_EQ(events, 0);
  // The one call is the failed feed at the start; refused pictures stop before the engine.
  EXPECT_EQ(engine.feedCalls, 1);
  EXPECT_EQ(session.lastError(), errorBefore);
}

TEST_F(EngineSessionTest, PicturesReachTheEngineAsRgba) {
  EngineSession session(scriptedEngineApi());
  makeReady(session);
  engine.feedResult = kGoodResult;
  std::vector<uint8_t> firstPixel;
  tallyrig_frame seen{};
  // The first pixel is copied during the call. Afterwards only sizes and the stamp are read from
  // seen, not its pixels pointer, so the test does not depend on the buffer outliving the feed.
  engine.duringFeed = [&](const tallyrig_frame& frame) {
    seen = frame;
    firstPixel.assign(frame.pixels, frame.pixels + 4);
  };
  ASSERT_TRUE(session.feed(cv::Mat(3, 5, CV_8UC3, cv::Scalar(10, 20, 30)), 1234));
  // OpenCV holds blue, green, red, so 10, 20, 30 turns round to 30, 20, 10, and a three-channel
  // picture gets an opaque alpha of 255. The four-channel picture below keeps its own alpha of 40.
  EXPECT_EQ(firstPixel, (std::vector<uint8_t>{30, 20, 10, 255}));
  EXPECT_EQ(seen.width, 5);
  EXPECT_EQ(seen.height, 3);
  EXPECT_EQ(seen.rowStride, 20);
  EXPECT_EQ(seen.timestampMs, 1234);
  ASSERT_TRUE(session.feed(cv::Mat(2, 2, CV_8UC4, cv::Scalar(10, 20, 30, 40)), 0));
  EXPECT_EQ(firstPixel, (std::vector<uint8_t>{30, 20, 10, 40}));
  // A view into a wider picture is copied row by row, not read past its columns.
  cv::Mat wide(4, 10, CV_8UC3, cv::Scalar(1, 1, 1));
  // The view takes three of the ten columns: its stride must be 3 times 4, or 12, and not follow
  // the 30-byte rows of the parent picture.
  cv::Mat view = wide(cv::Rect(2, 1, 3, 2));
  ASSERT_TRUE(session.feed(view, 0));
  EXPECT_EQ(seen.width, 3);
  EXPECT_EQ(seen.rowStride, 12);
}

TEST_F(EngineSessionTest, SelfStampedFramesCountFromTheFirstOne) {
  EngineSession session(scriptedEngineApi());
  makeReady(session);
  engine.feedResult = kGoodResult;
  std::vector<int64_t> stamps;
  engine.duringFeed = [&](const tallyrig_frame& frame) { stamps.push_back(frame.timestampMs); };
  // A negative stamp makes the session stamp the frame itself, counted from the first such frame,
  // which therefore gets 0. Its size does not matter: -7 works as -1 does. A stamp of 0 is not
  // negative and goes through as given, even after a later time.
  ASSERT_TRUE(session.feed(bgrFrame(), -1));
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(session.feed(bgrFrame(), -7));
  ASSERT_TRUE(session.feed(bgrFrame(), 0));
  ASSERT_EQ(stamps.size(), 3u);
  EXPECT_EQ(stamps[0], 0);
  EXPECT_GE(stamps[1], 5);
  EXPECT_EQ(stamps[2], 0);
}

TEST_F(EngineSessionTest, ResultKeepsOnlyMembersOfTheRightKind) {
  struct Case {
    const char* result;
    nlohmann::json display, events, state;
  };
  // A missing member or one of the wrong kind is replaced by an empty object, or by an empty array
  // for events, and the frame still succeeds.
  const std::vector<Case> cases = {
      {R"({"display":{"a":1},"events":[{"name":"x"}],"state":{"players":[]}})", {{"a", 1}},
       nlohmann::json::array({{{"name", "x"}}}), {{"players", nlohmann::json::array()}}},
      {R"({"display":[1,2],"events":{"x":1},"state":"s"})", nlohmann::json::object(), nlohmann::json::array(),
       nlohmann::json::object()},
      {R"({})", nlohmann::json::object(), nlohmann::json::array(), nlohmann::json::object()},
  };
  EngineSession session(scriptedEngineApi());
  makeReady(session);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    engine.feedResult = c.result;
    nlohmann::json display, events, state;
    int calls = 0;
    // Set again in each round because the lambda refers to locals of that round; it must not run
    // once they are gone.
    session.setResultCallback(
        [&](unsigned, const nlohmann::json& d, const nlohmann::json& e, const nlohmann::json& s) {
          ++calls;
          display = d, events = e, state = s;
        });
    EXPECT_TRUE(session.feed(bgrFrame(), 0));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(display, c.display);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(state, c.state);
  }
}

TEST_F(EngineSessionTest, CallbacksRunOutsideTheLock) {
  EngineSession session(scriptedEngineApi());
  makeReady(session);
  engine.feedResult = kGoodResult;
  int results = 0;
  // Calling lastError from inside the callback is the probe: if feed still held the session's
  // lock, the call would wait for its own thread.
  session.setFrameProcessedCallback([&](const engine_events::FrameProcessedEvent&) {
    EXPECT_EQ(session.lastError(), "");
  });
  session.setResultCallback([&](unsigned, const nlohmann::json&, const nlohmann::json&, const nlohmann::json&) {
    ++results;
    EXPECT_EQ(session.lastError(), "");
    session.setResultCallback(nullptr);  // replaced from inside: no deadlock
  });
  EXPECT_TRUE(session.feed(bgrFrame(), 0));
  // The result callback removed itself during the first feed, so this one succeeds without it and
  // the count stays at 1.
  EXPECT_TRUE(session.feed(bgrFrame(), 0));
  EXPECT_EQ(results, 1);
}

TEST_F(EngineSessionTest, MalformedGameNeverReachesTheEngineAndKeepsTheGame) {
  EngineSession session(scriptedEngineApi());
  makeReady(session);
  EXPECT_FALSE(session.setGame("{not json"));
  // Still the text from makeReady, so the broken one was turned down before the engine call.
  EXPECT_EQ(engine.lastSetGameText, "{}");
  engine.feedResult = kGoodResult;
  EXPECT_TRUE(session.feed(bgrFrame(), 0));
}

TEST(EngineSessionWithLinkedEngine, StartsSetsAGameAndAnswersAFrame) {
  // Without an API argument the session uses its default engine. Its answer is not scripted, so
  // the checks below cover kinds and ranges, not exact contents.
  EngineSession session;
  ASSERT_TRUE(session.init(buildEngineConfigJson(4))) << session.lastError();
  ASSERT_TRUE(session.setGame("{}")) << session.lastError();
  int results = 0;
  std::vector<engine_events::FrameProcessedEvent> events;
  session.setFrameProcessedCallback([&](const engine_events::FrameProcessedEvent& e) { events.push_back(e); });
  session.setResultCallback([&](unsigned, const nlohmann::json& display, const nlohmann::json& e,
                                const nlohmann::json& state) {
    ++results;
    EXPECT_TRUE(display.is_object());
    EXPECT_TRUE(e.is_array());
    EXPECT_TRUE(state.is_object());
  });
  EXPECT_TRUE(session.feed(cv::Mat(72, 128, CV_8UC3, cv::Scalar(40, 90, 30)), -1)) << session.lastError();
  EXPECT_EQ(results, 1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].ok);
  EXPECT_GE(events[0].nextFrameDelayMs, 1);
  EXPECT_LE(events[0].nextFrameDelayMs, 1000);
}

}  // namespace
