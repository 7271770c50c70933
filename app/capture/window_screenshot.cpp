// The screenshot of the chosen window taken right after a pick: the window's own
// rendering first (named after the window printing it stands for; XComposite runs
// underneath, so a covered window is read as it looks), one frame of the capture's
// duplication as the fallback, and never a black picture.
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "capture/capture_log.h"
#include "capture/desktop_duplication_source.h"
#include "capture/output_crop.h"

namespace {

constexpr int kDuplicationTries = 4;

}  // namespace

bool isBlackFrame(const cv::Mat& picture) {
  if (picture.empty()) return true;
  const cv::Scalar means = cv::mean(picture);
  return (means[0] + means[1] + means[2]) / 3.0 < 1.0;
}

std::vector<uint8_t> DesktopDuplicationSource::captureScreenshotPng() {
  if (targetWindow_ == kNoWindow) return {};
  const WindowCaptureState state = desktop_->queryWindow(targetWindow_);
  if (!state.exists || !state.visible || state.minimized) return {};

  cv::Mat picture = captureWindowByPrintWindow(targetWindow_);
  std::string source = "PrintWindow";
  if (isBlackFrame(picture)) {
    writeCaptureLine(std::string("[截图] PrintWindow 不可用") + (picture.empty() ? "（空）" : "（黑屏）") +
                     "，回退 DXGI 桌面复制");
    cv::Mat fallback = captureWindowByDuplication(targetWindow_);
    if (!fallback.empty()) picture = fallback;
    source = "DXGI";
  }
  if (isBlackFrame(picture)) {
    writeCaptureLine("[截图] 未获得有效画面（空/黑屏）");
    return {};
  }
  std::vector<uint8_t> png;
  try {
    if (!cv::imencode(".png", picture, png)) return {};
  } catch (const cv::Exception&) {
    return {};
  }
  writeCaptureLine("[截图] " + source + " " + std::to_string(picture.cols) + "x" + std::to_string(picture.rows) +
                   " png=" + std::to_string(png.size()) + "B");
  return png;
}

// The same rectangle the frames use (the frame rectangle cut to its monitor): a
// screenshot of the larger outer window rectangle gave the page another aspect ratio
// than the frames, so the layout it chose could mismatch them.
cv::Mat DesktopDuplicationSource::captureWindowByPrintWindow(NativeWindow window) {
  const WindowCaptureState state = desktop_->queryWindow(window);
  if (!state.frame || state.frame->empty()) return {};
  ScreenRect area = *state.frame;
  if (const auto monitor = desktop_->monitorOf(window)) {
    const ScreenRect box = cropToOutput(area, *monitor);
    if (box.empty()) return {};
    area = {box.left + monitor->left, box.top + monitor->top, box.right + monitor->left, box.bottom + monitor->top};
  }
  return desktop_->renderWindow(window, area);
}

cv::Mat DesktopDuplicationSource::captureWindowByDuplication(NativeWindow window) {
  // The duplication belongs to the capture thread while capture runs.
  if (!duplication_ || running_) return {};
  const WindowCaptureState state = desktop_->queryWindow(window);
  if (!state.frame || state.frame->empty()) return {};
  for (int attempt = 0; attempt < kDuplicationTries; ++attempt) {
    cv::Mat picture;
    switch (copyDesktopRegion(*state.frame, picture)) {
      case AcquireStatus::accessLost:
        if (!initDuplication(window)) return {};
        continue;
      case AcquireStatus::timeout:
        continue;
      case AcquireStatus::failed:
        return {};
      case AcquireStatus::ok:
        if (!isBlackFrame(picture)) return picture;
        continue;
    }
  }
  return {};
}
