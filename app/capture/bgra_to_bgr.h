// Drops the fourth byte of 4-byte B, G, R, A pixels: the frame source and the
// screenshot hand on 3-channel pictures.
#pragma once

#include <cstdint>

#include <opencv2/core/mat.hpp>

// A new height x width CV_8UC3 picture; empty when data is null, a size is not
// positive or the stride is shorter than 4 * width.
cv::Mat bgraToBgrMat(const uint8_t* data, int stride, int width, int height);
