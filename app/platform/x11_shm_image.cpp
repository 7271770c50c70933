#include "platform/x11_shm_image.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "platform/x11_error_trap.h"

X11ShmImage::~X11ShmImage() { release(); }

void X11ShmImage::release() {
  if (image_) {
    if (shared_) {
      XShmDetach(display_, &segment_);
      XSync(display_, False);
      shmdt(segment_.shmaddr);
    }
    XDestroyImage(image_);  // frees the pixels too when they are not shared
  }
  image_ = nullptr;
  shared_ = false;
  segment_ = {};
  width_ = height_ = depth_ = 0;
}

bool X11ShmImage::ensure(Display* display, int depth, int width, int height) {
  if (image_ && display == display_ && depth == depth_ && width == width_ && height == height_) return true;
  if (shmRefused_ && display == display_) return false;
  release();
  display_ = display;
  shmRefused_ = true;
  if (!XShmQueryExtension(display)) return false;
  Visual* visual = DefaultVisual(display, DefaultScreen(display));
  XImage* image = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &segment_, width, height);
  if (!image) return false;
  segment_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
  if (segment_.shmid < 0) {
    XDestroyImage(image);
    return false;
  }
  segment_.shmaddr = image->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
  segment_.readOnly = False;
  bool attached = segment_.shmaddr != reinterpret_cast<char*>(-1);
  if (attached) {
    X11ErrorTrap trap(display);
    attached = XShmAttach(display, &segment_) && trap.sync() == 0;
  }
  // Marked for removal at once: it goes away with the last detach, even after a crash.
  shmctl(segment_.shmid, IPC_RMID, nullptr);
  if (!attached) {
    if (segment_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment_.shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    segment_ = {};
    return false;
  }
  image_ = image;
  shared_ = true;
  shmRefused_ = false;
  depth_ = depth;
  width_ = width;
  height_ = height;
  return true;
}

bool X11ShmImage::read(Display* display, Drawable drawable, int depth, int x, int y, int width, int height) {
  if (!display || width <= 0 || height <= 0) return false;
  if (ensure(display, depth, width, height)) {
    X11ErrorTrap trap(display);
    // The capture reads 4 bytes per pixel; 16-bit screens are not served.
    return XShmGetImage(display, drawable, image_, x, y, AllPlanes) && trap.sync() == 0 &&
           image_->bits_per_pixel == 32;
  }
  // Without shared memory every read makes a new image.
  release();
  display_ = display;
  X11ErrorTrap trap(display);
  XImage* image = XGetImage(display, drawable, x, y, width, height, AllPlanes, ZPixmap);
  if (trap.sync() != 0 || !image) {
    if (image) XDestroyImage(image);
    return false;
  }
  image_ = image;
  depth_ = depth;
  width_ = width;
  height_ = height;
  return image_->bits_per_pixel == 32;
}

const uint8_t* X11ShmImage::data() const {
  return image_ ? reinterpret_cast<const uint8_t*>(image_->data) : nullptr;
}

int X11ShmImage::stride() const { return image_ ? image_->bytes_per_line : 0; }
