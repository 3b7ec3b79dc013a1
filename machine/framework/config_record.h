// The one configuration record of the home-computer program: filled from
// start values, the title configuration ("CONF") and the INI file, handed to
// the emulation core as a whole copy, compared as a whole.
#pragma once

#include <cstdint>

namespace machine {

// One disk of a drive's list.
struct DriveEntry {
  uint8_t index;           // disk number inside the title's image file; 0xFF ends the list
  uint8_t write_protect;   // 1 when protected
  // Up to 30 characters, NUL-filled; the last byte stays NUL so the name can
  // always be read as a C string.
  char name[30 + 1];

  bool operator==(const DriveEntry&) const = default;
};

// One entry of the title's key table (kept; nothing reads it).
struct KeyTableEntry {
  uint8_t code1;  // 0 ends the table
  uint8_t code2;
  char name[30 + 1];  // as DriveEntry::name

  bool operator==(const KeyTableEntry&) const = default;
};

inline constexpr int kDriveEntries = 24;
inline constexpr int kKeyTableEntries = 24;
inline constexpr int kTitleLength = 64;
inline constexpr int kSaveIdSize = 260;
inline constexpr int kEntryNameLength = 30;
inline constexpr uint8_t kDriveListEnd = 0xFF;

// Flags bits.
inline constexpr uint32_t kFlagSubCpuSkipIdle = 1u << 0;    // CONF "SubCPUMode"
inline constexpr uint32_t kFlagDirectoryKey = 1u << 1;
inline constexpr uint32_t kFlagUnpacedAdaptive = 1u << 2;
inline constexpr uint32_t kFlagJoystick = 1u << 3;
inline constexpr uint32_t kFlagOpnaBoard1 = 1u << 4;
inline constexpr uint32_t kFlagConfirmExit = 1u << 6;
inline constexpr uint32_t kFlagCrtcOption = 1u << 7;
inline constexpr uint32_t kFlagScreenOption = 1u << 8;
inline constexpr uint32_t kFlagUnpacedClock = 1u << 9;
inline constexpr uint32_t kFlagNoSysKeyTranslation = 1u << 10;
inline constexpr uint32_t kFlagCursorTenKey = 1u << 12;
inline constexpr uint32_t kFlagJoystickMode1 = 1u << 13;
inline constexpr uint32_t kFlagBeeperMask20 = 1u << 14;
inline constexpr uint32_t kFlagSecondPalette = 1u << 15;
inline constexpr uint32_t kFlagFullScreenOption = 1u << 17;
inline constexpr uint32_t kFlagBoard2 = 1u << 18;
inline constexpr uint32_t kFlagBoard2Opna = 1u << 19;
inline constexpr uint32_t kFlagDrawWhenReady = 1u << 20;
inline constexpr uint32_t kFlagF12ToMachine = 1u << 21;
inline constexpr uint32_t kFlagSkipLineFill = 1u << 22;
inline constexpr uint32_t kFlagFdcUnused = 1u << 24;
inline constexpr uint32_t kFlagMemoryWait = 1u << 25;       // CONF "MemoryWait"
inline constexpr uint32_t kFlagMouse = 1u << 26;
inline constexpr uint32_t kFlagScreenOption28 = 1u << 28;
inline constexpr uint32_t kFlagFastMixerUpdate = 1u << 30;
inline constexpr uint32_t kFlagSnapshotCompressed = 1u << 31;

// Flag2 bits.
inline constexpr uint32_t kFlag2Board1Probe = 1u << 0;
inline constexpr uint32_t kFlag2WaveOut = 1u << 1;
inline constexpr uint32_t kFlag2ScreenOptionMask = 7u << 2;
inline constexpr uint32_t kFlag2OpnPortMode = 1u << 6;
inline constexpr uint32_t kFlag2HighQuality = 1u << 10;
inline constexpr uint32_t kFlag2NoDiskWait = 1u << 11;    // CONF "FDDWait" 0
inline constexpr uint32_t kFlag2NotifyDriver = 1u << 12;
inline constexpr uint32_t kFlag2NoLogo = 1u << 13;

// A value-initialised record holds the start values: zero everywhere but
// SubCpuSpeed 2, EnableSave 1 and N88BASVer 9.
struct ConfigRecord {
  uint32_t Flags = 0;
  uint32_t Flag2 = 0;
  int32_t Clock = 0;
  int32_t Speed = 0;
  int32_t RefreshTiming = 0;
  int32_t CpuClockMode = 0;
  int32_t SoundMode = 0;
  int32_t ERAMSize = 0;
  int32_t KeyboardType = 0;
  int32_t VolumeFM = 0;
  int32_t VolumeSSG = 0;
  int32_t VolumeADPCM = 0;
  int32_t VolumeRhythm = 0;
  int32_t VolumeBD = 0;
  int32_t VolumeSD = 0;
  int32_t VolumeTOP = 0;
  int32_t VolumeHH = 0;
  int32_t VolumeTOM = 0;
  int32_t VolumeRIM = 0;
  int32_t DipSwitch = 0;
  int32_t SoundBuffer = 0;
  int32_t MouseSensibility = 0;
  int32_t SubCpuSpeed = 2;
  int32_t LPFCutoff = 0;
  int32_t LPFOrder = 0;
  uint8_t Pause = 0;
  uint8_t ReloadDisk = 0;
  uint8_t EnableSave = 1;
  int32_t OPNType = 0;
  int32_t MapCurNum = 0;
  int32_t DiskMenu = 0;
  int32_t Logo = 0;
  int32_t SoundEnable = 0;
  int32_t SoundQuality = 0;
  int32_t N88BASVer = 9;
  int32_t BASIC = 0;
  uint8_t FullScreen = 0;
  // Up to 64 characters, NUL-filled; one more byte that stays NUL, so a
  // title of 64 characters is still a C string (caption, INI section).
  char Title[kTitleLength + 1] = {};
  DriveEntry Drive1[kDriveEntries] = {};
  DriveEntry Drive2[kDriveEntries] = {};
  KeyTableEntry KeyTable[kKeyTableEntries] = {};
  char SaveID[kSaveIdSize] = {};  // always NUL-terminated

  bool operator==(const ConfigRecord&) const = default;
};

}  // namespace machine
