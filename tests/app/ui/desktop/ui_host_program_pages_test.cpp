// The program's own pages in the real windows: the overlay counting a recorded game sent
// as native "engineResult" messages, and the main page's log-in against the local service
// with the token kept by the native session calls, never in page storage.
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "desktop/desktop_probe.h"
#include "desktop/ui_host_harness.h"
#include "platform/session_secret_store.h"
#include "session_calls.h"
#include "support/local_service_process.h"

namespace {

using namespace std::chrono_literals;

nlohmann::json recordedGame() {
  std::ifstream in(TALLYRIG_SOURCE_DIR "/tests/data/web/overlay_game.json");
  return nlohmann::json::parse(in, nullptr, false);
}

constexpr const char* kGridCounts =
    "Object.fromEntries([...document.querySelectorAll('#card-grid .count-cell')]"
    ".map((c) => [c.dataset.rank, Number(c.textContent)]))";

TEST(UiHostProgramPages, OverlayCountsARecordedGameFromNativeMessages) {
  const nlohmann::json game = recordedGame();
  ASSERT_TRUE(game.is_array() && game.size() > 7);
  UiHostHarness host(true, HarnessPages::Program);
  MemorySessionStore store;
  registerSessionPageCalls(host.backend(), store);
  nlohmann::json waiting, withProvisional, withdrawn, final;
  bool overlayShown = false;
  DesktopProbe probe;
  ASSERT_TRUE(host.run([&](UiHostHarness& h) {
    ASSERT_TRUE(h.waitUntil(PageWindow::Overlay, "typeof window.tallyrig?.dispatch === 'function'"));
    // The program shows the overlay once a game window was picked.
    h.backend().showOverlay(true);
    overlayShown = probe.waitForWindow("TallyRig Overlay", 5000) != 0;
    // One standard deck with both jokers, as the main page stores the user's choice.
    h.evaluate(PageWindow::Overlay,
               R"(localStorage.setItem('tallyrig-app-v1', JSON.stringify({ allCard: '3FFFFFFFFFFFFF', aiCar: false })))");
    waiting = h.evaluate(PageWindow::Overlay, "document.querySelector('#waiting-message')?.textContent");
    auto sendUpTo = [&](size_t end, size_t& next) {
      for (; next < end; ++next) h.backend().dispatchEvent(game[next].dump());
      // Dispatch is posted to the page; a value read after a round trip has seen them all.
      h.evaluate(PageWindow::Overlay, "new Promise((r) => setTimeout(r, 100))");
    };
    size_t next = 0;
    sendUpTo(6, next);
    withProvisional = h.evaluate(PageWindow::Overlay, kGridCounts);
    sendUpTo(7, next);
    withdrawn = h.evaluate(PageWindow::Overlay, kGridCounts);
    sendUpTo(game.size(), next);
    final = h.evaluate(PageWindow::Overlay, kGridCounts);
    std::this_thread::sleep_for(300ms);
    probe.grabScreen("program-overlay-game");
  }));
  EXPECT_TRUE(overlayShown);
  EXPECT_EQ(waiting, "等待游戏开始");
  // The next seat's provisional pair of 2s counts while it shows, and no longer once withdrawn.
  EXPECT_EQ(withProvisional["2"], 1);
  EXPECT_EQ(withdrawn["2"], 3);
  const nlohmann::json expected = {{"大", 0}, {"小", 0}, {"2", 3},  {"A", 2}, {"K", 3}, {"Q", 1}, {"J", 3}, {"10", 3},
                                   {"9", 3},  {"8", 2},  {"7", 3}, {"6", 3}, {"5", 3}, {"4", 2}, {"3", 3}};
  EXPECT_EQ(final, expected);
}

// Presses the primary button at (x, y) on the screen and drags by dx in small steps.
void dragOnScreen(int x, int y, int dx) {
  ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1").c_str()),
            0);
  for (int step = 1; step <= 12; ++step) {
    std::this_thread::sleep_for(30ms);
    ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(x + dx * step / 12) + " " + std::to_string(y)).c_str()),
              0);
  }
  std::this_thread::sleep_for(50ms);
  ASSERT_EQ(std::system("xdotool mouseup 1"), 0);
}

// The first dark column of the captcha's picture, where the hole is (the probe the
// browser test of the page uses too).
std::string holeOffsetProbe() {
  std::ifstream in(TALLYRIG_SOURCE_DIR "/tests/web/browser/captcha_hole_offset.js");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return "(" + text + ")()";
}

// Everything the page keeps: both storages, cookies and the names of its databases.
constexpr const char* kStoredPageData = R"((async () => {
  const parts = [];
  for (const area of [localStorage, sessionStorage]) {
    for (let i = 0; i < area.length; i += 1) parts.push(`${area.key(i)}=${area.getItem(area.key(i))}`);
  }
  parts.push(document.cookie);
  const dbs = (await indexedDB.databases?.()) ?? [];
  parts.push(...dbs.map((d) => d.name));
  return parts.join('\n');
})())";

constexpr const char* kHandleCentre = R"((() => {
  const r = document.querySelector('.captcha-handle').getBoundingClientRect();
  return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
})())";

void typeInto(UiHostHarness& h, const std::string& selector, const std::string& text) {
  h.evaluate(PageWindow::Main, "(() => { const i = document.querySelector('" + selector + "'); i.value = '" + text +
                                   "'; i.dispatchEvent(new Event('input', { bubbles: true })); })()");
}

TEST(UiHostProgramPages, MainPageLogsInAgainstTheLocalServiceAndKeepsTheTokenOutOfPageStorage) {
  tallyrig::testing::LocalServiceProcess service(TALLYRIG_SOURCE_DIR "/tools/local-service/server.mjs");
  ASSERT_FALSE(service.origin().empty()) << "the local service did not start";
  UiHostHarness host(true, HarnessPages::Program);
  host.config.serviceHost = service.origin();
  MemorySessionStore store;
  registerSessionPageCalls(host.backend(), store);
  std::string stored;
  DesktopProbe probe;
  ASSERT_TRUE(host.run([&](UiHostHarness& h) {
    ASSERT_TRUE(h.waitUntil(PageWindow::Main, "document.querySelector('#login-phone')"));
    const Window main = probe.waitForWindow("TallyRig", 5000);
    ASSERT_NE(main, 0u);
    typeInto(h, "#login-phone", "13800005678");
    h.evaluate(PageWindow::Main, "document.querySelector('#login-get-code').click()");
    ASSERT_TRUE(h.waitUntil(PageWindow::Main, "document.querySelector('.captcha-original')?.complete"));
    std::this_thread::sleep_for(400ms);  // the popup's opening animation
    probe.grabScreen("program-main-captcha");
    const nlohmann::json hole = h.evaluate(PageWindow::Main, holeOffsetProbe());
    ASSERT_TRUE(hole.is_number() && hole.get<int>() > 0) << hole.dump();
    const nlohmann::json centre = h.evaluate(PageWindow::Main, kHandleCentre);
    const std::optional<ScreenRect> client = probe.clientRect(main);
    ASSERT_TRUE(client && centre.is_object()) << centre.dump();
    dragOnScreen(client->left + centre["x"].get<int>(), client->top + centre["y"].get<int>(), hole.get<int>());
    ASSERT_TRUE(h.waitUntil(PageWindow::Main, "document.querySelector('.app-toast')?.textContent === '短信验证码已发送'"))
        << h.evaluate(PageWindow::Main, "document.querySelector('.app-toast')?.textContent").dump();

    typeInto(h, "#login-code", "123456");
    h.evaluate(PageWindow::Main, "document.querySelector('#login-submit').click()");
    ASSERT_TRUE(h.waitUntil(PageWindow::Main, "location.hash === '#/start'"));
    ASSERT_TRUE(h.waitUntil(PageWindow::Main, "document.querySelector('.greeting')?.textContent.startsWith('欢迎回来，')"));
    std::this_thread::sleep_for(300ms);
    probe.grabScreen("program-main-start");
    const nlohmann::json data = h.evaluate(PageWindow::Main, kStoredPageData);
    ASSERT_TRUE(data.is_string()) << data.dump();
    stored = data.get<std::string>();
  }));
  const std::string token = store.load();
  ASSERT_GE(token.size(), 20u) << "the native side was handed the token";
  EXPECT_NE(stored.find("tallyrig-app-v1"), std::string::npos) << "the store is saved";
  EXPECT_EQ(stored.find(token), std::string::npos) << "no stored page data holds the token";
}

}  // namespace
