// A reusable image in shared memory for XShmGetImage, so a frame travels from the
// server without a copy through the socket; plain XGetImage when the server or the
// connection has no MIT-SHM (a remote display).
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>

class X11ShmImage {
 public:
  X11ShmImage() = default;
  X11ShmImage(const X11ShmImage&) = delete;
  X11ShmImage& operator=(const X11ShmImage&) = delete;
  ~X11ShmImage();

  // Reads the area of the drawable (which must have the given depth) into the image,
  // re-made only when size or depth change. False on any X error.
  bool read(Display* display, Drawable drawable, int depth, int x, int y, int width, int height);

  const uint8_t* data() const;
  int stride() const;
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  bool ensure(Display* display, int depth, int width, int height);
  void release();

  Display* display_ = nullptr;
  XImage* image_ = nullptr;
  XShmSegmentInfo segment_{};
  bool shared_ = false;
  bool shmRefused_ = false;  // the connection cannot share memory: read plainly from now on
  int depth_ = 0;
  int width_ = 0;
  int height_ = 0;
};
