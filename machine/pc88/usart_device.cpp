#include "machine/pc88/usart_device.h"

#include "machine/pc88/signal_ports.h"

namespace machine {

namespace {

constexpr uint8_t kVersion = 1;
constexpr uint32_t kBaseClock = 76800;

// Mode byte.
constexpr uint32_t kModeBaudMask = 0x03;  // 0 synchronous, else the clock divisor
constexpr uint32_t kModeParityEnable = 0x10;
constexpr uint32_t kModeEvenParity = 0x20;
constexpr uint32_t kDivisors[] = {1, 16, 64};

// Command byte.
constexpr uint32_t kCmdTransmitEnable = 0x01;
constexpr uint32_t kCmdReceiveEnable = 0x04;
constexpr uint32_t kCmdErrorReset = 0x10;
constexpr uint32_t kCmdInternalReset = 0x40;

constexpr uint32_t kErrorBits = UsartDevice::kParityError | UsartDevice::kOverrun |
                                UsartDevice::kFramingError;

enum OutHandler : uint8_t { kOutReset, kOutData, kOutControl, kOutReceive };
enum InHandler : uint8_t { kInData, kInStatus };

UsartDevice* Self(ChipDevice* d) { return static_cast<UsartDevice*>(d); }

void OutReset(ChipDevice* d, uint32_t, uint32_t) { Self(d)->Reset(); }
void OutIgnored(ChipDevice*, uint32_t, uint32_t) {}
void OutControl(ChipDevice* d, uint32_t, uint32_t v) { Self(d)->OutControl(v); }
void OutReceive(ChipDevice* d, uint32_t, uint32_t v) { Self(d)->Receive(v); }
uint32_t InData(ChipDevice* d, uint32_t) { return Self(d)->InData(); }
uint32_t InStatus(ChipDevice* d, uint32_t) { return Self(d)->InStatus(); }

constexpr PortOutHandler kOut[] = {&OutReset, &OutIgnored, &OutControl, &OutReceive};
constexpr PortInHandler kIn[] = {&InData, &InStatus};
constexpr DeviceDesc kDesc = {kIn, kOut};

}  // namespace

const Connector UsartDevice::kSioConnector[] = {
    {kPortReset, kConnectOut, kOutReset},
    {0x20, kConnectOut, kOutData},
    {0x21, kConnectOut, kOutControl},
    {kPortTapeData, kConnectOut, kOutReceive},
    {0x20, kConnectIn, kInData},
    {0x21, kConnectIn, kInStatus},
    {0, 0, 0},
};

// Port 0x00 carries the CRT controller's PCG data, not serial bytes: SIOM
// listens there but takes nothing, so PCG writes never turn into received
// bytes (and with no interrupt line of its own, a byte it took would be
// written straight back to port 0x00).
const Connector UsartDevice::kSiomConnector[] = {
    {kPortReset, kConnectOut, kOutReset},
    {0xC2, kConnectOut, kOutData},
    {0xC3, kConnectOut, kOutControl},
    {0x00, kConnectOut, kOutData},
    {0xC2, kConnectIn, kInData},
    {0xC3, kConnectIn, kInStatus},
    {0, 0, 0},
};

const DeviceDesc* UsartDevice::GetDesc() const { return &kDesc; }

bool UsartDevice::Init(PortAccess* bus, uint32_t irq_port, uint32_t data_taken_port) {
  bus_ = bus;
  irq_port_ = irq_port;
  data_taken_port_ = data_taken_port;
  Reset();
  return true;
}

// pseudo-port 0x108
void UsartDevice::Reset() {
  state_ = kExpectMode;
  status_ = kTxReady | kTxEmpty;
  base_clock_ = kBaseClock;
}

// port 0x21 / 0xC3
void UsartDevice::OutControl(uint32_t value) {
  value &= 0xFF;
  switch (state_) {
    case kExpectMode: {
      uint32_t divisor = value & kModeBaudMask;
      parity_ = (value & kModeParityEnable) ? ((value & kModeEvenParity) ? 'E' : 'O') : 'N';
      if (divisor) {
        state_ = kExpectCommand;
        baud_ = base_clock_ / kDivisors[divisor - 1];
        data_bits_ = ((value >> 2) & 3) + 5;
        stop_bits_ = value >> 6;
      } else {
        state_ = kExpectSync1;
        baud_ = 0;
      }
      break;
    }
    case kExpectCommand:
    case kCommandAfterSync:
      if (value & kCmdInternalReset) {
        state_ = kExpectMode;
        break;
      }
      if (value & kCmdErrorReset) status_ &= ~kErrorBits;
      rx_enable_ = value & kCmdReceiveEnable;
      tx_enable_ = value & kCmdTransmitEnable;
      break;
    case kExpectSync1:
      state_ = kExpectSync2;
      break;
    default:
      state_ = kCommandAfterSync;
      break;
  }
}

// port 0x20 / 0xC2
uint32_t UsartDevice::InData() {
  bool was_ready = status_ & kRxReady;
  status_ &= ~kRxReady;
  // Tells the cassette the byte was taken, so it sends the next one.
  if (was_ready && bus_ && data_taken_port_) bus_->Out(data_taken_port_, 0);
  return data_;
}

// pseudo-port 0x10E
void UsartDevice::Receive(uint32_t data) {
  if (!rx_enable_) return;
  data_ = data & 0xFF;
  if (status_ & kRxReady) status_ |= kOverrun;
  status_ |= kRxReady;
  if (bus_ && irq_port_) bus_->Out(irq_port_, 1);
}

// Record (32-bit words after the version byte): 0 version; 4 base clock;
// 8 baud; 12 data bits; 16 stop-bit code; 20 zero; 24 received byte;
// 28 state; 32 parity character.
bool UsartDevice::SaveStatus(uint8_t* b) {
  for (uint32_t i = 0; i < kStatusSize; ++i) b[i] = 0;
  b[0] = kVersion;
  WriteLE32(b + 4, base_clock_);
  WriteLE32(b + 8, baud_);
  WriteLE32(b + 12, data_bits_);
  WriteLE32(b + 16, stop_bits_);
  WriteLE32(b + 24, data_);
  WriteLE32(b + 28, state_);
  WriteLE32(b + 32, parity_);
  return true;
}

bool UsartDevice::LoadStatus(const uint8_t* b) {
  uint32_t state = ReadLE32(b + 28);
  uint32_t parity = ReadLE32(b + 32);
  if (b[0] != kVersion || state > kCommandAfterSync ||
      (parity != 'E' && parity != 'O' && parity != 'N'))
    return false;
  base_clock_ = ReadLE32(b + 4);
  baud_ = ReadLE32(b + 8);
  data_bits_ = ReadLE32(b + 12);
  stop_bits_ = ReadLE32(b + 16);
  data_ = ReadLE32(b + 24) & 0xFF;
  state_ = state;
  parity_ = uint8_t(parity);
  return true;
}

}  // namespace machine
