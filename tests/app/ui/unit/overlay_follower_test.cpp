/*
 * Runs an OverlayFollower with its real background thread against an in-memory desktop. A test
 * changes the game or overlay rectangle, then waits a bounded time for the thread to respond and
 * compares the last recorded move. Placement, dragging, pinning and the two ways the thread ends
 * are covered. The waits count recorded moves, so the order of changing a window, reading the
 * count and waiting matters.
 */
#include "ui/overlay_follower.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "unit/fake_desktop_windows.h"

namespace {

constexpr NativeWindow kGame = 11;
constexpr NativeWindow kOverlay = 22;

class OverlayFollowerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The game is 1600 px wide with its top at 300, which leaves room for the 174 px overlay above
    // it.
    desktop->setWindow(kGame, {100, 300, 1700, 1200});
    desktop->setWindow(kOverlay, {0, 0, 1160, 174});
  }
  // Waits (bounded) until the overlay has been moved `count` times.
  void waitForMoves(size_t count) {
    // Gives up after 200 sleeps of 5 ms, about one second, without reporting it; the check that
    // follows then fails on the old rectangle.
    for (int i = 0; i < 200 && desktop->moves(kOverlay).size() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::shared_ptr<FakeDesktopWindows> desktop = std::make_shared<FakeDesktopWindows>();
  // Declared after `desktop` because its initialiser uses it. Members are destroyed in reverse
  // order, so the follower goes first.
  OverlayFollower follower{desktop, 6, 10, 100, 0};
};

TEST_F(OverlayFollowerTest, AttachPlacesAtOnceWithTheOverlaysHeightAndFollowsMoves) {
  follower.setOverlaySize(1160, 0);  // only the width is taken
  follower.attach(kGame, kOverlay, 6, 10);
  ASSERT_FALSE(desktop->moves(kOverlay).empty());
  // Left is 100 + (1600 - 1160) / 2 = 320 and top is 300 - 6 - 174 = 120. The height of 174 comes
  // from the overlay window, as the zero given above was not stored. No wait is needed: attach()
  // places the overlay before it returns.
  EXPECT_EQ(desktop->moves(kOverlay).front(), (ScreenRect{320, 120, 1480, 294}));
  desktop->setWindow(kGame, {200, 400, 1800, 1300});
  waitForMoves(3);
  EXPECT_EQ(desktop->moves(kOverlay).back(), (ScreenRect{420, 220, 1580, 394}));
}

TEST_F(OverlayFollowerTest, KeepsTheUsersDragOffsetUntilTheNextAttach) {
  follower.setOverlaySize(1160, 174);
  follower.attach(kGame, kOverlay, 6, 10);
  follower.beginUserMove();
  desktop->setWindow(kOverlay, {360, 120, 1520, 294});  // dropped 40 px right of centre
  follower.endUserMove();
  desktop->setWindow(kGame, {0, 300, 1600, 1200});
  // Read after the game has moved. The next move may already be under way with the old game
  // rectangle, so the test waits for two more.
  const size_t before = desktop->moves(kOverlay).size();
  waitForMoves(before + 2);
  // Centred would be 0 + 220 = 220; the 40 px drag makes it 260.
  EXPECT_EQ(desktop->moves(kOverlay).back(), (ScreenRect{260, 120, 1420, 294}));

  follower.attach(kGame, kOverlay, 6, 10);
  // Back to 220: attaching again drops the drag offset.
  EXPECT_EQ(desktop->moves(kOverlay).back(), (ScreenRect{220, 120, 1380, 294}));
}

TEST_F(OverlayFollowerTest, StopsWhenTheGameWindowGoesAndLeavesTheOverlayInPlace) {
  follower.attach(kGame, kOverlay, 6, 10);
  desktop->removeWindow(kGame);
  for (int i = 0; i < 200 && follower.running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(follower.running());
  const size_t moves = desktop->moves(kOverlay).size();
  // Allows 40 ms in which a thread still running could move the overlay, then checks that the
  // count has not changed.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(desktop->moves(kOverlay).size(), moves);
}

TEST_F(OverlayFollowerTest, APinnedOverlayIgnoresTheDragAndSitsInsideTheTop) {
  desktop->setWindow(kGame, {0, 0, 1920, 1040}, true);
  follower.setOverlaySize(1160, 174);
  follower.attach(kGame, kOverlay, 6, 10);
  EXPECT_TRUE(follower.pinnedTop());
  follower.beginUserMove();
  desktop->setWindow(kOverlay, {0, 500, 1160, 674});
  follower.endUserMove();
  const size_t before = desktop->moves(kOverlay).size();
  waitForMoves(before + 1);
  // Centred in 1920 px gives 380, and the top is 0 + 6. The drop at 0,500 leaves no trace.
  EXPECT_EQ(desktop->moves(kOverlay).back(), (ScreenRect{380, 6, 1540, 180}));
}

TEST_F(OverlayFollowerTest, SizesAreStoredOnlyWhenAboveZeroAndDetachStopsTheThread) {
  follower.setOverlaySize(0, 174);
  // Width and height are judged separately: the zero width is ignored while the height beside it
  // is kept.
  EXPECT_EQ(follower.overlayWidth(), 0);
  EXPECT_EQ(follower.overlayHeight(), 174);
  follower.attach(kGame, kOverlay, 6, 10);
  follower.detach();
  EXPECT_FALSE(follower.running());
  const size_t moves = desktop->moves(kOverlay).size();
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(desktop->moves(kOverlay).size(), moves);
}

}  // namespace
