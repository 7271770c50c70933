// A frameless top-level GTK window of the program. Its close request (Alt+F4, the window
// manager) only hides it; the program ends through quit alone.
#pragma once

#include <functional>
#include <string>

#include "platform/native_window.h"

typedef struct _GtkWidget GtkWidget;

class WebWindow {
 public:
  WebWindow();
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  void setTitle(const std::string& title);
  void setSize(int width, int height);
  void setResizable(bool resizable);
  void setDecorated(bool decorated);
  void setAlwaysOnTop(bool onTop);
  void setIconName(const std::string& name);
  void show();
  void hide();
  void minimize();
  // Shows, un-minimises and focuses the window.
  void restore();
  bool visible() const;
  // Starts a window-manager move at the pointer, as a press on a title bar would.
  void beginMoveDrag();
  // The window's size as GTK knows it.
  void size(int& width, int& height) const;
  // The X window id once the window is realised, else kNoWindow.
  NativeWindow nativeHandle() const;

  GtkWidget* handle() const { return window_; }

  // Sends every queued window request to the display server and waits until it has
  // handled them (a blocked loop would otherwise hold them back).
  static void syncWithDisplay();

 private:
  GtkWidget* window_ = nullptr;
};
