/*
 * Runs the whole application in process with scripted parts and checks the order of start-up and
 * shutdown, the replies to page calls and the exit codes. A test puts its hooks into `parts`, then
 * calls run(); the hooks prepare the doubles as they are created, and `duringRun` acts as the page
 * while the host's loop is running. The engine, the frame source, the host and the session store
 * write to one order log, which is examined after run() returns. By then the doubles are gone, so
 * whatever a test needs from them is copied out during the run.
 */
#include "run_application.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "order_log.h"
#include "scripted_engine.h"
#include "shell_doubles.h"

namespace {

constexpr const char* kFrameResult = R"({"frameIndex":1,"nextFrameDelayMs":66})";

class RunApplicationTest : public ::testing::Test {
 protected:
  // The engine script and the order log are global to the process, so entries and counters of an
  // earlier test would otherwise remain. The frame result is set after the reset because the reset
  // puts back a script whose feed returns null.
  void SetUp() override {
    resetScriptedEngine();
    scriptedEngine().feedResult = kFrameResult;
  }

  // The same `parts` serve every run of a test: hooks and startup errors carry over to the next
  // run, while the source and host are created anew.
  int run() { return runApplication({"tallyrig"}, parts); }

  // Fails the test unless the entries appear in this order (other entries may lie between).
  static void expectInOrder(const std::vector<std::string>& entries) {
    int at = 0;
    for (const std::string& entry : entries) {
      // The search resumes one past the last match, so an entry listed twice must occur twice.
      // After a match at position 4 the next search starts at 5.
      const int found = orderLog().indexOf(entry, at);
      // A failed ASSERT leaves only this helper; the calling test goes on with its remaining
      // checks.
      ASSERT_GE(found, 0) << "missing or out of order: " << entry;
      at = found + 1;
    }
  }

  static cv::Mat frame() { return cv::Mat(8, 8, CV_8UC3, cv::Scalar(5, 5, 5)); }

  DoubleApplicationParts parts;
};

// The page picks a window, sets a game, starts capture and quits while a frame is in flight.
TEST_F(RunApplicationTest, StartsInOrderAndStopsCaptureBeforeTheBridgeAndTheEngineGo) {
  parts.prepareSource = [](DoubleFrameSource& source) {
    source.screenshotPng = {1, 2, 3};
    source.frameInFlightAtStop = true;
  };
  // This hook runs before `parts.ui` is set. The inner lambda reads the pointer later, inside
  // ui.run, when both doubles exist.
  parts.prepareUi = [this](DoubleUiHost& ui) {
    ui.duringRun = [this] {
      EXPECT_EQ(parts.ui->pageCall("selectWindow")["ok"], true);
      EXPECT_EQ(parts.ui->pageCall("setGame", {{"config", nlohmann::json::object()}})["ok"], true);
      EXPECT_EQ(parts.ui->pageCall("start")["ok"], true);
      parts.source->deliverFrame(frame());
      orderLog().add("test.quit");
      parts.ui->pageQuit();
      // Detached: a late frame reaches neither the page nor the capture pacing.
      const size_t dispatched = parts.ui->dispatched.size();
      // Both counts are taken after the quit, so the comparison below covers only the late frame.
      const size_t events = parts.source->events.size();
      parts.source->deliverFrame(frame());
      EXPECT_EQ(parts.ui->dispatched.size(), dispatched);
      EXPECT_EQ(parts.source->events.size(), events);
    };
  };
  EXPECT_EQ(run(), 0);

  // Start-up and shutdown are checked as two lists, each searched from the beginning of the log.
  // "test.quit" anchors the second one, so entries logged before the quit cannot satisfy it.
  expectInOrder({"engine.create", "engine.init", "source.created", "ui.created", "source.setWindowStateCallback",
                 "source.setFrameCallback", "ui.registerHandler setGame", "ui.registerHandler selectWindow",
                 "ui.registerHandler start", "ui.registerHandler stop", "ui.setQuitHandler", "ui.init", "ui.run"});
  expectInOrder({"test.quit", "source.stopWindowStateMonitor", "source.stop",
                 // the frame in flight still completes: the bridge is attached until capture stopped
                 "source.onFrameProcessed", "ui.quit", "ui.run returned", "ui.destroyed", "source.destroyed",
                 "engine.destroy"});
  // Nothing may be logged after the engine is destroyed, which an order check alone would not show
  // because it tolerates extra entries.
  EXPECT_EQ(orderLog().entries().back(), "engine.destroy");
  // Zero means that each handle created was destroyed and each string the engine handed out was
  // freed exactly as often as it was made.
  EXPECT_EQ(scriptedEngine().liveHandles, 0);
  EXPECT_EQ(scriptedEngine().liveStrings, 0);
}

// Replies are collected during the run and judged afterwards: an empty login first, then the saved
// one, then a refused save, then empty again after the clear.
TEST_F(RunApplicationTest, BothPagesKeepTheLoginThroughTheSessionCalls) {
  std::vector<nlohmann::json> replies;
  parts.prepareUi = [&](DoubleUiHost& ui) {
    ui.duringRun = [&] {
      replies.push_back(parts.ui->pageCall("loadSession"));
      replies.push_back(parts.ui->pageCall("saveSession", {{"authorization", "Bearer abc"}}));
      replies.push_back(parts.ui->pageCall("loadSession"));
      // A number in place of the text must be answered with ok false.
      replies.push_back(parts.ui->pageCall("saveSession", {{"authorization", 5}}));
      replies.push_back(parts.ui->pageCall("clearSession"));
      replies.push_back(parts.ui->pageCall("loadSession"));
    };
  };
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(replies.size(), 6u);
  // `persistent` and `note` are the answers of the test's session store passed through to the
  // page.
  EXPECT_EQ(replies[0], (nlohmann::json{{"ok", true}, {"authorization", ""}, {"persistent", false}, {"note", "test memory"}}));
  EXPECT_EQ(replies[1]["ok"], true);
  EXPECT_EQ(replies[2]["authorization"], "Bearer abc");
  EXPECT_EQ(replies[3]["ok"], false);
  EXPECT_EQ(replies[4]["ok"], true);
  EXPECT_EQ(replies[5]["authorization"], "");
  // The store is opened before the host exists and destroyed after it, since the page handlers use
  // it for as long as the host can call them.
  expectInOrder({"sessionStore.opened", "ui.created", "ui.registerSharedHandler saveSession",
                 "ui.registerSharedHandler loadSession", "ui.registerSharedHandler clearSession", "ui.init",
                 "ui.destroyed", "sessionStore.destroyed", "engine.destroy"});
}

TEST_F(RunApplicationTest, GivesThePagesTheServiceFromTheEnvironmentAndRefusesABadOne) {
  UiConfig seen;
  // The configuration is copied while the host is alive; `parts.ui` dangles once run() has
  // returned.
  parts.prepareUi = [&](DoubleUiHost& ui) { ui.duringRun = [&] { seen = parts.ui->config; }; };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(seen.serviceHost, "");

  setenv("TALLYRIG_SERVICE_HOST", "http://127.0.0.1:40001/", 1);
  EXPECT_EQ(run(), 0);
  // The trailing slash is dropped from the accepted value.
  EXPECT_EQ(seen.serviceHost, "http://127.0.0.1:40001");

  setenv("TALLYRIG_SERVICE_HOST", "http://127.0.0.1:40001/elsewhere", 1);
  // The two successful runs above have logged "ui.created", so without this the check for its
  // absence would find their entries.
  orderLog().clear();
  EXPECT_EQ(run(), 1);
  // Unset before the ASSERT below, which returns from the test on failure and would leave the bad
  // value to later tests in the process.
  unsetenv("TALLYRIG_SERVICE_HOST");
  ASSERT_EQ(parts.startupErrors.size(), 1u);
  EXPECT_NE(parts.startupErrors[0].find("TALLYRIG_SERVICE_HOST"), std::string::npos);
  EXPECT_EQ(orderLog().indexOf("ui.created", 0), -1);
}

TEST_F(RunApplicationTest, GivesTheHostItsTitleAndPages) {
  UiConfig seen;
  parts.prepareUi = [&](DoubleUiHost& ui) { ui.duringRun = [&] { seen = parts.ui->config; }; };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(seen.title, "TallyRig");
  EXPECT_EQ(seen.homeUrl, "saucer://embedded/index.html");
  EXPECT_EQ(seen.overlayUrl, "saucer://embedded/overlayV2.html");
  EXPECT_TRUE(seen.overlayEnabled);
}

// Reports of 2 and 0 processors both give 4 threads, and 16 gives 8. Zero matters because the
// standard library reports it when the count is unknown. The whole text is compared, so the order
// of keys and the spacing count as well.
TEST_F(RunApplicationTest, EngineGetsAThreadCountFromTheMachine) {
  const std::vector<std::pair<unsigned, std::string>> cases = {
      {2, R"({"schemaVersion":1,"inference":{"numThreads":4}})"},
      {16, R"({"schemaVersion":1,"inference":{"numThreads":8}})"},
      {0, R"({"schemaVersion":1,"inference":{"numThreads":4}})"},
  };
  for (const auto& [reported, expected] : cases) {
    resetScriptedEngine();
    parts.reportedProcessors = reported;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(scriptedEngine().lastInitText, expected) << reported;
  }
}

// The message is a fixed prefix followed by the engine's error text unchanged. The log is compared
// as a whole: the engine is still destroyed after its failed init, and no source, session store or
// host is created.
TEST_F(RunApplicationTest, EngineFailureShowsItsErrorAndCreatesNothingElse) {
  const std::string engineError = R"({"code":4,"detail":"bad","message":"model_load_failed"})";
  scriptedEngine().initCode = 4;
  scriptedEngine().lastError = engineError;
  EXPECT_EQ(run(), 1);
  ASSERT_EQ(parts.startupErrors.size(), 1u);
  EXPECT_EQ(parts.startupErrors[0], "tallyrig 引擎初始化失败: " + engineError);
  EXPECT_EQ(orderLog().entries(), (std::vector<std::string>{"engine.create", "engine.init", "engine.destroy"}));
}

// When the host's init returns false the exit code is 1, its loop is never entered, and what was
// built is taken down in the usual order.
TEST_F(RunApplicationTest, HostFailureEndsWithoutAMessage) {
  parts.prepareUi = [](DoubleUiHost& ui) { ui.initSucceeds = false; };
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(parts.startupErrors.empty());
  EXPECT_EQ(orderLog().indexOf("ui.run"), -1);
  expectInOrder({"ui.init", "ui.destroyed", "source.destroyed", "engine.destroy"});
}

// The refusal comes back as an ordinary reply with the text for the page, and the program still
// ends with 0.
TEST_F(RunApplicationTest, StartBeforeAnyPickIsRefusedWithoutTouchingCapture) {
  nlohmann::json reply;
  parts.prepareUi = [&](DoubleUiHost& ui) { ui.duringRun = [&] { reply = parts.ui->pageCall("start"); }; };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(reply, nlohmann::json({{"ok", false}, {"error", "请先选窗口"}}));
  EXPECT_EQ(orderLog().indexOf("source.start"), -1);
}

// The own windows are hidden before the pick and come back only after the screenshot has been
// taken; the overlay is shown before it is attached.
TEST_F(RunApplicationTest, PickShowsTheOverlayOnTheGameWindow) {
  NativeWindow attached = kNoWindow;
  parts.prepareUi = [&](DoubleUiHost& ui) {
    ui.duringRun = [&] {
      parts.ui->pageCall("selectWindow");
      attached = parts.ui->attachedTarget;
    };
  };
  EXPECT_EQ(run(), 0);
  expectInOrder({"ui.hideOwnWindows", "source.selectTargetWindow", "source.captureScreenshotPng",
                 "ui.unhideMainWindow", "ui.showOverlay", "ui.attachOverlay"});
  // This is the handle DoubleFrameSource picks by default, so the overlay follows the picked
  // window.
  EXPECT_EQ(attached, NativeWindow{0x4200001});
}

// A pick that fails must still undo the hiding, or the user would be left without a main window.
TEST_F(RunApplicationTest, CancelledPickShowsTheMainWindowAgainAndNoOverlay) {
  parts.prepareSource = [](DoubleFrameSource& source) { source.pickSucceeds = false; };
  parts.prepareUi = [&](DoubleUiHost& ui) { ui.duringRun = [&] { parts.ui->pageCall("selectWindow"); }; };
  EXPECT_EQ(run(), 0);
  expectInOrder({"ui.hideOwnWindows", "source.selectTargetWindow", "ui.unhideMainWindow"});
  EXPECT_EQ(orderLog().indexOf("ui.showOverlay"), -1);
  EXPECT_EQ(orderLog().indexOf("source.captureScreenshotPng"), -1);
}

// The bytes are chosen for their base64 padding: one byte 'f' gives "Zg==", two bytes "fo" give
// "Zm8=". An empty capture must leave the key out instead of repeating the previous picture.
TEST_F(RunApplicationTest, EachPickReplacesTheScreenshot) {
  std::vector<nlohmann::json> replies;
  parts.prepareUi = [&](DoubleUiHost& ui) {
    ui.duringRun = [&] {
      parts.source->screenshotPng = {'f'};
      replies.push_back(parts.ui->pageCall("selectWindow"));
      parts.source->screenshotPng = {'f', 'o'};
      replies.push_back(parts.ui->pageCall("selectWindow"));
      parts.source->screenshotPng = {};
      replies.push_back(parts.ui->pageCall("selectWindow"));
    };
  };
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0]["screenshot"], "data:image/png;base64,Zg==");
  EXPECT_EQ(replies[1]["screenshot"], "data:image/png;base64,Zm8=");
  EXPECT_FALSE(replies[2].contains("screenshot"));
}

TEST_F(RunApplicationTest, WindowStateChangesReachThePage) {
  std::vector<std::string> dispatched;
  parts.prepareUi = [&](DoubleUiHost& ui) {
    ui.duringRun = [&] {
      parts.source->reportWindowState("closed");
      dispatched = parts.ui->dispatched;
    };
  };
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(dispatched.size(), 1u);
  // The message is searched for fragments, so further fields or another order of keys do not break
  // the test.
  EXPECT_NE(dispatched[0].find(R"("state":"closed")"), std::string::npos);
  EXPECT_NE(dispatched[0].find(R"("type":"targetWindowState")"), std::string::npos);
}

// The host's loop can end without the page's quit (its window closed): capture must still
// stop before the bridge and the engine are torn down.
TEST_F(RunApplicationTest, LoopEndingWithoutQuitStillStopsCaptureFirst) {
  // `loopUntilQuit` stays false and the page never quits, so the host's run() returns as soon as
  // this function does.
  parts.prepareUi = [&](DoubleUiHost& ui) {
    ui.duringRun = [&] {
      parts.ui->pageCall("selectWindow");
      parts.ui->pageCall("start");
      parts.source->deliverFrame(frame());
    };
  };
  EXPECT_EQ(run(), 0);
  expectInOrder({"source.start", "ui.run returned", "source.stopWindowStateMonitor", "source.stop", "ui.destroyed",
                 "source.destroyed", "engine.destroy"});
}

// The default action of both signals ends the process, so the application has to turn them into a
// quit. With `loopUntilQuit` the host's loop ends only through ui.quit; a signal that does not
// lead there makes the test hang instead of failing an expectation.
TEST_F(RunApplicationTest, InterruptAndTerminateShutDownLikeAQuit) {
  for (int signalNumber : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signalNumber);
    // Clears the first round's log, whose entries would otherwise satisfy the order check of the
    // second signal.
    resetScriptedEngine();
    scriptedEngine().feedResult = kFrameResult;
    // The frame is delivered inside stop() only if capture was started, which the page calls below
    // see to.
    parts.prepareSource = [](DoubleFrameSource& source) { source.frameInFlightAtStop = true; };
    parts.prepareUi = [&](DoubleUiHost& ui) {
      ui.loopUntilQuit = true;
      ui.duringRun = [&, signalNumber] {
        parts.ui->pageCall("selectWindow");
        parts.ui->pageCall("start");
        orderLog().add("test.signal");
        std::raise(signalNumber);
      };
    };
    EXPECT_EQ(run(), 0);
    expectInOrder({"test.signal", "source.stopWindowStateMonitor", "source.stop", "source.onFrameProcessed",
                   "ui.quit", "ui.run returned", "ui.destroyed", "source.destroyed", "engine.destroy"});
  }
}

}  // namespace
