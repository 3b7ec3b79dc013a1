/*
 * Hands out one shared NullDevice, built on the first call.
 */
#include "machine/framework/chip_device.h"

namespace machine {

NullDevice& TheNullDevice() {
  static NullDevice device;
  return device;
}

}  // namespace machine
