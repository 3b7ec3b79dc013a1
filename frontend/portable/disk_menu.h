// Rules of the two drive menus over the title's disk lists: which entries a
// menu shows and in how many columns, which item is checked, which entry
// the second drive starts with, and which commands name a real entry.
#pragma once

#include <string>

#include "machine/framework/config_record.h"

namespace frontend {

using DriveList = machine::DriveEntry[machine::kDriveEntries];

inline constexpr int kMaxDisksInImage = 60;
inline constexpr int kItemsPerColumn = 20;
inline constexpr int kMenuNameLength = 16;

// The drive's list (drive 0: Drive1, drive 1: Drive2).
const DriveList& ListOf(const machine::ConfigRecord& record, int drive);
// Entries before the end mark.
int ListLength(const DriveList& list);
// An entry's disk index in the image; -1 for the end mark.
int DiskIndexOf(const machine::DriveEntry& entry);

// The items of a drive's menu, or 0 when the drive gets no menu: the image
// must hold two disks or more, and the list two entries (one with DiskMenu).
int DiskMenuItems(const DriveList& list, int disks_in_image, bool disk_menu);
// Whether item `i` starts a new column.
bool StartsColumn(int item);
// An item's text: at most 16 characters of the entry's name.
std::string DiskMenuText(const machine::DriveEntry& entry);

// A disk command names an entry of the list (a drive's 64 command ids reach
// past its 24 entries).
bool IsListEntry(int drive, int entry);
// The entry whose item is checked when `mounted` is in the drive; -1 none.
int CheckedEntry(const DriveList& list, int mounted);
// The list entry drive 1 starts with: the second when both lists begin with
// the same disk.
int SecondDriveStartEntry(const machine::ConfigRecord& record);

}  // namespace frontend
