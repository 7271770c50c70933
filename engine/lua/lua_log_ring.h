// The bounded record of what a script logged through native.log and of the VM's own
// diagnostics; only the newest records are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace tallyrig::lua {

struct LuaLogRecord {
  int64_t sequence = 0;  // 1 for the first record of a VM
  std::string level;
  std::string message;
};

class LuaLogRing {
 public:
  static constexpr size_t kCapacity = 512;

  void append(std::string level, std::string message) {
    records_.push_back(LuaLogRecord{++lastSequence_, std::move(level), std::move(message)});
    while (records_.size() > kCapacity) records_.pop_front();
  }

  const std::deque<LuaLogRecord>& records() const { return records_; }
  int64_t lastSequence() const { return lastSequence_; }

 private:
  std::deque<LuaLogRecord> records_;
  int64_t lastSequence_ = 0;
};

}  // namespace tallyrig::lua
