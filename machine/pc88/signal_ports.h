// The machine's internal signal lines: pseudo-ports above 0xFF on the main
// bus and the sub-system bus. Every device that drives or listens to one of
// them names it from here.
#pragma once

#include <cstdint>

namespace machine {

// Main bus.
inline constexpr uint32_t kMainBusPorts = 0x111;
inline constexpr uint32_t kPortIrqRequest = 0x100;  // 0x100 + level (0-7)
inline constexpr uint32_t kPortIrqSerial = 0x100;   // level 0: serial port
inline constexpr uint32_t kPortIrqVrtc = 0x101;     // level 1: vertical retrace
inline constexpr uint32_t kPortIrqTimer = 0x102;    // level 2: 600 Hz timer
inline constexpr uint32_t kPortIrqSound = 0x104;    // level 4: sound chips
inline constexpr uint32_t kPortReset = 0x108;       // data: the BASIC mode value
inline constexpr uint32_t kPortCpuIrq = 0x109;      // the main CPU's interrupt line
inline constexpr uint32_t kPortIrqAck = 0x10A;      // IN: vector of the level served
inline constexpr uint32_t kPortVrtc = 0x10B;        // 1 retrace begins, 0 it ends
inline constexpr uint32_t kPortPadA = 0x10C;
inline constexpr uint32_t kPortPadB = 0x10D;
inline constexpr uint32_t kPortTapeData = 0x10E;    // tape byte handed to the serial port
inline constexpr uint32_t kPortSerialTaken = 0x10F; // the serial port took the byte
inline constexpr uint32_t kPortFrameStart = 0x110;

// Sub-system bus.
inline constexpr uint32_t kSubBusPorts = 0x104;
inline constexpr uint32_t kSubPortReset = 0x100;
inline constexpr uint32_t kSubPortCpuIrq = 0x101;
inline constexpr uint32_t kSubPortIrqAck = 0x102;
inline constexpr uint32_t kSubPortDriveState = 0x103;

}  // namespace machine
