// The drawn game table of the text reader tests (tests/data/ocr/game_buttons.png,
// made by tools/ocr/make_ocr_test_picture.py) as an RGBA frame.
#pragma once

#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/frame_input.h"

namespace ocr_test {

struct GamePicture {
  GamePicture() {
    const cv::Mat bgr = cv::imread(std::string(TALLYRIG_TEST_DATA_DIR) + "/ocr/game_buttons.png",
                                   cv::IMREAD_COLOR);
    if (!bgr.empty()) cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
  }
  bool loaded() const { return !rgba.empty(); }
  tallyrig::FrameInput frame() const {
    return {rgba.ptr<uint8_t>(), rgba.cols, rgba.rows, static_cast<int32_t>(rgba.step[0]), 0};
  }
  cv::Mat rgba;
};

inline std::string fixtureModel(const std::string& name) {
  return std::string(TALLYRIG_TEST_DATA_DIR) + "/ocr/" + name + ".onnx";
}

}  // namespace ocr_test
