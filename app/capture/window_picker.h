// The window picker: the whole screen frozen and dimmed under a full-screen overlay,
// the top-level window under the pointer shown bright with a blue frame. A left-button
// release picks the window under the pointer; Esc or the right button cancels.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/native_window.h"
#include "platform/screen_rect.h"

struct WindowPickerState {
  int32_t originX = 0;  // top-left corner of the virtual screen (always 0, 0 on X11)
  int32_t originY = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bright;  // the frozen screen, 4-byte B, G, R, A pixels, rows 4 * width apart
  std::vector<uint8_t> dimmed;  // the same, dimmed
  NativeWindow hoveredWindow = kNoWindow;
  ScreenRect hoveredRect;  // not cleared when the pointer leaves every window
  NativeWindow resultWindow = kNoWindow;
};

// Highlight colour (red 0, green 166, blue 255) and the dimming of the frozen screen.
inline constexpr uint32_t kPickerHighlightRgb = 0x0000A6FFu;
inline constexpr float kPickerDimFactor = 0.55f;
inline constexpr const char* kPickerOverlayTitle = "TallyRig Window Picker";

// What the hit test needs to know of one top-level window.
struct PickerCandidate {
  NativeWindow window = kNoWindow;
  std::optional<ScreenRect> rect;  // the window's rectangle; none when it cannot be read
  bool desktopWindow = false;
  bool visible = false;
  std::optional<uint32_t> processId;
  bool cloaked = false;
  bool toolWindow = false;
  ScreenRect frame;  // frame rectangle
};

// The first candidate (top of the stacking order first) under the point that is not
// the overlay, is visible, not the desktop, not ours, not cloaked, not a tool window
// and has a non-empty frame; kNoWindow when none qualifies.
NativeWindow pickTopCandidate(const std::vector<PickerCandidate>& topDown, int32_t x, int32_t y,
                              NativeWindow overlay, uint32_t ownProcessId);

// Every byte 0, 1 and 2 of each pixel becomes trunc(byte * factor) in single
// precision; byte 3 becomes 255.
void dimBgraPixels(uint8_t* pixels, int width, int height, int stride, float factor);

// The overlay area repainted when a window's highlight comes or goes: its frame in
// overlay coordinates, 5 pixels larger on every side.
ScreenRect pickerInvalidationArea(const WindowPickerState& state, const ScreenRect& frame);

// Runs one picking on the calling thread, which must have no other windows; blocks
// until the user has picked or cancelled. kNoWindow on cancel or when nothing could be
// set up.
NativeWindow runWindowPicker();

// Body of the picker's own thread: runs the picker and stores its result.
void pickerThreadEntry(const std::function<NativeWindow()>& picker, NativeWindow& result);
