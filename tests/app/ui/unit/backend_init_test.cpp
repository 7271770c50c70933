/*
 * Checks how SaucerWebView2Backend behaves when it cannot or does not start: init() must refuse
 * foreign addresses and altered files, and calls made without init() must do nothing visible. Each
 * backend gets a UiPlatform holding a fake desktop, an asset table and a resource lookup. The two
 * refusal tests read the result from the return value and from the captured log.
 */
#include "ui/saucer_webview2_backend.h"


#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "unit/fake_desktop_windows.h"

namespace {

// A page set whose resources are never looked up unless the check gets that far.
struct CountingPages {
  int lookups = 0;
  UiPlatform platform() {
    UiPlatform platform;
    platform.desktop = std::make_shared<FakeDesktopWindows>();
    platform.assetTable = embeddedAssetTable();
    platform.findResource = [this](int64_t id) {
      ++lookups;
      return findEmbeddedResource(id);
    };
    return platform;
  }
};

TEST(UiHostInit, RefusesPagesFromAnywhereButTheEmbeddedSchemeBeforeAnyOtherWork) {
  struct Case {
    const char* home;
    const char* overlay;
  };
  // One bad address of the two is enough for a refusal. The rows cover another scheme, an overlay
  // address that ends at the host without a slash and path, a host that merely begins with
  // "embedded", and a scheme in capitals, which is not treated as equal.
  const Case cases[] = {
      {"https://example.org/index.html", "saucer://embedded/overlayV2.html"},
      {"saucer://embedded/index.html", "saucer://embedded"},
      {"saucer://embeddedx/index.html", "saucer://embedded/overlayV2.html"},
      {"file:///tmp/index.html", "saucer://embedded/overlayV2.html"},
      {"SAUCER://embedded/index.html", "saucer://embedded/overlayV2.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.home) + " " + c.overlay);
    CountingPages pages;
    SaucerWebView2Backend backend(pages.platform());
    LogCapture log;
    EXPECT_FALSE(backend.init({"TallyRig", c.home, c.overlay, true}));
    // No lookup means the addresses were judged before any embedded file was read.
    EXPECT_EQ(pages.lookups, 0);
    EXPECT_NE(log.text().find(std::string("error [SaucerWebView2Backend::init] 拒绝外部页面 URL: home=") + c.home +
                              " overlay=" + c.overlay),
              std::string::npos)
        << log.text();
  }
}

TEST(UiHostInit, AnAlteredEmbeddedFileStopsTheStart) {
  // The build's own table with one digest changed in its last digit.
  std::vector<EmbeddedAsset> table(embeddedAssetTable().begin(), embeddedAssetTable().end());
  ASSERT_FALSE(table.empty());
  std::string altered = table.back().sha256Hex;
  // Swaps the last digit for one that surely differs: a final 0 becomes 1, anything else becomes
  // 0. The digest keeps its length and stays lower-case hex, so it can fail by comparison alone.
  // The row altered is the last one, so the rows before it still match.
  altered.back() = altered.back() == '0' ? '1' : '0';
  // The row points into `altered`, so that string must stay alive and unchanged until init() and
  // the log check are done.
  table.back().sha256Hex = altered.c_str();
  UiPlatform platform;
  platform.desktop = std::make_shared<FakeDesktopWindows>();
  platform.assetTable = table;
  platform.findResource = findEmbeddedResource;
  SaucerWebView2Backend backend(platform);
  LogCapture log;
  EXPECT_FALSE(backend.init({"TallyRig", "saucer://embedded/index.html", "saucer://embedded/overlayV2.html", true}));
  EXPECT_NE(log.text().find(std::string("内置前端校验失败: ") + table.back().path + " expected=" + altered +
                            " actual=" + embeddedAssetTable().back().sha256Hex),
            std::string::npos)
      << log.text();
}

TEST(UiHostInit, CallsBeforeTheUiExistsAreStoredOrDroppedWithoutEffect) {
  SaucerWebView2Backend backend(CountingPages().platform());
  backend.dispatchEvent("nobody listens");
  backend.showOverlay(true);
  backend.minimizeMainWindow();
  backend.setOverlaySize(0, 174);
  backend.attachOverlay(42);
  backend.run();   // no application: returns at once
  backend.quit();
  // init() was never called, so no window, follower thread or tray icon may have come from the
  // calls above.
  EXPECT_EQ(backend.mainWindow(), nullptr);
  EXPECT_FALSE(backend.follower().running());
  EXPECT_FALSE(backend.trayAdded());
}

}  // namespace
