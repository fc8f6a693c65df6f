// The SD card that holds the document archive: detecting and mounting it,
// its mount state, the archive's path on it and the free space the archive
// may use. Free functions without state over the board, which knows the
// card's partition, mount point and mount command (on the register
// "/dev/mmcblk0p1", "/mnt/sd/" and "mount -t vfat /dev/mmcblk0p1 /mnt/sd/
// -o sync"). The card is never unmounted by the system.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "board/board.h"

// The archive file's name on the card.
constexpr char kArchiveFileName[] = "V0XD24TX";

// The card's partition exists.
bool cardPresent(board::Board& board);
// The mount point exists.
bool mountPointPresent(board::Board& board);
// A file system is mounted on the mount point (its device differs from its
// parent's).
bool isMounted(board::Board& board);

// Detects, prepares and mounts the card; true when it is mounted at the end.
// Without a card: the diagnostic "NO SD CARD" and false, the mount point
// untouched. A mount point that is missing is created; when it cannot be:
// "NO MOUNT POINT" and false. An already mounted card is not mounted again.
// When the mount command leaves it unmounted: "SD CARD MOUNT ERROR" and
// false.
bool mountCard(board::Board& board);

// The mount point followed by the archive file name when the card is
// mounted, else empty.
std::string archivePath(board::Board& board);

// 0 when not mounted; else 80 percent of the bytes available to an
// unprivileged user, rounded down to a multiple of 8 (available / 10 * 8).
// A failed free-space query counts as the largest available byte count.
uint64_t usableFreeBytes(board::Board& board);
