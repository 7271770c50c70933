// Collects the shared logger's lines ("<level> <text>") while it lives, so a test can
// check what was reported; the logger is removed again at its end.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include <spdlog/sinks/ostream_sink.h>

#include "common/log.h"

class LogCapture {
 public:
  LogCapture() {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
    sink->set_pattern("%l %v");
    tallyrig::log::setSharedLogger(std::make_shared<spdlog::logger>("test", sink));
  }
  ~LogCapture() { tallyrig::log::setSharedLogger(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::string text() const { return stream_.str(); }

 private:
  std::ostringstream stream_;
};
