/*
 * Plays the hand-over to an already running instance against a fake desktop and checks what was
 * called, in which order, and how long it waited. Each table row scripts a fresh ScriptedWindows
 * and passes it to handOverToRunningInstance with a sleep function that only adds up milliseconds,
 * so no real time passes. The fake counts window lookups and records the calls that act on a
 * window, and both are compared with the row at the end.
 */
#include "instance_handover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr NativeWindow kRunning = 0x2a00007;

// A desktop where the running instance's window shows up after a number of lookups.
class ScriptedWindows final : public IInstanceWindows {
 public:
  int appearsOnLookup = 1;  // 0: never
  bool minimized = false;
  bool foregroundAllowed = true;
  uint32_t processId = 4242;

  int lookups = 0;
  std::vector<std::string> calls;

  NativeWindow findTopLevelWindowByTitle(const std::string& title) override {
    ++lookups;
    EXPECT_EQ(title, "TallyRig");
    // Lookups count from 1: with 12, the first eleven return kNoWindow and the twelfth and all
    // later ones return the window.
    return appearsOnLookup != 0 && lookups >= appearsOnLookup ? kRunning : kNoWindow;
  }
  uint32_t windowProcessId(NativeWindow) override { return processId; }
  void allowSetForeground(uint32_t pid) override { calls.push_back("allow " + std::to_string(pid)); }
  bool isMinimized(NativeWindow) override { return minimized; }
  // A wrong handle is recorded as different text, so the comparison of call lists fails on it.
  void restoreWindow(NativeWindow w) override { calls.push_back(w == kRunning ? "restore" : "restore other"); }
  void showWindow(NativeWindow w) override { calls.push_back(w == kRunning ? "show" : "show other"); }
  bool setForegroundWindow(NativeWindow) override {
    calls.push_back("foreground");
    return foregroundAllowed;
  }
  void flashWindow(NativeWindow) override { calls.push_back("flash"); }
  void bringToTop(NativeWindow) override { calls.push_back("top"); }
};

struct Case {
  const char* name;
  int appearsOnLookup;
  bool minimized;
  bool foregroundAllowed;
  uint32_t processId;
  bool expectedFound;
  int expectedLookups;
  int expectedSleptMs;
  std::vector<std::string> expectedCalls;
};

TEST(InstanceHandover, WaitsForTheWindowThenRestoresAndRaisesIt) {
  // One sleep of 100 ms follows each failed lookup. Found on lookup 12 means 11 sleeps, 1100 ms;
  // found on lookup 51 means 50 sleeps, 5000 ms. When the window never appears the last failure is
  // followed by a sleep too, giving 51 sleeps and 5100 ms.
  const std::vector<Case> cases = {
      {"shown at once", 1, false, true, 4242, true, 1, 0, {"allow 4242", "show", "foreground", "top"}},
      {"minimised", 1, true, true, 4242, true, 1, 0, {"allow 4242", "restore", "foreground", "top"}},
      {"foreground refused", 1, false, false, 4242, true, 1, 0, {"allow 4242", "show", "foreground", "flash", "top"}},
      {"owner unknown", 1, false, true, 0, true, 1, 0, {"show", "foreground", "top"}},
      {"still starting", 12, false, true, 4242, true, 12, 1100, {"allow 4242", "show", "foreground", "top"}},
      {"last chance", 51, false, true, 4242, true, 51, 5000, {"allow 4242", "show", "foreground", "top"}},
      {"never appears", 0, false, true, 4242, false, 51, 5100, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedWindows windows;
    windows.appearsOnLookup = c.appearsOnLookup;
    windows.minimized = c.minimized;
    windows.foregroundAllowed = c.foregroundAllowed;
    windows.processId = c.processId;
    int sleptMs = 0;
    const bool found = handOverToRunningInstance(windows, "TallyRig", [&](int ms) {
      EXPECT_EQ(ms, 100);
      sleptMs += ms;
    });
    EXPECT_EQ(found, c.expectedFound);
    EXPECT_EQ(windows.lookups, c.expectedLookups);
    EXPECT_EQ(sleptMs, c.expectedSleptMs);
    EXPECT_EQ(windows.calls, c.expectedCalls);
  }
}

}  // namespace
