// One log of what happened, in order, shared by the scripted engine and the doubles, so
// a test can check the order of start-up and shutdown across all of them.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

class OrderLog {
 public:
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }
  // Position of the first entry equal to this text at or after `from`, -1 when none.
  int indexOf(const std::string& entry, int from = 0) const {
    std::lock_guard lock(mutex_);
    for (size_t i = static_cast<size_t>(std::max(from, 0)); i < entries_.size(); ++i) {
      if (entries_[i] == entry) return static_cast<int>(i);
    }
    return -1;
  }
  int count(const std::string& entry) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(entries_.begin(), entries_.end(), entry));
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

OrderLog& orderLog();
