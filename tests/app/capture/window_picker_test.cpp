#include <gtest/gtest.h>

#include <vector>

#include "capture/window_picker.h"

namespace {

constexpr uint32_t kOwnProcess = 1000;
constexpr NativeWindow kOverlay = 9;

PickerCandidate window(NativeWindow id, ScreenRect rect) {
  PickerCandidate candidate;
  candidate.window = id;
  candidate.rect = rect;
  candidate.visible = true;
  candidate.processId = 2000;
  candidate.frame = rect;
  return candidate;
}

struct HitCase {
  const char* name;
  void (*spoilTop)(PickerCandidate&);  // makes the top window fail one test
  NativeWindow expected;
};

TEST(PickTopCandidate, PassesOverEveryWindowThatFailsATest) {
  const ScreenRect area{0, 0, 200, 200};
  const HitCase cases[] = {
      {"top_qualifies", [](PickerCandidate&) {}, 1},
      {"overlay", [](PickerCandidate& c) { c.window = kOverlay; }, 2},
      {"rect_unreadable", [](PickerCandidate& c) { c.rect.reset(); }, 2},
      {"pointer_outside", [](PickerCandidate& c) { c.rect = ScreenRect{300, 300, 400, 400}; }, 2},
      {"desktop_window", [](PickerCandidate& c) { c.desktopWindow = true; }, 2},
      {"not_visible", [](PickerCandidate& c) { c.visible = false; }, 2},
      {"own_process", [](PickerCandidate& c) { c.processId = kOwnProcess; }, 2},
      {"cloaked", [](PickerCandidate& c) { c.cloaked = true; }, 2},
      {"tool_window", [](PickerCandidate& c) { c.toolWindow = true; }, 2},
      {"empty_frame", [](PickerCandidate& c) { c.frame = ScreenRect{50, 50, 50, 80}; }, 2},
      {"no_process_id_is_not_ours", [](PickerCandidate& c) { c.processId.reset(); }, 1},
  };
  for (const auto& c : cases) {
    std::vector<PickerCandidate> topDown = {window(1, area), window(2, area)};
    c.spoilTop(topDown[0]);
    EXPECT_EQ(pickTopCandidate(topDown, 100, 100, kOverlay, kOwnProcess), c.expected) << c.name;
  }
}

TEST(PickTopCandidate, NothingQualifyingUnderThePointerIsNoWindow) {
  std::vector<PickerCandidate> topDown = {window(1, {0, 0, 100, 100})};
  topDown.push_back(window(2, {0, 0, 500, 500}));
  topDown[1].toolWindow = true;
  EXPECT_EQ(pickTopCandidate(topDown, 300, 300, kOverlay, kOwnProcess), kNoWindow);
  EXPECT_EQ(pickTopCandidate({}, 0, 0, kOverlay, kOwnProcess), kNoWindow);
  // Half-open: the right and bottom edges are outside.
  EXPECT_EQ(pickTopCandidate(topDown, 100, 50, kOverlay, kOwnProcess), kNoWindow);
  EXPECT_EQ(pickTopCandidate(topDown, 99, 99, kOverlay, kOwnProcess), 1u);
}

TEST(DimBgraPixels, TruncatesEachColourAndMakesAlphaOpaque) {
  // Two rows of two pixels with 4 padding bytes per row, which must stay untouched.
  std::vector<uint8_t> pixels = {255, 100, 1, 7, 2, 3, 4, 0, 0xEE, 0xEE, 0xEE, 0xEE,
                                 10, 20, 30, 40, 99, 199, 0, 128, 0xEE, 0xEE, 0xEE, 0xEE};
  dimBgraPixels(pixels.data(), 2, 2, 12, kPickerDimFactor);
  const std::vector<uint8_t> expected = {140, 55, 0, 255, 1, 1, 2, 255, 0xEE, 0xEE, 0xEE, 0xEE,
                                         5, 11, 16, 255, 54, 109, 0, 255, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(pixels, expected);
}

TEST(PickerInvalidationArea, IsTheFrameOnTheOverlayGrownByFive) {
  WindowPickerState state;
  state.originX = -1920;  // a monitor left of the primary one
  state.originY = -100;
  EXPECT_EQ(pickerInvalidationArea(state, {-1800, 0, -1700, 50}), (ScreenRect{115, 95, 225, 155}));
}

}  // namespace
