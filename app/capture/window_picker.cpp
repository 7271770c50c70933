/*
 * Freezes the screen into a bright and a dimmed copy, shows them through a full-screen overlay and
 * turns pointer and key events into one chosen window. runWindowPicker holds the shared
 * WindowPickerState and drives the event loop: pointer moves change the hovered window and
 * invalidate areas, paint events redraw from the two copies, and a left release or a cancel stores
 * the result and destroys the overlay. Each hit test reads the window list afresh and leaves the
 * choice to pickTopCandidate, which works on plain data without a display.
 */
#include "capture/window_picker.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/x11_picker_overlay.h"
#include "platform/x11_window_state.h"

NativeWindow pickTopCandidate(const std::vector<PickerCandidate>& topDown, int32_t x, int32_t y,
                              NativeWindow overlay, uint32_t ownProcessId) {
  for (const auto& candidate : topDown) {
    // The overlay covers the screen, so without this skip it could hide every window below it from
    // the test.
    if (candidate.window == overlay) continue;
    if (!candidate.rect || !candidate.rect->contains(x, y)) continue;
    if (candidate.desktopWindow || !candidate.visible) continue;
    // A window whose process id is unknown passes this test.
    if (candidate.processId && *candidate.processId == ownProcessId) continue;
    if (candidate.cloaked) continue;
    if (candidate.toolWindow) continue;
    if (candidate.frame.empty()) continue;
    return candidate.window;
  }
  return kNoWindow;
}

void dimBgraPixels(uint8_t* pixels, int width, int height, int stride, float factor) {
  for (int y = 0; y < height; ++y) {
    uint8_t* pixel = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x, pixel += 4) {
      // With factor 0.55 a byte of 255 gives 140.25 and is stored as 140.
      for (int c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>(static_cast<float>(pixel[c]) * factor);
      pixel[3] = 255;
    }
  }
}

ScreenRect pickerInvalidationArea(const WindowPickerState& state, const ScreenRect& frame) {
  constexpr int32_t kMargin = 5;
  // With the origin at 0, 0, a frame of 100, 50, 300, 200 gives 95, 45, 305, 205.
  return {frame.left - state.originX - kMargin, frame.top - state.originY - kMargin,
          frame.right - state.originX + kMargin, frame.bottom - state.originY + kMargin};
}

namespace {

// Windows hidden just before picking need a moment to leave the screen.
constexpr auto kSettleTime = std::chrono::milliseconds(500);

PickerCandidate candidateOf(Display* display, NativeWindow window) {
  const X11WindowState state = readWindowState(display, window);
  PickerCandidate candidate;
  candidate.window = window;
  // A window destroyed since the list was read keeps an empty rect, which pickTopCandidate skips.
  if (!state.exists) return candidate;
  candidate.rect = state.frame;
  candidate.desktopWindow = state.desktopWindow;
  candidate.visible = state.viewable;
  candidate.processId = state.processId;
  candidate.cloaked = state.otherDesktop;
  candidate.toolWindow = state.toolWindow;
  candidate.frame = state.frame.value_or(ScreenRect{});
  return candidate;
}

// Hit test on the live window positions, not on the frozen picture.
NativeWindow windowUnderCursor(X11PickerOverlay& overlay, uint32_t ownProcessId) {
  const auto pointer = overlay.pointerPosition();
  // An unknown pointer position counts as no window, so a left release then ends like a cancel.
  if (!pointer) return kNoWindow;
  std::vector<PickerCandidate> candidates;
  for (NativeWindow window : clientWindowsTopDown(overlay.display())) {
    candidates.push_back(candidateOf(overlay.display(), window));
  }
  return pickTopCandidate(candidates, pointer->first, pointer->second, overlay.window(), ownProcessId);
}

void paint(X11PickerOverlay& overlay, const WindowPickerState& state, const ScreenRect& area) {
  // Order matters: dimmed pixels erase the old highlight, the bright window goes over them, and
  // the frame comes last so that neither covers it.
  overlay.putPixels(state.dimmed, area);
  const ScreenRect& hovered = state.hoveredRect;
  // The window must be checked as well as the rectangle, because hoveredRect keeps its old value
  // after the pointer leaves.
  if (state.hoveredWindow == kNoWindow || hovered.width() <= 0 || hovered.height() <= 0) return;
  ScreenRect frame{hovered.left - state.originX, hovered.top - state.originY, hovered.right - state.originX,
                   hovered.bottom - state.originY};
  overlay.putPixels(state.bright, frame);
  // A 3-pixel frame inside the window's frame rectangle.
  for (int ring = 0; ring < 3; ++ring) {
    overlay.drawFrame(frame);
    frame = {frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1};
  }
}

void onPointerMoved(X11PickerOverlay& overlay, WindowPickerState& state, uint32_t ownProcessId) {
  const NativeWindow window = windowUnderCursor(overlay, ownProcessId);
  // The rectangle is read only when the hovered window changes, so moves within one window cause
  // no repaint.
  if (window != kNoWindow && window == state.hoveredWindow) return;
  if (window != kNoWindow) {
    const ScreenRect old = state.hoveredRect;
    state.hoveredWindow = window;
    state.hoveredRect = readWindowState(overlay.display(), window).frame.value_or(ScreenRect{});
    // A rectangle with right and bottom both 0 means nothing has been lit yet, so there is no old
    // highlight to erase.
    if (old.right != 0 || old.bottom != 0) overlay.invalidate(pickerInvalidationArea(state, old));
    overlay.invalidate(pickerInvalidationArea(state, state.hoveredRect));
    return;
  }
  if (state.hoveredWindow == kNoWindow) return;
  overlay.invalidate(pickerInvalidationArea(state, state.hoveredRect));
  state.hoveredWindow = kNoWindow;
}

}  // namespace

NativeWindow runWindowPicker() {
  X11PickerOverlay overlay;
  if (!overlay.connect()) return kNoWindow;
  WindowPickerState state;
  state.width = overlay.screenWidth();
  state.height = overlay.screenHeight();
  if (state.width <= 0 || state.height <= 0) return kNoWindow;
  overlay.flush();
  std::this_thread::sleep_for(kSettleTime);
  // The grab must come before show, or the overlay itself could end up in the frozen picture.
  state.bright = overlay.grabScreen();
  state.dimmed = state.bright;
  dimBgraPixels(state.dimmed.data(), state.width, state.height, 4 * state.width, kPickerDimFactor);
  if (!overlay.show(kPickerOverlayTitle, kPickerHighlightRgb)) return kNoWindow;

  const auto ownProcessId = static_cast<uint32_t>(getpid());
  // Only the closed event ends the loop; a release or cancel sets the result, destroys the overlay
  // and keeps reading events until then.
  for (bool done = false; !done;) {
    const PickerEvent event = overlay.nextEvent();
    switch (event.kind) {
      case PickerEvent::Kind::paint:
        paint(overlay, state, event.area);
        break;
      case PickerEvent::Kind::pointerMoved:
        onPointerMoved(overlay, state, ownProcessId);
        break;
      case PickerEvent::Kind::leftReleased:
        // The window under the pointer at release, which may differ from the lit one.
        state.resultWindow = windowUnderCursor(overlay, ownProcessId);
        overlay.destroy();
        break;
      case PickerEvent::Kind::rightPressed:
      case PickerEvent::Kind::escapePressed:
        state.resultWindow = kNoWindow;
        overlay.destroy();
        break;
      case PickerEvent::Kind::otherKey:
        break;
      case PickerEvent::Kind::closed:
        done = true;
        break;
    }
  }
  return state.resultWindow;
}

// The result is written through a reference, so the caller must keep it alive and join the thread
// before reading it, as selectTargetWindow does.
void pickerThreadEntry(const std::function<NativeWindow()>& picker, NativeWindow& result) { result = picker(); }
