// What the main memory reads of the CRT controller: its status byte, whose
// bit 4 (display running) decides the memory-wait group.
#pragma once

#include <cstdint>

namespace machine {

class CrtStatus {
 public:
  virtual uint32_t GetStatus() = 0;

 protected:
  ~CrtStatus() = default;
};

}  // namespace machine
