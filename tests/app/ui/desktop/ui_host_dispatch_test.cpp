// Native messages reach the pages byte-exact, only once the host is ready, and only the
// overlay page (game-window states also reach the main page).
#include <thread>

#include <gtest/gtest.h>

#include "desktop/ui_host_harness.h"

namespace {

using namespace std::chrono_literals;

// Holds what a wrong escape on the way into JavaScript would change or cut short: quotes,
// backslashes, a closing script tag, a real tab and multi-byte UTF-8.
const std::string kAwkward =
    R"({"type":"engineResult","text":"quote \" backslash \\ </script> ')" + std::string("\xE2\x80\xA8") +
    " \xE2\x80\xA9 tab\t 中文 \xF0\x9F\x82\xA1\"}";

std::string dispatchedText(const std::string& url) { return percentDecode(url.substr(url.find("?m=") + 3)); }

TEST(UiHostDispatch, TextArrivesByteExactInTheOverlayPageAndNotInTheMainPage) {
  UiHostHarness host;
  std::string first, second;
  std::vector<nlohmann::json> mainReports;
  ASSERT_TRUE(host.run([&](UiHostHarness& h) {
    h.waitKind("ready");
    h.launcher().waitFor("https://ready.test/");
    h.backend().dispatchEvent(kAwkward);
    first = h.launcher().waitFor("https://dispatch.test/");
    h.backend().dispatchEvent("plain");
    // The first dispatch URL is still in the launcher's list, so one match is skipped to get the
    // second.
    second = h.launcher().waitFor("https://dispatch.test/", 10000, 1);
    // An event that should not come cannot be waited for, so the main page gets 200 ms to report
    // one before the reports are copied.
    std::this_thread::sleep_for(200ms);
    mainReports = h.reports();
  }));
  EXPECT_EQ(dispatchedText(first), kAwkward);
  EXPECT_EQ(dispatchedText(second), "plain");
  for (const nlohmann::json& report : mainReports) EXPECT_NE(report.value("kind", ""), "event") << report.dump();
}

TEST(UiHostDispatch, WithoutAnOverlayTheMainPageGetsTheText) {
  UiHostHarness host(false);
  nlohmann::json event;
  ASSERT_TRUE(host.run([&](UiHostHarness& h) {
    h.waitKind("ready");
    h.backend().dispatchEvent(kAwkward);
    event = h.waitKind("event");
  }));
  // A wait that timed out gives a null value, so this stops the test before the event is indexed.
  ASSERT_TRUE(event.is_object());
  EXPECT_EQ(event["text"], kAwkward);
  EXPECT_EQ(host.backend().overlayWindow(), nullptr);
}

TEST(UiHostDispatch, GameWindowStatesReachTheMainPageToo) {
  UiHostHarness host;
  const std::string closed = R"({"type":"targetWindowState","state":"closed","timestampMs":1767225600000})";
  nlohmann::json event;
  std::string overlayText;
  ASSERT_TRUE(host.run([&](UiHostHarness& h) {
    h.waitKind("ready");
    h.launcher().waitFor("https://ready.test/");
    // One dispatch is expected twice: as a report from the main page and as an opened URL from the
    // overlay.
    h.backend().dispatchEvent(closed);
    event = h.waitKind("event");
    overlayText = dispatchedText(h.launcher().waitFor("https://dispatch.test/"));
  }));
  ASSERT_TRUE(event.is_object());
  EXPECT_EQ(event["text"], closed);
  EXPECT_EQ(overlayText, closed);
}

TEST(UiHostDispatch, EventsBeforeTheHostIsReadyAreDropped) {
  UiHostHarness host(false);
  host.backend().dispatchEvent("too early");  // before init
  std::vector<nlohmann::json> reports;
  ASSERT_TRUE(host.run([&](UiHostHarness& h) {
    h.waitKind("ready");
    h.backend().dispatchEvent("on time");
    // Reports are kept in order of arrival, so once this text is in, an earlier event that got
    // through would stand before it.
    h.waitReport([](const nlohmann::json& r) { return r.value("text", "") == "on time"; });
    reports = h.reports();
  }));
  std::vector<std::string> texts;
  for (const nlohmann::json& report : reports) {
    // Other kinds, such as "ready", are left out, so the list compared below holds event texts
    // only.
    if (report.value("kind", "") == "event") texts.push_back(report["text"]);
  }
  EXPECT_EQ(texts, std::vector<std::string>{"on time"});
}

}  // namespace
