// The one configuration record of the home-computer program: filled from
// start values, the title configuration ("CONF") and the INI file, handed to
// the emulation core as a whole copy, compared as a whole.
#pragma once

#include <cstdint>

namespace machine {

// `Flags` bits.
enum ConfigFlags : uint32_t {
  kFlagSkipIdleSubCpu = 1u << 0,      // CONF "SubCPUMode": skip the disk CPU while idle
  kFlagDirectoryKey = 1u << 1,        // the INI directory key may change the current folder
  kFlagUnpacedAdaptive = 1u << 2,     // unpaced with the adaptive clock
  kFlagJoystick = 1u << 3,            // host joystick in use
  kFlagOpnaBoard1 = 1u << 4,          // sound board 1 is a YM2608
  kFlagConfirmExit = 1u << 6,         // ask before Restart and Exit
  kFlagCrtcOption = 1u << 7,
  kFlagSystemPortOption = 1u << 8,
  kFlagUnpacedConfigured = 1u << 9,   // unpaced with the configured clock
  kFlagNoSysKeyTranslate = 1u << 10,
  kFlagCursorAsTenKey = 1u << 12,
  kFlagJoystickMode1 = 1u << 13,
  kFlagBeeperMask20 = 1u << 14,
  kFlagSecondPalette = 1u << 15,
  kFlagFullScreenOption = 1u << 17,
  kFlagSoundBoard2 = 1u << 18,
  kFlagSoundBoard2Opna = 1u << 19,
  kFlagDrawWhenReady = 1u << 20,
  kFlagF12ToKeyboard = 1u << 21,
  kFlagSkipLineFill = 1u << 22,
  kFlagFdcOption = 1u << 24,
  kFlagMemoryWait = 1u << 25,         // CONF "MemoryWait"
  kFlagMouse = 1u << 26,
  kFlagScreenOption = 1u << 28,       // cleared at every INI read
  kFlagShortMixInterval = 1u << 30,   // mixer minimum interval 100 ticks, not 2000
  kFlagCompressedSnapshot = 1u << 31, // snapshot header only
};

// `Flag2` bits.
enum ConfigFlags2 : uint32_t {
  kFlag2Board1ByPort = 1u << 0,       // sound board 1 present only when port 0x31 bit 6 says so
  kFlag2WaveOut = 1u << 1,            // waveOut instead of DirectSound
  kFlag2ScreenOptionShift = 2,        // bits 2-4: 3-bit screen device option
  kFlag2ScreenOptionMask = 7u << 2,
  kFlag2OpnPortMode = 1u << 6,
  kFlag2HighQuality = 1u << 10,
  kFlag2NoFddWait = 1u << 11,         // CONF "FDDWait" = 0
  kFlag2NotifyThread = 1u << 12,
  kFlag2NoLogo = 1u << 13,
};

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

  // The values the title start gives before anything is read.
  static ConfigRecord Start() { return ConfigRecord{}; }

  bool operator==(const ConfigRecord&) const = default;
};

}  // namespace machine
