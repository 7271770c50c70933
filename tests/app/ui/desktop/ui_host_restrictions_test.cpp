// The views load their first page only: later main-frame loads, new windows and context
// menus are refused; sub-frames and in-page history still work.
#include <thread>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "desktop/desktop_probe.h"
#include "desktop/ui_host_harness.h"
#include "ui/webview/web_view.h"

namespace {

using namespace std::chrono_literals;

// A report without a "kind" counts as having an empty one and is passed over. Reports must be JSON
// objects, since value() throws on other types.
size_t countKind(const std::vector<nlohmann::json>& reports, const std::string& kind) {
  return std::count_if(reports.begin(), reports.end(), [&](const nlohmann::json& r) { return r.value("kind", "") == kind; });
}

// Each attempt is a command to the main page, whose report gives the address the page has
// afterwards. Only the history command may change it, and only in the part after "#".
TEST(UiHostRestrictions, OnlyTheFirstPageLoadsAndNoWindowOpens) {
  UiHostHarness host;
  nlohmann::json toOverlay, toRemote, reload, opened, history, frame;
  std::vector<nlohmann::json> reports;
  int blockedNavigations = 0, blockedNewWindows = 0;
  // They start as true so that the checks below pass only if the settings were really read as off.
  bool developerExtras = true, overlayDeveloperExtras = true;
  nlohmann::json permission;
  ASSERT_TRUE(host.run([&](UiHostHarness& h) {
    h.waitKind("ready");
    frame = h.waitKind("frame");
    toOverlay = h.command({{"command", "navigate"}, {"url", "saucer://embedded/overlayV2.html"}});
    toRemote = h.command({{"command", "navigate"}, {"url", "https://example.invalid/"}});
    reload = h.command({{"command", "reload"}});
    opened = h.command({{"command", "open"}, {"url", "saucer://embedded/overlayV2.html"}});
    history = h.command({{"command", "history"}});
    permission = h.command({{"command", "permission"}});
    // Leaves time for a second "ready" to arrive before the reports are copied.
    std::this_thread::sleep_for(300ms);
    reports = h.reports();
    // The views and their WebKit settings belong to the user-interface thread, so they are read
    // there. onUiThread waits for the task, which lets it write to these locals.
    h.onUiThread([&] {
      blockedNavigations = h.backend().mainView()->blockedNavigations();
      blockedNewWindows = h.backend().mainView()->blockedNewWindows();
      developerExtras = webkit_settings_get_enable_developer_extras(
          webkit_web_view_get_settings(h.backend().mainView()->handle()));
      overlayDeveloperExtras = webkit_settings_get_enable_developer_extras(
          webkit_web_view_get_settings(h.backend().overlayView()->handle()));
    });
  }));
  EXPECT_EQ(toOverlay["after"], "saucer://embedded/index.html");
  EXPECT_EQ(toRemote["after"], "saucer://embedded/index.html");
  // A reload that went through would end at this same address, so this check needs the count of
  // "ready" reports below to tell the two apart.
  EXPECT_EQ(reload["after"], "saucer://embedded/index.html");
  EXPECT_EQ(opened["opened"], false);
  EXPECT_EQ(history["after"], "saucer://embedded/index.html#/second");
  EXPECT_EQ(countKind(reports, "ready"), 1u) << "the page was loaded again";
  // At least three: the two navigate commands and the reload.
  EXPECT_GE(blockedNavigations, 3);
  EXPECT_GE(blockedNewWindows, 1);
  EXPECT_FALSE(developerExtras);
  EXPECT_FALSE(overlayDeveloperExtras);
  // Every permission the page asks for is refused (geolocation: PERMISSION_DENIED is 1).
  EXPECT_EQ(permission["notification"], "denied");
  EXPECT_EQ(permission["position"], "error 1");
  // The sub-frame loaded, has no page functions, and a message it forges is refused.
  ASSERT_TRUE(frame.is_object());
  EXPECT_EQ(frame["hasSaucer"], false);
  EXPECT_EQ(frame["forged"], "refused:unknown caller");
}

TEST(UiHostRestrictions, ARightClickOpensNoContextMenu) {
  UiHostHarness host;
  DesktopProbe probe;
  int blockedMenus = 0;
  // Stays at -1 unless the count below is made, so a script that stops early cannot pass as zero
  // popups.
  int visiblePopups = -1;
  ASSERT_TRUE(host.run([&](UiHostHarness& h) {
    h.waitKind("ready");
    const Window main = probe.waitForWindow("TallyRig");
    const std::optional<ScreenRect> rect = probe.clientRect(main);
    ASSERT_TRUE(rect);
    const std::string command = "xdotool mousemove " + std::to_string(rect->left + 700) + " " +
                                std::to_string(rect->top + 500) + " click 3";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The page's own contextmenu event shows that the click arrived; the pause after it gives a
    // menu time to open.
    h.waitKind("contextmenu", 5000);
    std::this_thread::sleep_for(500ms);
    h.onUiThread([&] {
      blockedMenus = h.backend().mainView()->blockedContextMenus();
      visiblePopups = 0;
      GList* windows = gtk_window_list_toplevels();
      for (GList* item = windows; item != nullptr; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        // GTK shows menus in toplevel windows of the popup type. Such a window can exist while
        // hidden, so only visible ones count.
        if (gtk_window_get_window_type(window) == GTK_WINDOW_POPUP && gtk_widget_get_visible(GTK_WIDGET(window))) {
          ++visiblePopups;
        }
      }
      // Frees the list alone; the windows in it still belong to GTK.
      g_list_free(windows);
    });
  }));
  // One click must give exactly one blocked menu, which also shows that the request reached the
  // view and was refused there.
  EXPECT_EQ(blockedMenus, 1);
  EXPECT_EQ(visiblePopups, 0);
}

}  // namespace
