/*
 * Tests the bridge between the page, the engine session and the capture side, with doubles for the
 * host and the hooks. Page calls come in through the host double and return a JSON reply; frame
 * results and window states go out as text messages, which the double collects in dispatched.
 * Where a test uses hooks, it wires them before attach, and page calls and frames follow after
 * that. Detach ends the frame path but leaves the page calls answering.
 */
#include "event_bridge.h"

#include <gtest/gtest.h>

#include <chrono>

#include "order_log.h"
#include "scripted_engine.h"
#include "shell_doubles.h"

namespace {

constexpr const char* kEngineError = R"({"code":5,"detail":"lua_compile_failed","message":"preprocess_lua_failed"})";

int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Every hook answers as told and counts its calls.
struct ScriptedHooks {
  bool select = true;
  bool start = true;
  bool stop = true;
  std::vector<uint8_t> screenshot;
  bool withScreenshotHook = true;
  std::vector<engine_events::FrameProcessedEvent> events;

  // The lambdas hold this, so the object must stay in place while the hooks can be called, and
  // answers changed after make still take effect. withScreenshotHook is different: it is read once
  // here and decides whether takeScreenshotPng is set at all.
  CaptureHooks make() {
    CaptureHooks hooks;
    hooks.selectWindow = [this] { return select; };
    hooks.startCapture = [this] { return start; };
    hooks.stopCapture = [this] { return stop; };
    hooks.onFrameProcessed = [this](const engine_events::FrameProcessedEvent& e) { events.push_back(e); };
    if (withScreenshotHook) hooks.takeScreenshotPng = [this] { return screenshot; };
    return hooks;
  }
};

class EventBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetScriptedEngine();
    ASSERT_TRUE(session.init("{}"));
  }

  // The bridges are locals of the tests and therefore go before these members, to which they are
  // given pointers.
  EngineSession session{scriptedEngineApi()};
  DoubleUiHost ui;
  ScriptedHooks hooks;
};

struct ReplyCase {
  const char* name;
  std::function<void(ScriptedHooks&, ScriptedEngine&)> script;
  // False leaves setCaptureHooks uncalled, which has an error reply of its own.
  bool wireHooks;
  const char* call;
  nlohmann::json payload;
  nlohmann::json expectedReply;
};

TEST_F(EventBridgeTest, PageCallsAnswerWithTheirExactReplies) {
  const auto none = [](ScriptedHooks&, ScriptedEngine&) {};
  const nlohmann::json ok = {{"ok", true}};
  const auto failed = [](const char* error) { return nlohmann::json{{"ok", false}, {"error", error}}; };
  // An absent config and a config of the wrong kind give different errors, and a payload that is
  // no object counts as having no config. The screenshot is an extra: if its hook is missing or
  // gives no bytes, selectWindow still answers ok, just without that member.
  const std::vector<ReplyCase> cases = {
      {"setGame accepted", none, true, "setGame", {{"config", {{"id", "ddz"}}}}, ok},
      {"setGame refused by the engine", [](ScriptedHooks&, ScriptedEngine& e) { e.setGameCode = 5, e.lastError = kEngineError; },
       true, "setGame", {{"config", {{"id", "ddz"}}}}, failed(kEngineError)},
      {"setGame config is text", none, true, "setGame", {{"config", "x"}}, failed("config must be an object")},
      {"setGame config is null", none, true, "setGame", {{"config", nullptr}}, failed("config must be an object")},
      {"setGame without config", none, true, "setGame", nlohmann::json::object(), failed("missing config")},
      {"setGame payload is an array", none, true, "setGame", nlohmann::json::array({1}), failed("missing config")},
      {"setGame payload is text", none, true, "setGame", "config", failed("missing config")},
      {"selectWindow without hooks", none, false, "selectWindow", nlohmann::json::object(),
       failed("capture hooks not wired")},
      {"start without hooks", none, false, "start", nlohmann::json::object(), failed("capture hooks not wired")},
      {"stop without hooks", none, false, "stop", nlohmann::json::object(), failed("capture hooks not wired")},
      {"selectWindow picked with a screenshot", [](ScriptedHooks& h, ScriptedEngine&) { h.screenshot = {'f', 'o', 'o'}; },
       true, "selectWindow", nlohmann::json::object(),
       {{"ok", true}, {"screenshot", "data:image/png;base64,Zm9v"}}},
      {"selectWindow picked, screenshot empty", none, true, "selectWindow", nlohmann::json::object(), ok},
      {"selectWindow picked, no screenshot hook", [](ScriptedHooks& h, ScriptedEngine&) { h.withScreenshotHook = false; },
       true, "selectWindow", nlohmann::json::object(), ok},
      {"selectWindow cancelled", [](ScriptedHooks& h, ScriptedEngine&) { h.select = false; }, true, "selectWindow",
       nlohmann::json::object(), failed("选窗失败或已取消")},
      {"start accepted", none, true, "start", nlohmann::json::object(), ok},
      {"start refused", [](ScriptedHooks& h, ScriptedEngine&) { h.start = false; }, true, "start",
       nlohmann::json::object(), failed("请先选窗口")},
      {"stop accepted", none, true, "stop", nullptr, ok},
      {"stop failed", [](ScriptedHooks& h, ScriptedEngine&) { h.stop = false; }, true, "stop",
       nlohmann::json::object(), failed("停止捕获失败")},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    resetScriptedEngine();
    EngineSession caseSession(scriptedEngineApi());
    ASSERT_TRUE(caseSession.init("{}"));
    DoubleUiHost caseUi;
    ScriptedHooks caseHooks;
    // Runs before make, which reads withScreenshotHook, and after init, so that a scripted refusal
    // meets the page call.
    c.script(caseHooks, scriptedEngine());
    // Declared last so that it is destroyed before the session, host and hooks it works with.
    EventBridge bridge(&caseSession, &caseUi);
    if (c.wireHooks) bridge.setCaptureHooks(caseHooks.make());
    bridge.attach();
    const nlohmann::json reply = caseUi.pageCall(c.call, c.payload);
    EXPECT_EQ(reply, c.expectedReply);
    // An engine refusal travels as the document's text, not as a nested object.
    if (reply.contains("error")) {
      EXPECT_TRUE(reply["error"].is_string());
    }
  }
}

TEST_F(EventBridgeTest, SetGameHandsTheEngineTheConfigCompactly) {
  EventBridge bridge(&session, &ui);
  bridge.attach();
  ui.pageCall("setGame", {{"config", {{"id", "guandan"}, {"game", {{"playerCount", 4}}}}}});
  // Keys come out sorted, game before id, because nlohmann::json keeps objects in key order; the
  // payload names id first.
  EXPECT_EQ(scriptedEngine().lastSetGameText, R"({"game":{"playerCount":4},"id":"guandan"})");
}

TEST_F(EventBridgeTest, AThousandBytePngBecomesAPaddedDataUrl) {
  hooks.screenshot.assign(1000, 0x89);
  EventBridge bridge(&session, &ui);
  bridge.setCaptureHooks(hooks.make());
  bridge.attach();
  const std::string screenshot = ui.pageCall("selectWindow")["screenshot"];
  const std::string prefix = "data:image/png;base64,";
  // 1000 bytes are 333 full groups and one byte over: 334 groups of 4 characters make 1336, and
  // the last group ends in two padding signs.
  ASSERT_EQ(screenshot.size(), prefix.size() + 1336);
  EXPECT_EQ(screenshot.substr(0, prefix.size()), prefix);
  EXPECT_EQ(screenshot.substr(screenshot.size() - 2), "==");
  EXPECT_NE(screenshot[screenshot.size() - 3], '=');
}

// The message with its time stamp replaced, so the rest can be compared byte for byte.
std::string withoutTimestamp(const std::string& message, int64_t& timestampMs) {
  const std::string key = "\"timestampMs\":";
  const size_t start = message.find(key);
  // A function that returns a value cannot use ASSERT, so a missing key is reported here and the
  // next line leaves before the position is used.
  EXPECT_NE(start, std::string::npos) << message;
  if (start == std::string::npos) return message;
  const size_t digits = start + key.size();
  // The stamp ends at the first character that is no digit, here the comma before type.
  const size_t end = message.find_first_not_of("0123456789", digits);
  timestampMs = std::stoll(message.substr(digits, end - digits));
  return message.substr(0, digits) + "T" + message.substr(end);
}

TEST_F(EventBridgeTest, FrameResultsReachThePageAsCompactSortedMessages) {
  ASSERT_TRUE(session.setGame("{}"));
  EventBridge bridge(&session, &ui);
  bridge.setCaptureHooks(hooks.make());
  bridge.attach();
  const cv::Mat frame(4, 4, CV_8UC3, cv::Scalar(0, 0, 0));
  scriptedEngine().feedResult =
      R"({"frameIndex":3,"nextFrameDelayMs":70,"display":{"title":"大王"},"events":[{"name":"Game_Start"}],"state":{"players":[]}})";
  const int64_t before = nowMs();
  ASSERT_TRUE(session.feed(frame, 0));
  // The members left out here reach the page as an empty object or array, and the capture hook
  // gets the default delay of 66.
  scriptedEngine().feedResult = R"({"frameIndex":4})";
  ASSERT_TRUE(session.feed(frame, 0));
  // Without a result the feed fails: the page gets no message, but the capture hook still gets an
  // event with ok false.
  scriptedEngine().feedResult = std::nullopt;
  ASSERT_FALSE(session.feed(frame, 0));
  const int64_t after = nowMs();

  ASSERT_EQ(ui.dispatched.size(), 2u);  // the failed frame sends nothing
  int64_t stamp = 0;
  EXPECT_EQ(withoutTimestamp(ui.dispatched[0], stamp),
            R"({"display":{"title":"大王"},"events":[{"name":"Game_Start"}],"frameIndex":3,"state":{"players":[]},)"
            R"("timestampMs":T,"type":"engineResult"})");
  // The stamp is wall-clock time, so it must lie between the two readings taken around the feeds.
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
  EXPECT_EQ(withoutTimestamp(ui.dispatched[1], stamp),
            R"({"display":{},"events":[],"frameIndex":4,"state":{},"timestampMs":T,"type":"engineResult"})");
  // Every frame, failed or not, paces the capture.
  ASSERT_EQ(hooks.events.size(), 3u);
  EXPECT_EQ(hooks.events[0].nextFrameDelayMs, 70);
  EXPECT_EQ(hooks.events[1].nextFrameDelayMs, 66);
  EXPECT_FALSE(hooks.events[2].ok);
}

TEST_F(EventBridgeTest, WindowStateReachesThePage) {
  EventBridge bridge(&session, &ui);
  bridge.attach();
  const int64_t before = nowMs();
  for (const char* state : {"minimized", "restored", "closed"}) bridge.handleTargetWindowState(state);
  ASSERT_EQ(ui.dispatched.size(), 3u);
  int64_t stamp = 0;
  EXPECT_EQ(withoutTimestamp(ui.dispatched[0], stamp), R"({"state":"minimized","timestampMs":T,"type":"targetWindowState"})");
  EXPECT_GE(stamp, before);
  EXPECT_EQ(withoutTimestamp(ui.dispatched[2], stamp), R"({"state":"closed","timestampMs":T,"type":"targetWindowState"})");
}

TEST_F(EventBridgeTest, AfterDetachFramesReachNeitherPageNorCapture) {
  ASSERT_TRUE(session.setGame("{}"));
  scriptedEngine().feedResult = R"({"frameIndex":1})";
  EventBridge bridge(&session, &ui);
  bridge.setCaptureHooks(hooks.make());
  bridge.attach();
  // The session itself goes on: the feed below still succeeds, but its outcome no longer leads to
  // the page or the hooks.
  bridge.detach();
  EXPECT_TRUE(session.feed(cv::Mat(4, 4, CV_8UC3, cv::Scalar(0, 0, 0)), 0));
  EXPECT_TRUE(ui.dispatched.empty());
  EXPECT_TRUE(hooks.events.empty());
  // The page calls stay with the host.
  EXPECT_EQ(ui.pageCall("start"), nlohmann::json({{"ok", true}}));
}

}  // namespace
