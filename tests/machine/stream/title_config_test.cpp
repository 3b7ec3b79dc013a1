// The "CONF" text into the ConfigRecord: one table of texts to fields, then
// the whole road from a packed resource.
#include "machine/stream/title_config.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>

#include "machine/stream/resource_key.h"
#include "stream_test_util.h"
#include "tools/rcpack/resource_packer.h"

namespace {

using machine::ConfigRecord;
using machine::DriveEntry;

// Copies a fixed-width char field up to its first NUL, or all width bytes if it has none. A field
// that fills its whole width still compares as a string this way.
std::string Field(const char* field, size_t width) { return std::string(field, strnlen(field, width)); }

// Checks one drive entry: its number, its write-protect flag and its name.
void ExpectDisk(const DriveEntry& e, int index, int protect, const char* name) {
  EXPECT_EQ(e.index, index);
  EXPECT_EQ(e.write_protect, protect);
  EXPECT_EQ(Field(e.name, sizeof e.name), name);
  // Byte 30 must be NUL, so even a name cut to 30 characters stays terminated.
  EXPECT_EQ(e.name[30], '\0');
}

// The record is taken by value, so each call starts from a default ConfigRecord unless one is
// passed in. SetRecord points the parser at it before any line is parsed.
ConfigRecord Apply(const std::string& text, ConfigRecord r = ConfigRecord{}) {
  machine::TitleConfig parser;
  parser.SetRecord(&r);
  parser.SetText(text);
  while (auto line = parser.NextLine()) parser.ParseLine(*line);
  return r;
}

// Builds count tab-separated items. For example, 3 gives "0:Disk0\t1:Disk1\t2:Disk2".
std::string Items(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    if (i) s.push_back('\t');
    s.append(std::to_string(i)).append(":Disk").append(std::to_string(i));
  }
  return s;
}

struct Case {
  const char* name;
  std::string text;
  std::function<void(const ConfigRecord&)> check;
};

TEST(TitleConfig, LinesToFields) {
  // 70 characters, which is longer than the 64 that the title keeps.
  const std::string seventy(70, 'T');
  const Case cases[] = {
      {"title", "Title Demo Game", [](auto& r) { EXPECT_STREQ(r.Title, "Demo Game"); }},
      {"value keeps inner blanks", "Title \t two  words ",
       [](auto& r) { EXPECT_STREQ(r.Title, "two  words "); }},
      {"indented key and TAB", " \tTitle\tTabbed", [](auto& r) { EXPECT_STREQ(r.Title, "Tabbed"); }},
      {"title of 70 keeps 64", "Title " + seventy,
       [&](auto& r) {
         // Only the first 64 characters are kept.
         EXPECT_EQ(std::string(r.Title, 64), seventy.substr(0, 64));
         EXPECT_EQ(r.Title[64], '\0');  // still a C string
       }},
      {"save id", "SaveID game01", [](auto& r) { EXPECT_STREQ(r.SaveID, "game01"); }},
      {"long save id", "SaveID " + std::string(300, 's'),
       [](auto& r) { EXPECT_EQ(std::string(r.SaveID), std::string(259, 's')); }},
      {"empty save id", "SaveID x\nSaveID", [](auto& r) { EXPECT_STREQ(r.SaveID, ""); }},
      {"decimals", "Clock 40\nBASIC 49\nOPNType 2\nERAMSize 4\nMapCurNum 1\nN88BASVer 2\nDiskMenu 3",
       [](auto& r) {
         // Plain decimals are stored into the int fields as they are.
         EXPECT_EQ(r.Clock, 40);
         EXPECT_EQ(r.BASIC, 49);
         EXPECT_EQ(r.OPNType, 2);
         EXPECT_EQ(r.ERAMSize, 4);
         EXPECT_EQ(r.MapCurNum, 1);
         EXPECT_EQ(r.N88BASVer, 2);
         EXPECT_EQ(r.DiskMenu, 3);
       }},
      {"malformed numbers", "Clock 12abc\nBASIC abc\nOPNType -3\nERAMSize 99999999999\nMapCurNum",
       [](auto& r) {
         // Parsing stops at the first non-digit, so "12abc" gives 12.
         EXPECT_EQ(r.Clock, 12);
         // A value with no leading digit gives 0.
         EXPECT_EQ(r.BASIC, 0);
         // A minus sign is accepted.
         EXPECT_EQ(r.OPNType, -3);
         // A value too large for int is saturated at INT_MAX and does not wrap.
         EXPECT_EQ(r.ERAMSize, INT_MAX);
         // A key with no value at all gives 0.
         EXPECT_EQ(r.MapCurNum, 0);
       }},
      {"flags set", "SubCPUMode 1\nMemoryWait 2\nFDDWait 0",
       [](auto& r) {
         // Any nonzero value sets the bit, including 2 for MemoryWait.
         EXPECT_EQ(r.Flags, machine::kFlagSkipIdleSubCpu | machine::kFlagMemoryWait);
         // FDDWait works the other way round: 0 sets the no-wait bit in Flag2.
         EXPECT_EQ(r.Flag2, machine::kFlag2NoFddWait);
       }},
      {"flags cleared", "SubCPUMode 1\nMemoryWait 1\nFDDWait 0\nSubCPUMode 0\nMemoryWait 0\nFDDWait 1",
       [](auto& r) {
         // A later 0 clears the bits that earlier lines set.
         EXPECT_EQ(r.Flags, 0u);
         // FDDWait 1 clears the no-wait bit.
         EXPECT_EQ(r.Flag2, 0u);
       }},
      {"bytes and logo", "ReloadDisk 5\nEnableSave 0\nLogo 7",
       [](auto& r) {
         // Byte fields keep only whether the value was nonzero, so 5 becomes 1.
         EXPECT_EQ(r.ReloadDisk, 1);
         EXPECT_EQ(r.EnableSave, 0);
         // Logo 7 becomes 1 in the same way.
         EXPECT_EQ(r.Logo, 1);
       }},
      {"drive list", "Drive1 0r:System Disk\t1:Scenario",
       [](auto& r) {
         // "0r" means disk 0, write-protected. The text after ':' up to the tab is the name.
         ExpectDisk(r.Drive1[0], 0, 1, "System Disk");
         ExpectDisk(r.Drive1[1], 1, 0, "Scenario");
         // An index of 0xFF marks the entry after the last item.
         EXPECT_EQ(r.Drive1[2].index, 0xFF);
         // Only the drive that was named is written.
         EXPECT_EQ(r.Drive2[0].index, 0);  // the other drive untouched
       }},
      {"drive items without names", "Drive2 3R\t12\t5:\t7r",
       [](auto& r) {
         // An upper-case 'R' also protects. With no ':' the name is empty.
         ExpectDisk(r.Drive2[0], 3, 1, "");
         ExpectDisk(r.Drive2[1], 12, 0, "");
         // "5:" gives disk 5 with an empty name.
         ExpectDisk(r.Drive2[2], 5, 0, "");
         ExpectDisk(r.Drive2[3], 7, 1, "");
         EXPECT_EQ(r.Drive2[4].index, 0xFF);
       }},
      {"empty drive items keep their entries", "Drive1 1:A\t\t3:C\t",
       [](auto& r) {
         // An empty item still takes an entry: index 0, no protection, no name.
         ExpectDisk(r.Drive1[0], 1, 0, "A");
         ExpectDisk(r.Drive1[1], 0, 0, "");
         ExpectDisk(r.Drive1[2], 3, 0, "C");
         // The trailing tab makes an empty fourth item, so the end mark moves to entry 4.
         ExpectDisk(r.Drive1[3], 0, 0, "");
         EXPECT_EQ(r.Drive1[4].index, 0xFF);
       }},
      {"drive name cut to 30", "Drive1 2 " + std::string(40, 'n'),
       [](auto& r) { ExpectDisk(r.Drive1[0], 2, 0, std::string(30, 'n').c_str()); }},
      {"25 items keep 24, no end mark", "Drive2 " + Items(25),
       [](auto& r) {
         // Of 25 items, entries 0 to 23 are kept. The list is then full, so no 0xFF mark is
         // written.
         ExpectDisk(r.Drive2[23], 23, 0, "Disk23");
         EXPECT_EQ(r.Drive1[0].index, 0);  // nothing spilled into the next list
       }},
      {"empty list", "Drive1", [](auto& r) { EXPECT_EQ(r.Drive1[0].index, 0xFF); }},
      {"list given again restarts", "Drive1 " + Items(5) + "\nDrive1 9:Only",
       [](auto& r) {
         // The second Drive1 line writes again from entry 0.
         ExpectDisk(r.Drive1[0], 9, 0, "Only");
         EXPECT_EQ(r.Drive1[1].index, 0xFF);
         // The end mark goes at entry 1, and entry 2 onward still hold the first line's items.
         ExpectDisk(r.Drive1[2], 2, 0, "Disk2");
       }},
      {"key table", "KeyTable 0x1b:0x20:Escape\t 41,42,Letters",
       [](auto& r) {
         // Codes are read as hex, with or without "0x". ':' and ',' both separate the parts.
         EXPECT_EQ(r.KeyTable[0].code1, 0x1B);
         EXPECT_EQ(r.KeyTable[0].code2, 0x20);
         EXPECT_EQ(Field(r.KeyTable[0].name, 31), "Escape");
         // A blank after the tab is skipped before the next item.
         EXPECT_EQ(r.KeyTable[1].code1, 0x41);
         EXPECT_EQ(r.KeyTable[1].code2, 0x42);
         EXPECT_EQ(Field(r.KeyTable[1].name, 31), "Letters");
         // Entries after the last item stay zero.
         EXPECT_EQ(r.KeyTable[2].code1, 0);
       }},
      {"short key items", "KeyTable 1b\t2:3",
       [](auto& r) {
         // A lone code leaves code2 at 0 and the name empty.
         EXPECT_EQ(r.KeyTable[0].code1, 0x1B);
         EXPECT_EQ(r.KeyTable[0].code2, 0);
         EXPECT_EQ(Field(r.KeyTable[0].name, 31), "");
         // "2:3" sets code2 to 3 and leaves the name empty.
         EXPECT_EQ(r.KeyTable[1].code2, 3);
       }},
      {"empty key items keep their entries", "KeyTable 1,2,A\t\t5,6,C",
       [](auto& r) {
         // An empty item still takes its entry, which is left all zero.
         EXPECT_EQ(r.KeyTable[1].code1, 0);
         EXPECT_EQ(r.KeyTable[1].code2, 0);
         EXPECT_EQ(Field(r.KeyTable[1].name, 31), "");
         EXPECT_EQ(r.KeyTable[2].code1, 5);
         EXPECT_EQ(Field(r.KeyTable[2].name, 31), "C");
         EXPECT_EQ(r.KeyTable[3].code1, 0);
       }},
      {"case and unknown keys ignored", "title Lower\nTITLE Upper\nColour 5\nTitle Right",
       [](auto& r) { EXPECT_STREQ(r.Title, "Right"); }},
      {"blank lines and line breaks", "\r\n  \t \r\n\n\rClock 8\r\r\n\nBASIC 33",
       [](auto& r) {
         // CR, LF and CRLF all end lines, and blank or whitespace-only lines are skipped.
         EXPECT_EQ(r.Clock, 8);
         EXPECT_EQ(r.BASIC, 33);
       }},
      {"text ends at a NUL", std::string("Clock 8\n\0BASIC 33", 17), [](auto& r) { EXPECT_EQ(r.BASIC, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs on a fresh default record, so no case sees fields set by another.
    c.check(Apply(c.text));
  }
}

TEST(TitleConfig, StartValuesStayWhereCONFIsSilent) {
  // Only the title is set, so the other fields keep the default record's starting values.
  ConfigRecord r = Apply("Title X");
  // A default record starts with SubCpuSpeed 2, EnableSave 1, N88BASVer 9 and Clock 0.
  EXPECT_EQ(r.SubCpuSpeed, 2);
  EXPECT_EQ(r.EnableSave, 1);
  EXPECT_EQ(r.N88BASVer, 9);
  EXPECT_EQ(r.Clock, 0);
}

TEST(TitleConfig, ParsesThePackedResource) {
  // CRLF line ends, as a text resource would carry them. The last line has no line end.
  const std::string text = "Title Demo\r\nClock 80\r\nDrive1 0r:System\t1:Scenario\r\nSaveID demo";
  rcpack::Key key;
  std::memcpy(key.data(), machine::kResourceKey, 16);
  streamtest::ResourceTable table;
  // Packed with the same key and mask that Parse deciphers with.
  table.Add("CONF", rcpack::PackResource(std::vector<uint8_t>(text.begin(), text.end()), key,
                                         machine::kResourceMask));
  machine::ScopedResourceSource scope(table);

  ConfigRecord r;
  machine::TitleConfig parser;
  // Parse finds "CONF" through the scoped table, then reads and parses the text as Apply does.
  ASSERT_TRUE(parser.Parse("CONF", &r));
  EXPECT_STREQ(r.Title, "Demo");
  EXPECT_EQ(r.Clock, 80);
  ExpectDisk(r.Drive1[1], 1, 0, "Scenario");
  EXPECT_STREQ(r.SaveID, "demo");

  // A missing resource leaves the record as it was.
  ConfigRecord before = r;
  EXPECT_FALSE(machine::TitleConfig().Parse("NOCONF", &r));
  // A failed Parse writes nothing into the record.
  EXPECT_TRUE(r == before);
}

}  // namespace
