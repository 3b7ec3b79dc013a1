// Boot, "save.dat" and the state slots against the real console System, in a
// scratch folder; hostile and truncated files are refused without harm.
#include "console/shell/portable/storage.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <set>

#include "console/core/types.h"
#include "console/shell/portable/range_coder.h"
#include "console/shell/portable/state_file.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

// Every output hook does nothing. The System needs a Host, but these tests only read and write its
// memory and files.
class NullHost : public console::Host {
 public:
  void LockVideo(console::VideoRequest&) override {}
  void LockAudio(console::AudioRequest&) override {}
  void ReadPads(console::PadRequest&) override {}
  void UnlockVideo(console::VideoRequest&) override {}
  void UnlockAudio(console::AudioRequest&) override {}
};

// ShowMessage formats into a 128-byte buffer, so vsnprintf cuts longer text, and it keeps each
// message for the tests to check. IsBindingActive compares only the low 16 bits of a binding
// against the held set.
class FakeControl : public HostControl {
 public:
  void SetFrameSkip(int) override {}
  void SetPadBindings(int, const PadBinding*, const PadBinding*) override {}
  void SetShowFps(bool) override {}
  void ShowMessage(const char* format, ...) override {
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    messages.push_back(text);
  }
  PadBinding PollAnyInput() override { return 0; }
  void OnWindowMoved() override {}
  void SetMenuMode(bool) override {}
  void ApplyDisplay(DisplaySettings*) override {}
  bool IsBindingActive(PadBinding b) override { return held.count(b & 0xFFFF) > 0; }
  void SetDisplaySize(int, int, int, int) override {}
  const DisplayMode* GetDisplayModes() override { return nullptr; }

  std::set<int> held;
  std::vector<std::string> messages;
};

// Every read returns its fallback and every write is dropped, so Settings built on it have
// defaults and are never stored.
class DefaultsProfile : public Profile {
 public:
  int GetInt(const char*, const char*, const char*, int fallback) override { return fallback; }
  void PutString(const char*, const char*, const char*, const char*) override {}
};

// A 32 KB LoROM image with a checksum pair and battery-RAM code `sramCode`.
std::vector<uint8_t> TestImage(int sramCode) {
  // The image is filled with 0xEA and has a header at 0x7FC0. Its checksum words 0xFFFF and 0x0000
  // are bitwise complements. With the default code 3, the booted cartridge has 8192 bytes of
  // battery RAM, as the restart test shows; code 0 gives none.
  std::vector<uint8_t> image(32768, 0xEA);
  uint8_t* h = image.data() + 0x7FC0;
  std::memcpy(h, "STORAGE TEST         ", 21);
  h[0x15] = 0x20;
  h[0x18] = uint8_t(sramCode);
  console::PutLe16(h + 0x1C, 0xFFFF);
  console::PutLe16(h + 0x1E, 0x0000);
  console::PutLe16(h + 0x3C, 0x8000);
  return image;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> bytes;
  // The read is capped at 16 MB. A failure is recorded but does not stop the test, and whatever
  // bytes were read are returned.
  EXPECT_TRUE(ReadWholeFile(path, 1u << 24, bytes)) << path;
  return bytes;
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // ASSERT_TRUE in a void helper only returns from the helper; the calling test keeps running.
  ASSERT_TRUE(f);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

class StorageTest : public ::testing::Test {
 protected:
  // Each test gets a folder named after itself, removed first in case an earlier run left it. The
  // folder is then made current, so relative names like "save.dat" land inside it.
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           ("shell_storage_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The old folder is restored before the scratch folder is removed, so the removal never
    // targets the current directory.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }

  void Boot(Storage& storage, console::System& system, int sramCode = 3) {
    // The test image is packed with the kestrel coder, as an embedded stream would be. A failed
    // ASSERT here ends only Boot, so tests check IsGameLoaded themselves.
    std::vector<uint8_t> stream = RangeEncode(TestImage(sramCode), kBotKestrel);
    ASSERT_TRUE(storage.BootGame(system, stream, &control));
  }

  NullHost host;
  // Messages and held keys carry across calls within one test, so tests clear or replace them
  // before each step they check.
  FakeControl control;
  DefaultsProfile profile;

 private:
  fs::path old_, dir_;
};

// The length is a 4-byte little-endian word, either ahead of the stream or in the last four bytes.
// In "wild", length 9 claims more than the five bytes beside the word, so both layouts give an
// empty span. Three bytes cannot even hold the word.
TEST(EmbeddedImage, LengthWordBeforeOrAfterTheStream) {
  const uint8_t first[] = {3, 0, 0, 0, 'a', 'b', 'c', 'x'};
  auto s = FindEmbeddedStream(first, ImageLayout::kLengthFirst);
  EXPECT_EQ(std::string(s.begin(), s.end()), "abc");
  const uint8_t last[] = {'x', 'a', 'b', 'c', 3, 0, 0, 0};
  s = FindEmbeddedStream(last, ImageLayout::kLengthLast);
  EXPECT_EQ(std::string(s.begin(), s.end()), "abc");
  const uint8_t wild[] = {9, 0, 0, 0, 'a', 9, 0, 0, 0};
  EXPECT_TRUE(FindEmbeddedStream(wild, ImageLayout::kLengthFirst).empty());
  EXPECT_TRUE(FindEmbeddedStream(wild, ImageLayout::kLengthLast).empty());
  EXPECT_TRUE(FindEmbeddedStream(std::span<const uint8_t>(first, 3), ImageLayout::kLengthFirst).empty());
}

TEST_F(StorageTest, ReplacingWritesWholeFilesOnly) {
  WriteAll("save.dat", {1, 2, 3});
  ASSERT_TRUE(WriteFileReplacing("save.dat", std::vector<uint8_t>{4, 5}));
  EXPECT_EQ(ReadAll("save.dat"), (std::vector<uint8_t>{4, 5}));
  // A successful replace leaves no ".new" file behind. A target that is a folder fails and leaves
  // none either.
  EXPECT_FALSE(fs::exists("save.dat.new"));
  // A place that cannot be written keeps nothing half-done.
  EXPECT_FALSE(WriteFileReplacing("missing_folder/save.dat", std::vector<uint8_t>{1}));
  fs::create_directory("blocked");  // a folder where the file should go
  EXPECT_FALSE(WriteFileReplacing("blocked", std::vector<uint8_t>{1}));
  EXPECT_FALSE(fs::exists("blocked.new"));
}

TEST_F(StorageTest, BatteryRamSurvivesARestart) {
  {
    console::System system(host);
    Storage storage(kBotKestrel);
    // Booting alone does not create "save.dat". The file appears only when SaveBatteryRam
    // succeeds.
    Boot(storage, system);
    ASSERT_TRUE(system.IsGameLoaded());
    EXPECT_EQ(storage.batteryFileName(), "save.dat");
    EXPECT_FALSE(fs::exists("save.dat"));
    uint8_t* sram = system.GetBus().cartridge.Sram();
    // The fill is (i * 13) mod 256, so byte 100 is 1300 mod 256 = 20 and byte 8191 is 106483 mod
    // 256 = 243.
    for (int i = 0; i < 8192; ++i) sram[i] = uint8_t(i * 13);
    ASSERT_TRUE(storage.SaveBatteryRam(system));
  }
  std::vector<uint8_t> decoded;
  // "save.dat" is a range-coded stream of the title's coder, and it decodes to exactly the 8192
  // battery bytes.
  ASSERT_TRUE(RangeDecode(ReadAll("save.dat"), kBotKestrel, kMaxBatteryBytes, decoded));
  ASSERT_EQ(decoded.size(), 8192u);
  EXPECT_EQ(decoded[100], uint8_t(100 * 13));

  // A fresh System and Storage after the first pair are destroyed: the battery bytes can only have
  // come back from the file.
  console::System system(host);
  Storage storage(kBotKestrel);
  Boot(storage, system);
  EXPECT_EQ(system.GetBus().cartridge.Sram()[8191], uint8_t(8191 * 13));
  // A successful load shows no message.
  EXPECT_TRUE(control.messages.empty());
}

TEST_F(StorageTest, NoBatteryRamWritesNothing) {
  console::System system(host);
  Storage storage(kBotKestrel);
  Boot(storage, system, 0);
  // With code 0 there is no battery RAM, so saving reports false and writes no file.
  EXPECT_FALSE(storage.SaveBatteryRam(system));
  EXPECT_FALSE(fs::exists("save.dat"));
}

TEST_F(StorageTest, BadSaveDatIsRefusedAndTheGameStillBoots) {
  // "oversized" decodes to one byte past kMaxBatteryBytes, so the limit refuses it. "truncated"
  // keeps only the first half of a valid stream.
  const std::vector<uint8_t> oversized = RangeEncode(std::vector<uint8_t>(kMaxBatteryBytes + 1, 7), kBotKestrel);
  std::vector<uint8_t> truncated = RangeEncode(std::vector<uint8_t>(8192, 0x42), kBotKestrel);
  truncated.resize(truncated.size() / 2);
  for (const auto& bad : {oversized, truncated}) {
    WriteAll("save.dat", bad);
    console::System system(host);
    Storage storage(kBotKestrel);
    control.messages.clear();
    Boot(storage, system);
    SCOPED_TRACE(bad.size());
    EXPECT_TRUE(system.IsGameLoaded());
    // 0xAA is still in the first battery byte, so a refused file leaves nothing partly loaded.
    EXPECT_EQ(system.GetBus().cartridge.Sram()[0], 0xAA);  // the core's fill: nothing was loaded
    ASSERT_EQ(control.messages.size(), 1u);
    // The message is the file name followed by fixed CP932 text; the same text follows "save.sv0"
    // when a slot file cannot be read.
    EXPECT_EQ(control.messages[0], "save.dat\x82\xAA\x8A\x4A\x82\xAF\x82\xDC\x82\xB9\x82\xF1");
  }
  // Noise may decode to something or nothing; the game boots either way.
  WriteAll("save.dat", std::vector<uint8_t>(5000, 0xFF));
  {
    console::System system(host);
    Storage storage(kBotKestrel);
    Boot(storage, system);
    EXPECT_TRUE(system.IsGameLoaded());
  }
  console::System system(host);
  Storage storage(kBotKestrel);
  // 100 zero bytes are not a valid image. Boot fails, no battery file name is set, and saving is
  // refused.
  EXPECT_FALSE(storage.BootGame(system, std::vector<uint8_t>(100, 0), &control));  // a damaged image
  EXPECT_FALSE(system.IsGameLoaded());
  EXPECT_TRUE(storage.batteryFileName().empty());
  EXPECT_FALSE(storage.SaveBatteryRam(system));
}

TEST_F(StorageTest, HotkeysSaveOnceIntoTheDigitsSlot) {
  console::System system(host);
  Storage storage(kBotKestrel);
  Boot(storage, system);
  Settings settings("C:\\k.exe", "\\k.ini", profile);

  // 0x13B saves and 0x13C restores, but only once stateHotkeysOn is set.
  control.held = {0x13B};  // F1, but the hotkeys are off by default
  storage.PollStateHotkeys(system, control, settings);
  EXPECT_FALSE(fs::exists("save.sv0"));

  settings.stateHotkeysOn = 1;
  control.held = {0x13B};
  storage.PollStateHotkeys(system, control, settings);
  // A save fires on the press, not while keys stay held, so the second poll with the same keys
  // does nothing.
  storage.PollStateHotkeys(system, control, settings);  // still held: no second save
  ASSERT_EQ(control.messages, std::vector<std::string>{"Save 0"});

  // One record per chunk of the machine, in its order ("tag1" ... "tag2").
  std::vector<StateRecord> records;
  // Each record matches the chunk that SaveState produces at the same index, in both name and
  // bytes. Records 1 and 2 are 131072 and 8192 bytes, the latter matching the battery size of code
  // 3.
  ASSERT_TRUE(DecodeStateRecords(ReadAll("save.sv0"), records));
  console::StateChunk chunks[kMaxStateRecords];
  int count = system.SaveState(chunks);
  ASSERT_EQ(records.size(), size_t(count));
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(records[i].name, chunks[i].name);
    EXPECT_EQ(records[i].data, std::vector<uint8_t>(chunks[i].data, chunks[i].data + chunks[i].size));
  }
  console::FreeChunks(chunks, count);
  EXPECT_EQ(records.front().name, "tag1");
  EXPECT_EQ(records[1].data.size(), 131072u);
  EXPECT_EQ(records[2].data.size(), 8192u);
  EXPECT_EQ(records.back().name, "tag2");

  // Everything is released first, so the next poll is a new press. With digit keys 0x104 and 0x108
  // held, slot 7 is saved and slot 3 is not.
  control.held = {};
  storage.PollStateHotkeys(system, control, settings);
  control.held = {0x13B, 0x13C, 0x104, 0x108};  // F1 and F2 with '3' and '7' held
  storage.PollStateHotkeys(system, control, settings);
  EXPECT_EQ(control.messages.back(), "Save 7");
  EXPECT_TRUE(fs::exists("save.sv7"));
  EXPECT_FALSE(fs::exists("save.sv3"));
}

TEST_F(StorageTest, RestoreBringsTheMachineBack) {
  console::System system(host);
  Storage storage(kBotKestrel);
  Boot(storage, system);
  Settings settings("C:\\k.exe", "\\k.ini", profile);
  settings.stateHotkeysOn = 1;
  // Each press releases all keys and then holds the new set, so every call counts as a fresh
  // press.
  auto press = [&](std::set<int> keys) {
    control.held = {};
    storage.PollStateHotkeys(system, control, settings);
    control.held = keys;
    storage.PollStateHotkeys(system, control, settings);
  };

  // No digit is held, so the restore targets slot 0, and its missing file gives the load-failure
  // message.
  press({0x13C});  // nothing saved yet
  EXPECT_EQ(control.messages.back(), "save.sv0\x82\xAA\x8A\x4A\x82\xAF\x82\xDC\x82\xB9\x82\xF1");

  system.GetBus().workRam[5] = 0x11;
  // 0x102 selects slot 1. The 0x11 saved there must come back over the 0x22 written afterwards.
  press({0x13B, 0x102});  // slot 1
  system.GetBus().workRam[5] = 0x22;
  press({0x13C, 0x102});
  EXPECT_EQ(control.messages.back(), "Restore 1");
  EXPECT_EQ(system.GetBus().workRam[5], 0x11);

  // A slot file with an unknown record and records in another order still restores.
  std::vector<StateRecord> records;
  ASSERT_TRUE(DecodeStateRecords(ReadAll("save.sv1"), records));
  std::vector<console::StateChunk> chunks;
  // Slot 2 gets an unknown "mystery" record first, then slot 1's records in reverse order. The
  // chunks point into "records", which outlives the encode call.
  console::StateChunk extra{"mystery", 3, nullptr};
  uint8_t bytes[3] = {1, 2, 3};
  extra.data = bytes;
  chunks.push_back(extra);
  for (auto it = records.rbegin(); it != records.rend(); ++it)
    chunks.push_back({it->name.c_str(), uint32_t(it->data.size()), it->data.data()});
  WriteAll("save.sv2", EncodeStateRecords(chunks.data(), int(chunks.size())));
  system.GetBus().workRam[5] = 0x33;
  press({0x13C, 0x103});
  EXPECT_EQ(control.messages.back(), "Restore 2");
  // The restore took slot 1's state despite the reordered records and the extra name.
  EXPECT_EQ(system.GetBus().workRam[5], 0x11);
}

TEST_F(StorageTest, HostileSlotFilesAreRefusedWhole) {
  console::System system(host);
  Storage storage(kBotKestrel);
  Boot(storage, system);
  Settings settings("C:\\k.exe", "\\k.ini", profile);
  settings.stateHotkeysOn = 1;
  system.GetBus().workRam[9] = 0x44;
  control.held = {0x13B};
  storage.PollStateHotkeys(system, control, settings);
  std::vector<uint8_t> good = ReadAll("save.sv0");

  // The bad files are: "huge", whose bytes after the name claim far more than the three that
  // follow; "longName", 300 name bytes with no terminator; "cut", the good file stopped inside
  // "tag3"; and "nameOnly", a name with too few bytes after it.
  std::vector<uint8_t> huge = {'t', 'a', 'g', '3', 0, 0xF0, 0xFF, 0xFF, 0xFF, 1, 2, 3};
  std::vector<uint8_t> longName(300, 'n');
  std::vector<uint8_t> cut(good.begin(), good.begin() + 131072);  // ends inside "tag3"
  std::vector<uint8_t> nameOnly = {'t', 'a', 'g', '3', 0, 1, 0};
  for (const auto& bad : {huge, longName, cut, nameOnly}) {
    WriteAll("save.sv0", bad);
    system.GetBus().workRam[9] = 0x55;
    control.messages.clear();
    control.held = {};
    storage.PollStateHotkeys(system, control, settings);
    control.held = {0x13C};
    storage.PollStateHotkeys(system, control, settings);
    ASSERT_EQ(control.messages.size(), 1u);
    EXPECT_EQ(control.messages[0], "save.sv0\x82\xAA\x8A\x4A\x82\xAF\x82\xDC\x82\xB9\x82\xF1");
    // Each bad file gives exactly one message and leaves 0x55 in place, so nothing is applied
    // partway.
    EXPECT_EQ(system.GetBus().workRam[9], 0x55);  // the machine is untouched
  }
}

TEST(StateRecords, AtMost256RecordsAreRead) {
  std::vector<console::StateChunk> chunks(300);
  uint8_t byte = 1;
  for (auto& c : chunks) c = {"x", 1, &byte};
  std::vector<StateRecord> records;
  // All 300 chunks are encoded, but decoding stops after 256 records and still reports success.
  ASSERT_TRUE(DecodeStateRecords(EncodeStateRecords(chunks.data(), 300), records));
  EXPECT_EQ(records.size(), 256u);
  EXPECT_EQ(StateSlotPath("save.dat", 4), "save.sv4");
  // Only the last extension is replaced: "a.b.dat" becomes "a.b.sv0".
  EXPECT_EQ(StateSlotPath("a.b.dat", 0), "a.b.sv0");
}

}  // namespace
}  // namespace shell
