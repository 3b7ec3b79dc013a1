// Lock primitives of the home computer's threads. Re-entrant, like the
// critical sections they stand for.
#pragma once

#include <mutex>

namespace machine {

class CritSection {
 public:
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

class ScopedLock {
 public:
  explicit ScopedLock(CritSection* section) : section_(section) { section_->Enter(); }
  ~ScopedLock() { section_->Leave(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CritSection* section_;
};

}  // namespace machine
