// The one shared logger of the program, with five severities.
//
// Nothing here installs a sink: until a host calls setSharedLogger(), every log
// statement is a cheap no-op. Each line names the qualified function that wrote it.
#pragma once

#include <memory>
#include <string_view>

#include <spdlog/spdlog.h>

namespace tallyrig::log {

enum class Severity { Verbose, Debug, Info, Warning, Error };

// Installs (or, with nullptr, removes) the shared logger and its threshold.
void setSharedLogger(std::shared_ptr<spdlog::logger> logger, Severity threshold = Severity::Info);

// The installed logger when a line of this severity would be written, else nullptr.
spdlog::logger* loggerFor(Severity severity);

spdlog::level::level_enum toSpdlogLevel(Severity severity);

template <typename... Args>
void write(Severity severity, std::string_view function, spdlog::format_string_t<Args...> format,
           Args&&... args) {
  spdlog::logger* logger = loggerFor(severity);
  if (logger == nullptr) return;
  logger->log(toSpdlogLevel(severity), "[{}] {}", function,
              fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace tallyrig::log

#define TR_LOG_VERBOSE(function, ...) ::tallyrig::log::write(::tallyrig::log::Severity::Verbose, function, __VA_ARGS__)
#define TR_LOG_DEBUG(function, ...) ::tallyrig::log::write(::tallyrig::log::Severity::Debug, function, __VA_ARGS__)
#define TR_LOG_INFO(function, ...) ::tallyrig::log::write(::tallyrig::log::Severity::Info, function, __VA_ARGS__)
#define TR_LOG_WARNING(function, ...) ::tallyrig::log::write(::tallyrig::log::Severity::Warning, function, __VA_ARGS__)
#define TR_LOG_ERROR(function, ...) ::tallyrig::log::write(::tallyrig::log::Severity::Error, function, __VA_ARGS__)
