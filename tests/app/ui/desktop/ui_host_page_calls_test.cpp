// Page calls round-trip through the page bridge with the replies of the window functions
// and of the shell's registered functions.
#include <thread>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "desktop/desktop_probe.h"
#include "desktop/ui_host_harness.h"

namespace {

using namespace std::chrono_literals;

// The script runs on the driver thread and stores its results in locals declared outside it; they
// are compared only after run has returned. Reply i belongs to case i, so the calls go out one at
// a time in table order.
TEST(UiHostPageCalls, RepliesRoundTripFromTheMainPage) {
  UiHostHarness host;
  // The handler returns its payload under "got", which shows what the bridge passed on: the case
  // with an empty payload expects {} there, so a handler gets an empty object and not a parse
  // error. The "{oops" case is answered with "invalid json" instead of the echo.
  host.backend().registerHandler("echo", [](const nlohmann::json& payload) {
    return nlohmann::json{{"ok", true}, {"got", payload}, {"text", "中文"}};
  });
  // The exception's text "broken" must not reach the page: the expected reply is the general
  // "handler failed".
  host.backend().registerHandler("throws", [](const nlohmann::json&) -> nlohmann::json {
    throw std::runtime_error("broken");
  });
  const std::string url4096 = "https://" + std::string(4088, 'a');
  struct Case {
    std::string name, payload, reply;
  };
  // Replies are compared as exact text, so the order of the keys matters. The echo replies list
  // got, ok, text because nlohmann::json sorts object keys, while the error replies have "ok"
  // before "error".
  const std::vector<Case> cases = {
      {"echo", R"({"a":[1,2]})", R"({"got":{"a":[1,2]},"ok":true,"text":"中文"})"},
      {"echo", "", R"({"got":{},"ok":true,"text":"中文"})"},
      {"echo", "{oops", R"({"ok":false,"error":"invalid json"})"},
      {"throws", "{}", R"({"ok":false,"error":"handler failed"})"},
      {"setOverlaySize", R"({"width":1160})", R"({"ok":false,"error":"invalid width/height"})"},
      {"setOverlaySize", R"({"width":0,"height":174})", R"({"ok":false,"error":"width/height must be > 0"})"},
      {"setOverlayAlwaysOnTop", R"({"alwaysOnTop":"yes"})", R"({"ok":false,"error":"invalid alwaysOnTop"})"},
      {"openExternal", "{\"url\":\"" + url4096 + "\"}", R"({"ok":true})"},
      {"openExternal", "{\"url\":\"" + url4096 + "b\"}",
       R"({"ok":false,"error":"only http:// and https:// URLs are allowed"})"},
      {"openExternal", R"({"url":"  HTTPS://Example.ORG/x  "})", R"({"ok":true})"},
      {"showOverlay", "x", R"({"ok":true})"},
      {"lateHandler", "{}", "missing"},
  };
  std::vector<std::string> replies;
  nlohmann::json names;
  bool overlayShown = false;
  DesktopProbe probe;
  ASSERT_TRUE(host.run([&](UiHostHarness& h) {
    h.waitKind("ready");
    // Registered after the windows were built: never callable.
    h.backend().registerHandler("lateHandler", [](const nlohmann::json&) { return nlohmann::json{{"ok", true}}; });
    for (const Case& c : cases) replies.push_back(h.callFromPage(c.name, c.payload));
    names = h.command({{"command", "names"}})["names"];
    // The one showOverlay call in this test is the case with payload "x", so the window appearing
    // shows that an unreadable payload still means show.
    overlayShown = probe.waitForWindow("TallyRig Overlay", 5000) != 0;
  }));
  for (size_t i = 0; i < cases.size(); ++i) {
    // The payload is cut to 40 characters so that a failure does not print the addresses of over
    // 4000 characters.
    SCOPED_TRACE(cases[i].name + " " + cases[i].payload.substr(0, 40));
    EXPECT_EQ(replies[i], cases[i].reply);
  }
  EXPECT_TRUE(overlayShown);
  const std::vector<std::string> urls = host.launcher().urls();
  EXPECT_NE(std::find(urls.begin(), urls.end(), url4096), urls.end());
  // The spaces around the address are gone, but the capitals of its scheme and host are kept as
  // the page wrote them.
  EXPECT_NE(std::find(urls.begin(), urls.end(), "HTTPS://Example.ORG/x"), urls.end());
  EXPECT_EQ(std::find(urls.begin(), urls.end(), url4096 + "b"), urls.end());
  // The main page has the shell's functions and the eight window functions.
  for (const char* name : {"report", "echo", "throws", "showMainWindow", "minimizeMainWindow", "quit", "showOverlay",
                           "setOverlaySize", "setOverlayAlwaysOnTop", "setMainWindowSize", "openExternal"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  EXPECT_EQ(std::find(names.begin(), names.end(), "lateHandler"), names.end());
}

// A handler added with registerHandler stays with the main page, while one added with
// registerSharedHandler reaches the overlay page too. The overlay page sends its list of function
// names in the address it opens when ready.
TEST(UiHostPageCalls, TheOverlayPageHasTheSharedAndTheWindowFunctionsOnly) {
  UiHostHarness host;
  host.backend().registerHandler("mainOnly", [](const nlohmann::json&) { return nlohmann::json{{"ok", true}}; });
  host.backend().registerSharedHandler("loadSession", [](const nlohmann::json&) { return nlohmann::json{{"ok", true}}; });
  std::string ready;
  ASSERT_TRUE(host.run([&](UiHostHarness& h) { ready = h.launcher().waitFor("https://ready.test/"); }));
  std::string names = percentDecode(ready.substr(ready.find("?m=") + 3));
  // The shell's shared functions come first, in no set order among themselves.
  const std::string windowFunctions =
      "showMainWindow,minimizeMainWindow,quit,showOverlay,setOverlaySize,setOverlayAlwaysOnTop,"
      "setMainWindowSize,openExternal";
  // This has to hold before the resize below: with a shorter list the unsigned subtraction would
  // wrap round to a huge size.
  ASSERT_TRUE(names.ends_with(windowFunctions)) << names;
  names.resize(names.size() - windowFunctions.size());
  // What is left keeps its trailing comma, and both accepted texts are complete, so "mainOnly" or
  // any other extra name fails the check.
  EXPECT_TRUE(names == "report,loadSession," || names == "loadSession,report,") << names;
}

TEST(UiHostPageCalls, QuitFromThePageRunsTheQuitHandlerAndEndsTheLoop) {
  UiHostHarness host;
  std::atomic<int> quitHandlerRuns{0};
  std::atomic<bool> loopEnded{false};
  host.backend().setQuitHandler([&] { ++quitHandlerRuns; });
  ASSERT_TRUE(host.run([&](UiHostHarness& h) {
    h.waitKind("ready");
    // Sent without waiting for a report, since the loop may end before the page can answer. The
    // payload is not JSON, and quit must work all the same.
    h.send({{"command", "call"}, {"name", "quit"}, {"payload", "not json"}});
    // The loop ends by the page's call alone (the harness quits only after this returns).
    for (int i = 0; i < 250 && gtk_main_level() > 0; ++i) std::this_thread::sleep_for(20ms);
    // The wait above gives up after 250 pauses of 20 ms, about 5 seconds, so a loop that goes on
    // running gives false here and not a hung test.
    loopEnded = gtk_main_level() == 0;
  }));
  // Exactly one run is expected, although the harness also quits the host once the script returns.
  EXPECT_EQ(quitHandlerRuns, 1);
  EXPECT_TRUE(loopEnded);
}

TEST(UiHostPageCalls, PageSizeCallsResizeTheWindows) {
  UiHostHarness host;
  DesktopProbe probe;
  std::optional<ScreenRect> mainRect, overlayRect;
  ASSERT_TRUE(host.run([&](UiHostHarness& h) {
    h.waitKind("ready");
    h.callFromPage("showOverlay", R"({"show":true})");
    h.callFromPage("setMainWindowSize", R"({"width":900,"height":600})");
    h.callFromPage("setOverlaySize", R"({"width":1160,"height":174})");
    const Window main = probe.waitForWindow("TallyRig");
    const Window overlay = probe.waitForWindow("TallyRig Overlay");
    // A resize takes effect some time after the call has replied, so both rectangles are read
    // again up to 100 times, 20 ms apart. On timeout the last readings remain and the checks below
    // show the sizes reached.
    for (int i = 0; i < 100; ++i) {
      mainRect = probe.clientRect(main);
      overlayRect = probe.clientRect(overlay);
      if (mainRect && overlayRect && mainRect->width() == 900 && overlayRect->width() == 1160) break;
      std::this_thread::sleep_for(20ms);
    }
  }));
  ASSERT_TRUE(mainRect && overlayRect);
  EXPECT_EQ(mainRect->width(), 900);
  EXPECT_EQ(mainRect->height(), 600);
  EXPECT_EQ(overlayRect->width(), 1160);
  EXPECT_EQ(overlayRect->height(), 174);
  // The follower must hold the new overlay size as well as the window having it.
  EXPECT_EQ(host.backend().follower().overlayWidth(), 1160);
  EXPECT_EQ(host.backend().follower().overlayHeight(), 174);
}

}  // namespace
