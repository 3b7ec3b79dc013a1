// The uPD765A floppy disk controller of the disk sub-system ("FDC "). The sub
// CPU drives it through a status port and a data port; every command is a
// small phase machine whose steps are timer events of the scheduler, so
// reads, writes and seeks take emulated time. It works on the two drives of
// the DriveBay, interrupts the sub CPU through a pseudo-port and reports
// drive activity to the shell's lamps.
#pragma once

#include <cstdint>
#include <memory>

#include "machine/disk/drive_unit.h"
#include "machine/framework/chip_device.h"
#include "machine/framework/config_record.h"
#include "machine/framework/event_scheduler.h"
#include "machine/framework/port_bus.h"
#include "machine/framework/status_lamps.h"

namespace machine {

class DriveBay;

class FloppyController final : public ChipDevice {
 public:
  static constexpr DeviceID kID = MakeDeviceID("FDC ");
  static constexpr uint32_t kStatusSize = 16468;
  static constexpr uint8_t kStatusVersion = 1;

  // Ports on the sub bus.
  static constexpr uint32_t kPortDriveMode = 0xF4;
  static constexpr uint32_t kPortTerminalCount = 0xF8;
  static constexpr uint32_t kPortStatus = 0xFA;
  static constexpr uint32_t kPortData = 0xFB;
  static constexpr uint32_t kPortReset = 0x100;  // pseudo-port

  // Main status register.
  static constexpr uint8_t kMsrRequest = 0x80;    // RQM: ready for a byte
  static constexpr uint8_t kMsrToCpu = 0x40;      // DIO
  static constexpr uint8_t kMsrExecution = 0x20;  // EXM
  static constexpr uint8_t kMsrBusy = 0x10;       // CB

  // Drive-state word bits (besides bit d: drive d has a command running,
  // bit 2 + d: drive d is in high-density mode).
  static constexpr uint32_t kDriveStateLongSeek = 0x10;

  // Phases: what a command handler does next.
  enum Phase : int32_t {
    kPhaseCommand = 0,
    kPhaseParameters = 1,
    kPhaseExecute = 2,
    kPhaseReadDone = 3,
    kPhaseWriteDone = 4,
    kPhaseResult = 5,
    kPhaseTerminalCount = 6,
    kPhaseEnd = 7,
    kPhaseScanDone = 8,
  };

  FloppyController() : ChipDevice(kID) {}
  ~FloppyController() override;

  // The sub bus carries the interrupt line and the drive-state word.
  bool Init(DriveBay* bay, EventScheduler* scheduler, PortAccess* bus, uint32_t irq_port,
            uint32_t drive_state_port, StatusLamps* lamps = nullptr);
  void ApplyConfig(const ConfigRecord& config);
  void SetLamps(StatusLamps* lamps) { lamps_ = lamps; }
  void Reset();
  void SetDriveMode(uint32_t value);  // port 0xF4
  uint32_t InStatus() const;          // port 0xFA
  void OutData(uint8_t value);        // port 0xFB
  uint8_t InData();                   // port 0xFB
  void TerminalCount();               // IN port 0xF8

  // The machine leaves the sub CPU asleep only while this holds.
  bool IsIdle() const { return phase_ == kPhaseCommand; }
  int32_t Phase() const { return phase_; }
  uint32_t DriveState() const { return drive_state_; }

  static const Connector* Connectors();

  const DeviceDesc* GetDesc() const override;
  uint32_t GetStatusSize() const override { return kStatusSize; }
  bool LoadStatus(const uint8_t* record) override;
  bool SaveStatus(uint8_t* buffer) override;

 private:
  struct DriveRecord {
    int32_t cylinder = 0;      // present physical cylinder
    uint32_t seek_status = 0;  // ST0 for SENSE INTERRUPT STATUS, 0 = none
    uint8_t mode = 0;          // 0x80 = high density
    uint8_t step_shift = 1;    // 1 = two steps per cylinder
  };
  static constexpr int kUnits = 4;

  // Byte exchange and phase steps (floppy_controller.cpp).
  bool ByteMoved();
  void Idle();
  void BeginParameters(int32_t n);
  void BeginReadData(int32_t n, int32_t from);
  void BeginWriteData(int32_t n);
  void BeginScanData(int32_t n);
  void BeginResult(int32_t n);
  void SendResult();
  void Delay(int32_t phase, int32_t ticks);
  void CancelDelay();
  static void OnDelay(void* self, int32_t phase);
  void SetIrq(bool on);
  void WriteDriveState();
  void SetLamp(int drive, bool on);
  void Seek(int unit, int32_t cylinder);
  static void OnSeekDone(void* self, int32_t unit);
  void SeekDone(int unit);
  uint32_t SenseDrive(int unit);

  // Commands (floppy_controller_commands.cpp).
  void Dispatch();
  void LoadParameters();
  bool NextSector();
  bool IsScanStepTwo() const;
  uint8_t Recording() const;
  FloppyDriveUnit* Unit(int unit) const;
  uint32_t CheckReady() const;
  template <typename Step>
  uint32_t OnReadyDrive(Step step, uint32_t* ready = nullptr);
  int32_t TransferLength() const;
  void CmdReadData();
  void ReadSectorData(bool scan);
  void CmdWriteData();
  uint32_t WriteSectorData(bool deleted);
  void CmdScan();
  void CmdReadId();
  void CmdFormat();
  void CmdReadDiagnostic();
  void ReadTrackData();
  void NextRawPiece();
  void CmdSeek();
  void CmdSenseInterrupt();
  void CmdSenseDrive();
  void CmdSpecify();
  void CmdInvalid();

  DriveBay* bay_ = nullptr;
  PortAccess* bus_ = nullptr;
  uint32_t irq_port_ = 0;
  EventScheduler* scheduler_ = nullptr;
  ScheduledEvent* pending_ = nullptr;
  int32_t last_seek_time_ = 0;
  uint8_t msr_ = kMsrRequest;
  std::unique_ptr<uint8_t[]> buffer_;
  int32_t data_pos_ = -1;  // offset into the buffer, -1 none
  int32_t count_ = 0;      // bytes left in the transfer
  uint8_t command_ = 0;
  uint8_t data_reg_ = 0;
  int32_t phase_ = kPhaseCommand;
  int32_t phase_before_tc_ = 0;
  int32_t pending_phase_ = 0;
  bool seek_int_pending_ = false;
  bool tc_accepted_ = false;
  bool disk_wait_ = true;
  uint8_t c_ = 0, h_ = 0, r_ = 0, n_ = 0;
  uint8_t hdus_ = 0;
  uint8_t hdus_st0_ = 0;
  uint32_t dtl_ = 0;  // scans: STP + 0x100
  uint8_t eot_ = 0;
  uint8_t seek_busy_ = 0;
  uint32_t status_ = 0;
  int32_t raw_pos_ = -1;  // READ DIAGNOSTIC read position, -1 none
  int32_t raw_end_ = 0;   // 0 = no raw track built
  int32_t diag_left_ = 0;
  int32_t diag_done_ = 0;
  int lit_drive_ = 0;
  uint32_t drive_state_ = 0;
  uint32_t drive_state_port_ = 0;
  uint8_t format_n_ = 0, format_count_ = 0, format_gap_ = 0, format_filler_ = 0;
  DriveRecord drives_[kUnits];
  StatusLamps* lamps_ = nullptr;
};

}  // namespace machine
