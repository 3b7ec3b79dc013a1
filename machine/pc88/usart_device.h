// The i8251 serial interface, twice: "SIO " on ports 0x20/0x21, which the
// cassette feeds through pseudo-port 0x10E, and "SIOM" on ports 0xC2/0xC3.
// Only the receive side does anything; transmitted bytes go nowhere.
#pragma once

#include <cstdint>

#include "machine/framework/chip_device.h"
#include "machine/framework/port_bus.h"

namespace machine {

class UsartDevice final : public ChipDevice {
 public:
  static constexpr DeviceID kSioID = MakeDeviceID("SIO ");
  static constexpr DeviceID kSiomID = MakeDeviceID("SIOM");
  static constexpr uint32_t kStatusSize = 36;
  static const Connector kSioConnector[];
  static const Connector kSiomConnector[];

  // Status bits (IN 0x21 / 0xC3).
  static constexpr uint32_t kTxReady = 0x01;
  static constexpr uint32_t kRxReady = 0x02;
  static constexpr uint32_t kTxEmpty = 0x04;
  static constexpr uint32_t kParityError = 0x08;
  static constexpr uint32_t kOverrun = 0x10;
  static constexpr uint32_t kFramingError = 0x20;

  // What the next write to the mode/command port is taken for.
  enum State : uint32_t { kExpectMode, kExpectCommand, kExpectSync1, kExpectSync2, kCommandAfterSync };

  explicit UsartDevice(DeviceID id) : ChipDevice(id) { Reset(); }

  // `irq_port` 0: no interrupt request line.
  bool Init(PortAccess* bus, uint32_t irq_port, uint32_t data_taken_port);

  const DeviceDesc* GetDesc() const override;
  uint32_t GetStatusSize() const override { return kStatusSize; }
  bool LoadStatus(const uint8_t* record) override;
  bool SaveStatus(uint8_t* buffer) override;

  void Reset();
  void OutControl(uint32_t value);  // port 0x21 / 0xC3: mode or command
  uint32_t InStatus() const { return status_; }
  uint32_t InData();                // port 0x20 / 0xC2
  void Receive(uint32_t data);      // pseudo-port 0x10E

  uint32_t Baud() const { return baud_; }
  uint32_t DataBits() const { return data_bits_; }
  uint32_t StopBits() const { return stop_bits_; }
  uint8_t Parity() const { return parity_; }
  uint32_t GetState() const { return state_; }
  bool ReceiveEnabled() const { return rx_enable_; }
  bool TransmitEnabled() const { return tx_enable_; }

 private:
  PortAccess* bus_ = nullptr;
  uint32_t irq_port_ = 0;
  uint32_t data_taken_port_ = 0;
  uint32_t base_clock_ = 76800;
  uint32_t baud_ = 0;
  uint32_t data_bits_ = 0;
  uint32_t stop_bits_ = 0;  // mode byte bits 6-7
  uint32_t status_ = 0;
  uint32_t data_ = 0;       // the byte received
  uint32_t state_ = kExpectMode;
  uint8_t parity_ = 'N';    // 'E' even, 'O' odd, 'N' none
  bool rx_enable_ = false;
  bool tx_enable_ = false;
};

}  // namespace machine
