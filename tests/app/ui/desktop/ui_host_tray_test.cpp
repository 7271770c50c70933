// Minimising the main window adds the tray icon once; its one menu item restores the
// window and leaves the icon; quitting removes it.
#include <thread>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "desktop/desktop_probe.h"
#include "desktop/fake_status_watcher.h"
#include "desktop/ui_host_harness.h"
#include "ui/tray_icon.h"
#include "ui/webview/web_window.h"

namespace {

using namespace std::chrono_literals;

// Polls on the calling thread with 20 ms sleeps, so the default budget allows 250 checks. The time
// the condition itself takes is not counted, so a slow one stretches the wait. The last call after
// the loop gives a change made during the final sleep its chance. A timeout comes back as false
// and fails nothing by itself.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

TEST(UiHostTray, MinimiseAddsTheIconOnceAndItsMenuRestoresTheWindow) {
  UiHostHarness host;
  DesktopProbe probe;
  // The callback fills these locals by reference and the checks after run() read them, so each
  // value is the state at its own stage, not the state at the end.
  bool addedAfterFirst = false, iconic = false, restored = false, stillAdded = false;
  TrayIcon* trayAfterFirst = nullptr;
  TrayIcon* trayAfterSecond = nullptr;
  std::vector<std::string> menuLabels;
  AppIndicatorStatus statusAfterRestore = APP_INDICATOR_STATUS_PASSIVE;
  ASSERT_TRUE(host.run([&](UiHostHarness& h) {
    h.waitKind("ready");
    const Window main = probe.waitForWindow("TallyRig");
    // The first minimise goes through the page's function and the second calls the backend
    // directly, so both ways in must end at the same icon.
    h.callFromPage("minimizeMainWindow", "{}");
    iconic = waitUntil([&] { return probe.iconic(main); });
    // GTK objects belong to the UI thread, so the tray state is read there and copied out. Waiting
    // for the iconic state first lets the minimise take effect before the icon is looked at.
    h.onUiThread([&] {
      addedAfterFirst = h.backend().trayAdded();
      trayAfterFirst = h.backend().trayIcon();
    });
    h.backend().minimizeMainWindow();
    h.onUiThread([&] {
      trayAfterSecond = h.backend().trayIcon();
      GtkWidget* menu = trayAfterSecond->menu();
      // The returned list is new and is freed below, but its widgets still belong to the menu. The
      // labels are copied into strings, so they outlive the menu.
      GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
      for (GList* item = items; item != nullptr; item = item->next) {
        menuLabels.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(item->data)));
      }
      // Choosing the item is what the menu does on a click.
      if (items != nullptr) gtk_menu_item_activate(GTK_MENU_ITEM(items->data));
      g_list_free(items);
    });
    // Both conditions are needed: a window that is no longer iconic may still not be mapped on the
    // screen.
    restored = waitUntil([&] { return !probe.iconic(main) && probe.viewable(main); });
    h.onUiThread([&] {
      stillAdded = h.backend().trayAdded();
      statusAfterRestore = app_indicator_get_status(h.backend().trayIcon()->indicator());
    });
  }));
  EXPECT_TRUE(iconic);
  EXPECT_TRUE(addedAfterFirst);
  // Stops here on null, because two null pointers would pass the equality check that follows.
  ASSERT_NE(trayAfterFirst, nullptr);
  EXPECT_EQ(trayAfterFirst, trayAfterSecond);
  EXPECT_EQ(menuLabels, std::vector<std::string>{"显示主窗口"});
  EXPECT_TRUE(restored);
  EXPECT_TRUE(stillAdded);
  EXPECT_EQ(statusAfterRestore, APP_INDICATOR_STATUS_ACTIVE);
  // quit removed it
  EXPECT_FALSE(host.backend().trayAdded());
  // The icon object is still reachable after run() has returned. Quitting hides it and clears the
  // added state but leaves the pointer usable.
  EXPECT_FALSE(host.backend().trayIcon()->visible());
}

TEST(UiHostTray, NoIconBeforeTheFirstMinimise) {
  UiHostHarness host;
  // Starts as true, so a callback that never reached the read fails the test instead of passing
  // it.
  bool added = true;
  ASSERT_TRUE(host.run([&](UiHostHarness& h) {
    h.waitKind("ready");
    h.callFromPage("showMainWindow", "{}");
    h.onUiThread([&] { added = h.backend().trayAdded() || h.backend().trayIcon() != nullptr; });
  }));
  EXPECT_FALSE(added);
}

TEST(UiHostTray, TheIconRegistersWithThePanelAndComesBackAfterThePanelRestarts) {
  UiHostHarness host;
  FakeStatusWatcher watcher;
  std::vector<std::string> first, afterRestart;
  ASSERT_TRUE(host.run([&](UiHostHarness& h) {
    h.waitKind("ready");
    h.onUiThread([&] { watcher.start(); });
    // A failed ASSERT inside the callback leaves the callback only. The code after run() still
    // executes, finds an empty list and reports that too.
    ASSERT_TRUE(waitUntil([&] { return watcher.owned(); }));
    h.callFromPage("minimizeMainWindow", "{}");
    // The result is not looked at: after a timeout the copy below is empty and the size check at
    // the end fails.
    waitUntil([&] { return !watcher.registrations().empty(); });
    first = watcher.registrations();
    // The panel goes away and a new one starts: the icon registers again by itself.
    h.onUiThread([&] { watcher.stop(); });
    std::this_thread::sleep_for(200ms);
    h.onUiThread([&] { watcher.start(); });
    // Compares with the earlier count, so the watcher's list has to survive stop() and start().
    // With one entry before the restart, the wait ends at the second.
    waitUntil([&] { return watcher.registrations().size() > first.size(); });
    afterRestart = watcher.registrations();
    h.onUiThread([&] { watcher.stop(); });
  }));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_GT(afterRestart.size(), first.size());
}

// An icon that never reaches a running panel (the indicator library can lose a race at
// start-up and then never registers) is made again until it does.
TEST(UiHostTray, AnIconThePanelNeverGotIsMadeAgain) {
  UiHostHarness host;
  FakeStatusWatcher watcher;
  // Set before the watcher starts, so that the refusal is in place when the first registration
  // arrives.
  watcher.refuseRegistrations(1);
  std::vector<std::string> accepted;
  ASSERT_TRUE(host.run([&](UiHostHarness& h) {
    h.waitKind("ready");
    h.onUiThread([&] { watcher.start(); });
    ASSERT_TRUE(waitUntil([&] { return watcher.owned(); }));
    h.callFromPage("minimizeMainWindow", "{}");
    // Waits up to 8 s instead of 5, since success here takes a second attempt after the refused
    // one.
    waitUntil([&] { return !watcher.registrations().empty(); }, 8000);
    accepted = watcher.registrations();
    h.onUiThread([&] { watcher.stop(); });
  }));
  EXPECT_EQ(accepted.size(), 1u);
}

}  // namespace
