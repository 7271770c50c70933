/*
 * Holds the process-wide logger behind a mutex, with its threshold and an installed flag in
 * atomics. Installing sets all three under the lock, and each log statement asks for the logger by
 * severity.
 */
#include "common/log.h"

#include <atomic>
#include <mutex>

namespace tallyrig::log {
namespace {

struct SharedLogger {
  std::mutex mutex;
  std::shared_ptr<spdlog::logger> logger;
  std::atomic<int> threshold{static_cast<int>(Severity::Info)};
  std::atomic<bool> installed{false};
};

SharedLogger& shared() {
  static SharedLogger instance;
  return instance;
}

}  // namespace

void setSharedLogger(std::shared_ptr<spdlog::logger> logger, Severity threshold) {
  auto& s = shared();
  std::lock_guard lock(s.mutex);
  s.logger = std::move(logger);
  s.threshold = static_cast<int>(threshold);
  // Installing null clears the flag, which turns later log statements into an early return.
  s.installed = s.logger != nullptr;
}

spdlog::logger* loggerFor(Severity severity) {
  auto& s = shared();
  // These two atomic reads drop unwanted lines without taking the mutex.
  if (!s.installed.load(std::memory_order_relaxed)) return nullptr;
  // The comparison relies on the enumerators being declared from least to most severe.
  if (static_cast<int>(severity) < s.threshold.load(std::memory_order_relaxed)) return nullptr;
  std::lock_guard lock(s.mutex);
  return s.logger.get();
}

spdlog::level::level_enum toSpdlogLevel(Severity severity) {
  switch (severity) {
    case Severity::Verbose: return spdlog::level::trace;
    case Severity::Debug: return spdlog::level::debug;
    case Severity::Info: return spdlog::level::info;
    case Severity::Warning: return spdlog::level::warn;
    case Severity::Error: return spdlog::level::err;
  }
  return spdlog::level::info;
}

}  // namespace tallyrig::log
