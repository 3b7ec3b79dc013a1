// Drive-menu rules over the title's disk lists.
#include "frontend/portable/disk_menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

namespace frontend {
namespace {

// A list of entries {disk index, name}; the rest is the end mark.
void Fill(machine::DriveEntry* list, std::initializer_list<int> indices) {
  for (int i = 0; i < machine::kDriveEntries; ++i) list[i] = {machine::kDriveListEnd, 0, {}};
  int i = 0;
  for (int index : indices) {
    list[i].index = uint8_t(index);
    std::snprintf(list[i].name, sizeof list[i].name, "Disk %d", index);
    ++i;
  }
}

TEST(DiskMenu, WhichDrivesGetAMenu) {
  struct Case {
    std::initializer_list<int> list;
    int disks;
    bool disk_menu;
    int items;
  };
  const Case cases[] = {
      {{0, 1}, 1, false, 0},  // a one-disk image: no menus at all
      {{0, 1}, 2, false, 2},
      {{0}, 2, false, 0},     // one entry needs DiskMenu
      {{0}, 2, true, 1},
      {{}, 5, true, 0},       // an empty list
      {{0, 1, 2}, 99, false, 3},
  };
  for (const Case& c : cases) {
    machine::DriveEntry list[machine::kDriveEntries];
    Fill(list, c.list);
    EXPECT_EQ(DiskMenuItems(list, c.disks, c.disk_menu), c.items) << c.disks << " " << c.list.size();
  }
}

TEST(DiskMenu, AFullListHasTwentyFourItemsInTwoColumns) {
  machine::DriveEntry list[machine::kDriveEntries];
  for (int i = 0; i < machine::kDriveEntries; ++i) {
    list[i].index = uint8_t(i);
    std::memset(list[i].name, 'N', machine::kEntryNameLength);  // 30 characters
    list[i].name[machine::kEntryNameLength] = 0;
  }
  // No end mark inside the list: it ends with its 24th entry.
  EXPECT_EQ(ListLength(list), 24);
  EXPECT_EQ(DiskMenuItems(list, 24, false), 24);
  int columns = 1;
  for (int i = 0; i < 24; ++i) columns += StartsColumn(i);
  EXPECT_EQ(columns, 2);
  EXPECT_TRUE(StartsColumn(20));
  EXPECT_EQ(DiskMenuText(list[0]), std::string(16, 'N'));
}

TEST(DiskMenu, CommandsBeyondTheListNameNoEntry) {
  EXPECT_TRUE(IsListEntry(0, 0));
  EXPECT_TRUE(IsListEntry(1, 23));
  EXPECT_FALSE(IsListEntry(0, 24));  // a drive's ids reach 63
  EXPECT_FALSE(IsListEntry(1, 63));
  EXPECT_FALSE(IsListEntry(2, 0));
  EXPECT_FALSE(IsListEntry(0, -1));
}

TEST(DiskMenu, CheckedItemAndTheSecondDrivesStart) {
  machine::ConfigRecord record;
  Fill(record.Drive1, {0, 1, 2});
  Fill(record.Drive2, {1, 2, 0});
  EXPECT_EQ(CheckedEntry(record.Drive1, 2), 2);
  EXPECT_EQ(CheckedEntry(record.Drive2, 0), 2);
  EXPECT_EQ(CheckedEntry(record.Drive1, 5), -1);  // not in the list: no check
  EXPECT_EQ(CheckedEntry(record.Drive1, -1), -1);  // empty drive
  EXPECT_EQ(SecondDriveStartEntry(record), 0);
  Fill(record.Drive2, {0, 1});
  EXPECT_EQ(SecondDriveStartEntry(record), 1);  // both start with disk 0
  EXPECT_EQ(&ListOf(record, 1), &record.Drive2);
  EXPECT_EQ(DiskIndexOf(record.Drive2[2]), -1);  // the end mark
}

}  // namespace
}  // namespace frontend
