#include "ui/webview/web_window.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {
gboolean hideInsteadOfClose(GtkWidget* widget, GdkEvent*, gpointer) {
  gtk_widget_hide(widget);
  return TRUE;
}
}  // namespace

WebWindow::WebWindow() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window_);
  g_signal_connect(window_, "delete-event", G_CALLBACK(hideInsteadOfClose), nullptr);
  gtk_widget_realize(window_);
}

WebWindow::~WebWindow() {
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

void WebWindow::setTitle(const std::string& title) { gtk_window_set_title(GTK_WINDOW(window_), title.c_str()); }

void WebWindow::setSize(int width, int height) {
  gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
  gtk_window_resize(GTK_WINDOW(window_), width, height);
}

void WebWindow::setResizable(bool resizable) { gtk_window_set_resizable(GTK_WINDOW(window_), resizable); }
void WebWindow::setDecorated(bool decorated) { gtk_window_set_decorated(GTK_WINDOW(window_), decorated); }
void WebWindow::setAlwaysOnTop(bool onTop) { gtk_window_set_keep_above(GTK_WINDOW(window_), onTop); }
void WebWindow::setIconName(const std::string& name) { gtk_window_set_icon_name(GTK_WINDOW(window_), name.c_str()); }
void WebWindow::show() { gtk_widget_show(window_); }
void WebWindow::hide() { gtk_widget_hide(window_); }
void WebWindow::minimize() { gtk_window_iconify(GTK_WINDOW(window_)); }

void WebWindow::restore() {
  gtk_widget_show(window_);
  gtk_window_deiconify(GTK_WINDOW(window_));
  gtk_window_present(GTK_WINDOW(window_));
}

bool WebWindow::visible() const { return gtk_widget_get_visible(window_) != FALSE; }

void WebWindow::beginMoveDrag() {
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
}

void WebWindow::size(int& width, int& height) const { gtk_window_get_size(GTK_WINDOW(window_), &width, &height); }

NativeWindow WebWindow::nativeHandle() const {
  GdkWindow* window = gtk_widget_get_window(window_);
  return window != nullptr ? static_cast<NativeWindow>(gdk_x11_window_get_xid(window)) : kNoWindow;
}

void WebWindow::syncWithDisplay() {
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
}
