// Drive-menu rules.
#include "frontend/portable/disk_menu.h"

#include <algorithm>
#include <cstring>

namespace frontend {

const DriveList& ListOf(const machine::ConfigRecord& record, int drive) {
  // Only bit 0 is tested, so drive 2 would get Drive1 again.
  return (drive & 1) ? record.Drive2 : record.Drive1;
}

int ListLength(const DriveList& list) {
  int n = 0;
  while (n < machine::kDriveEntries && list[n].index != machine::kDriveListEnd) ++n;
  return n;
}

// The index byte is read as signed: 0xFF gives -1.
int DiskIndexOf(const machine::DriveEntry& entry) { return int(int8_t(entry.index)); }

int DiskMenuItems(const DriveList& list, int disks_in_image, bool disk_menu) {
  // The count is capped at 60 but used only for the two-disk test.
  int disks = std::min(disks_in_image, kMaxDisksInImage);
  if (disks < 2) return 0;
  int count = ListLength(list);
  // One entry gives one item when `disk_menu` is set and none otherwise.
  return (count >= 2 || (count >= 1 && disk_menu)) ? count : 0;
}

// With 20 items per column, items 20 and 40 start columns and item 0 does not.
bool StartsColumn(int item) { return item > 0 && item % kItemsPerColumn == 0; }

std::string DiskMenuText(const machine::DriveEntry& entry) {
  // strnlen stops at a NUL or after 16 bytes, so the name needs no terminator.
  return std::string(entry.name, strnlen(entry.name, kMenuNameLength));
}

bool IsListEntry(int drive, int entry) {
  return (drive == 0 || drive == 1) && entry >= 0 && entry < machine::kDriveEntries;
}

int CheckedEntry(const DriveList& list, int mounted) {
  int n = ListLength(list);
  for (int i = 0; i < n; ++i) {
    if (DiskIndexOf(list[i]) == mounted) return i;
  }
  return -1;
}

int SecondDriveStartEntry(const machine::ConfigRecord& record) {
  // The raw index bytes of the two first entries are compared.
  return record.Drive1[0].index == record.Drive2[0].index ? 1 : 0;
}

}  // namespace frontend
