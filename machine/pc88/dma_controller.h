// The uPD8257 four-channel DMA controller ("DMAC") on ports 0x60-0x68. The
// CPU programs addresses, counts and the mode; devices (the CRT controller on
// channel 2) move bytes by asking it through the transfer interface, which
// copies between their buffer and a window of host memory the machine sets.
#pragma once

#include <cstdint>

#include "machine/framework/chip_device.h"

namespace machine {

// What devices move bytes through. Both return the bytes handled.
class DmaTransfer {
 public:
  // Memory -> buffer.
  virtual int RequestRead(int channel, uint8_t* buffer, int count) = 0;
  // Buffer -> memory.
  virtual int RequestWrite(int channel, const uint8_t* buffer, int count) = 0;

 protected:
  ~DmaTransfer() = default;
};

class DmaController final : public ChipDevice, public DmaTransfer {
 public:
  static constexpr DeviceID kID = MakeDeviceID("DMAC");
  static constexpr uint32_t kStatusSize = 60;
  static constexpr uint8_t kStatusVersion = 1;
  static constexpr int kChannels = 4;
  static constexpr int kCrtChannel = 2;  // the text rows; autoloads from channel 3

  // Count register high byte: the transfer-type bits.
  static constexpr uint8_t kTypeNoRead = 0x40;   // refuses memory -> device
  static constexpr uint8_t kTypeNoWrite = 0x80;  // refuses device -> memory
  static constexpr uint8_t kModeAutoload = 0x80; // port 0x68 bit 7

  // Main-bus wiring: reset, ports 0x60-0x67 both ways, 0x68 mode/status.
  static const Connector kConnectors[];

  DmaController();

  // ChipDevice
  const DeviceDesc* GetDesc() const override;
  uint32_t GetStatusSize() const override { return kStatusSize; }
  bool LoadStatus(const uint8_t* record) override;
  bool SaveStatus(uint8_t* buffer) override;

  // Mode, status, flip-flop and every channel cleared; the windows stay.
  void Reset();

  // The memory the channels see: host bytes for the CPU addresses
  // [first, first + length). Refused (and the window cleared) when it would
  // reach past 0x10000; a null memory clears it.
  bool SetReadWindow(uint8_t* memory, uint32_t first, uint32_t length);
  bool SetWriteWindow(uint8_t* memory, uint32_t first, uint32_t length);

  // DmaTransfer
  int RequestRead(int channel, uint8_t* buffer, int count) override;
  int RequestWrite(int channel, const uint8_t* buffer, int count) override;

  // For inspection.
  uint16_t Address(int channel) const { return channels_[channel & 3].address; }
  int32_t Count(int channel) const { return channels_[channel & 3].count; }
  uint8_t Status() const { return status_; }
  uint8_t Mode() const { return mode_; }

 private:
  struct Channel {
    uint16_t address;
    int32_t count;  // bytes - 1; -1 once the channel has run out
    uint8_t type;   // kTypeNoRead / kTypeNoWrite
  };
  struct Window {
    uint8_t* memory;
    uint32_t first;
    uint32_t end;
  };

  static void OnReset(ChipDevice* d, uint32_t port, uint32_t data);
  static void OutAddress(ChipDevice* d, uint32_t port, uint32_t data);
  static void OutCount(ChipDevice* d, uint32_t port, uint32_t data);
  static void OutMode(ChipDevice* d, uint32_t port, uint32_t data);
  static uint32_t InAddress(ChipDevice* d, uint32_t port);
  static uint32_t InCount(ChipDevice* d, uint32_t port);
  static uint32_t InStatus(ChipDevice* d, uint32_t port);

  static bool SetWindow(Window* w, uint8_t* memory, uint32_t first, uint32_t length);
  // While autoload is on, channel 3 takes each address and count written to
  // channel 2 (the transfer-type bits stay each channel's own).
  bool Autoloads(int channel) const { return autoload_ && channel == kCrtChannel; }
  // Bytes of the next piece at the channel's address: inside the window up
  // to its end (`inside` true), else up to where the window begins.
  static uint32_t Piece(const Window& w, uint32_t address, uint32_t want, bool* inside);
  // After a piece: the address moves on, the count runs down.
  void Advance(int channel, uint32_t bytes);
  bool Enabled(int channel) const { return (mode_ >> channel) & 1; }

  bool autoload_ = false;
  uint8_t flip_flop_ = 0;  // 0 low byte next, 1 high byte
  uint8_t status_ = 0;     // terminal-count bit per channel
  uint8_t mode_ = 0;       // channel enable bits 0-3
  Channel channels_[kChannels] = {};
  Window read_ = {};
  Window write_ = {};
};

}  // namespace machine
