#include "ui/webview/ui_application.h"

#include <gtk/gtk.h>

namespace {
struct PostedTask {
  std::weak_ptr<bool> alive;
  std::function<void()> run;
};

gboolean runTask(gpointer data) {
  auto* task = static_cast<PostedTask*>(data);
  if (!task->alive.expired()) task->run();
  return G_SOURCE_REMOVE;
}

void dropTask(gpointer data) { std::unique_ptr<PostedTask>(static_cast<PostedTask*>(data)); }
}  // namespace

UiApplication::UiApplication() : alive_(std::make_shared<bool>(true)) {}

UiApplication::~UiApplication() { alive_.reset(); }

bool UiApplication::initToolkit() {
  // The application id: it names the windows' class and the web engine's storage folders.
  g_set_prgname("tallyrig");
  return gtk_init_check(nullptr, nullptr) != FALSE;
}

void UiApplication::run(std::function<void()> onStart) {
  post(std::move(onStart));
  gtk_main();
}

void UiApplication::post(std::function<void()> task) {
  // GLib owns the task until it has run, then dropTask frees it.
  auto owned = std::make_unique<PostedTask>(PostedTask{alive_, std::move(task)});
  g_idle_add_full(G_PRIORITY_DEFAULT, runTask, owned.release(), dropTask);
}

void UiApplication::quit() {
  post([] {
    if (gtk_main_level() > 0) gtk_main_quit();
  });
}
