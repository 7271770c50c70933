/*
 * Runs the real UI host for a test and lets a script drive it from a second thread. run keeps the
 * UI loop on the calling thread while the script sends commands and expressions into the pages
 * through onUiThread. Answers come back through the shared "report" handler into one list, where
 * the waiting calls find them by kind or id. Opened URLs are recorded in a similar list by the
 * launcher. Both lists are guarded by a mutex and only grow, so a wait also sees what arrived
 * before it began.
 */
#include "desktop/ui_host_harness.h"

#include <cstdlib>
#include <filesystem>
#include <thread>

#include <glib.h>
#include <unistd.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "common/log.h"

#include "desktop/test_pages.h"
#include "ui/webview/web_view.h"

// Records the URL and claims success without opening anything.
OpenUrlResult RecordingUrlLauncher::open(const std::string& url) {
  {
    std::lock_guard lock(mutex_);
    urls_.push_back(url);
  }
  changed_.notify_all();
  return OpenUrlResult::Opened;
}

std::vector<std::string> RecordingUrlLauncher::urls() {
  std::lock_guard lock(mutex_);
  return urls_;
}

std::string RecordingUrlLauncher::waitFor(const std::string& prefix, int timeoutMs, size_t skip) {
  std::unique_lock lock(mutex_);
  std::string found;
  changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    size_t seen = 0;
    for (const std::string& url : urls_) {
      // Counts only URLs with the prefix: a skip of 0 takes the first match, 1 the second. On a
      // timeout the result stays empty.
      if (url.starts_with(prefix) && seen++ == skip) {
        found = url;
        return true;
      }
    }
    return false;
  });
  return found;
}

namespace {
// Starts from the real platform and replaces the launcher in both modes, but the page assets only
// for the test pages.
UiPlatform harnessPlatform(std::shared_ptr<RecordingUrlLauncher> launcher, HarnessPages pages) {
  UiPlatform platform = UiPlatform::real();
  platform.urlLauncher = std::move(launcher);
  if (pages == HarnessPages::Test) {
    platform.assetTable = test_pages::embeddedAssetTable();
    platform.findResource = test_pages::findEmbeddedResource;
  }
  return platform;
}

// The web engine's storage and cache go to the build tree, not the user's own folders;
// the program's pages get a fresh folder of their own. GLib reads the folders once, so
// the first harness of a test program decides.
void prepareProcess(HarnessPages pages) {
  static const bool prepared = [pages] {
    tallyrig::log::setSharedLogger(spdlog::stderr_logger_mt("ui-host"), tallyrig::log::Severity::Info);
    std::string state = TALLYRIG_UI_TEST_STATE_DIR;
    if (pages == HarnessPages::Program) {
      // The process id keeps test programs that run at the same time apart, and the removal clears
      // what an earlier process with the same id left behind.
      state += "/program-" + std::to_string(getpid());
      std::filesystem::remove_all(state);
      std::filesystem::create_directories(state + "/cache");
    }
    setenv("XDG_DATA_HOME", (state + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (state + "/cache").c_str(), 1);
    return true;
  }();
  (void)prepared;
}
}  // namespace

UiHostHarness::UiHostHarness(bool overlayEnabled, HarnessPages pages)
    : launcher_(std::make_shared<RecordingUrlLauncher>()), backend_(harnessPlatform(launcher_, pages)) {
  // The host's own log lines beside the test's output, to tell why a run went wrong.
  prepareProcess(pages);
  config = {"TallyRig", "saucer://embedded/index.html", "saucer://embedded/overlayV2.html", overlayEnabled, ""};
}

bool UiHostHarness::run(const std::function<void(UiHostHarness&)>& script) {
  // Both pages may report: the program's overlay answers evaluate() through it.
  backend_.registerSharedHandler("report", [this](const nlohmann::json& payload) {
    {
      std::lock_guard lock(mutex_);
      reports_.push_back(payload);
    }
    changed_.notify_all();
    return nlohmann::json{{"ok", true}};
  });
  // The report handler is in place by now, so no early report is lost. If init fails, the script
  // never runs.
  if (!backend_.init(config)) return false;
  // The script has a thread of its own because run() below blocks this one until quit. A failed
  // ASSERT returns from the script, so quit is still reached and the loop ends.
  std::thread driver([this, &script] {
    script(*this);
    backend_.quit();
  });
  backend_.run();
  // After the join the caller can read the locals that the script filled in.
  driver.join();
  return true;
}

// Searches the whole list from the start, so the oldest match wins and a repeated wait finds the
// same report again. `match` runs with mutex_ held and should only look at the report. A timeout
// gives null.
nlohmann::json UiHostHarness::waitReport(const std::function<bool(const nlohmann::json&)>& match, int timeoutMs) {
  std::unique_lock lock(mutex_);
  nlohmann::json found;
  changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    for (const nlohmann::json& report : reports_) {
      if (match(report)) {
        found = report;
        return true;
      }
    }
    return false;
  });
  return found;
}

nlohmann::json UiHostHarness::waitKind(const std::string& kind, int timeoutMs) {
  return waitReport([&](const nlohmann::json& r) { return r.value("kind", "") == kind; }, timeoutMs);
}

std::vector<nlohmann::json> UiHostHarness::reports() {
  std::lock_guard lock(mutex_);
  return reports_;
}

nlohmann::json UiHostHarness::command(nlohmann::json command, int timeoutMs) {
  const int id = send(std::move(command));
  // The id ties the answer to this command, however many other reports come in between.
  return waitReport([id](const nlohmann::json& r) { return r.value("id", 0) == id; }, timeoutMs);
}

int UiHostHarness::nextId() {
  std::lock_guard lock(mutex_);
  return nextId_++;
}

int UiHostHarness::send(nlohmann::json command) {
  const int id = nextId();
  command["type"] = "test";
  command["id"] = id;
  // Straight into the main page: dispatched events go to the overlay page while it exists.
  const std::string script = "window.tallyrig.dispatch(" + nlohmann::json(command.dump()).dump() + ")";
  onUiThread([this, script] {
    if (backend_.mainView() != nullptr) backend_.mainView()->evaluate(script);
  });
  return id;
}

nlohmann::json UiHostHarness::evaluate(PageWindow window, const std::string& expression, int timeoutMs) {
  const int id = nextId();
  // The expression may be a promise, and an exception comes back as an object with "error". An
  // undefined value is sent as null, because JSON.stringify would drop the member that is read
  // below.
  const std::string script = "(async () => { let value; try { value = await (" + expression +
                             "); } catch (e) { value = { error: String(e) }; }"
                             " window.saucer.exposed.report(JSON.stringify({ evaluateId: " +
                             std::to_string(id) + ", value: value === undefined ? null : value })); })()";
  onUiThread([this, window, script] {
    WebView* view = window == PageWindow::Main ? backend_.mainView() : backend_.overlayView();
    // Without a view nothing is sent, so the wait below runs to its timeout and the result is
    // null.
    if (view != nullptr) view->evaluate(script);
  });
  const nlohmann::json report =
      waitReport([id](const nlohmann::json& r) { return r.value("evaluateId", 0) == id; }, timeoutMs);
  return report.is_object() ? report["value"] : nlohmann::json();
}

bool UiHostHarness::waitUntil(PageWindow window, const std::string& expression, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    // One try may take 2 seconds, so the call can overrun `timeoutMs` by about that much. An
    // expression that throws gives an object, which is not true, and is tried again.
    if (evaluate(window, "Boolean(" + expression + ")", 2000) == true) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

std::string UiHostHarness::callFromPage(const std::string& name, const std::string& payload) {
  const nlohmann::json reply = command({{"command", "call"}, {"name", name}, {"payload", payload}});
  return reply.is_object() ? reply.value("reply", std::string("no reply")) : "no reply";
}

namespace {
struct UiTask {
  std::function<void()> run;
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
};

gboolean runUiTask(gpointer data) {
  auto* task = static_cast<UiTask*>(data);
  task->run();
  {
    // The waiter tests this flag under the same mutex, so a task that finishes before the wait
    // begins is not missed.
    std::lock_guard lock(task->mutex);
    task->finished = true;
  }
  task->done.notify_all();
  // Makes the source run once only.
  return G_SOURCE_REMOVE;
}
}  // namespace

// Queues the task on the default main context and blocks until it has run, so the loop must be
// running, as it is during a script. Called on the loop's own thread, GLib runs the task at once.
void UiHostHarness::onUiThread(const std::function<void()>& task) {
  UiTask uiTask;
  uiTask.run = task;
  g_main_context_invoke(nullptr, runUiTask, &uiTask);
  std::unique_lock lock(uiTask.mutex);
  uiTask.done.wait(lock, [&] { return uiTask.finished; });
}

std::string percentDecode(const std::string& text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' with fewer than two characters after it is copied as it stands, so "5%" stays "5%".
    // Otherwise two hex digits must follow and give one byte: "%41" becomes "A".
    if (text[i] == '%' && i + 2 < text.size()) {
      decoded.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      decoded.push_back(text[i]);
    }
  }
  return decoded;
}
