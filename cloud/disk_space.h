#pragma once
// Room on the disk for the database. A full disk would otherwise refuse deletions too:
// SQLite writes a deletion to its write-ahead log before it frees anything. So a reserve
// file holds some space aside; a deletion that finds the disk full is given that space.
#include <string>

namespace tcloud::disk {

// Allocates `bytes` for the file at path (really allocated, not a sparse file). False,
// leaving nothing allocated there, when the disk has no room for it.
bool reserve(const std::string& path, long long bytes);
// Gives the file's space back to the disk.
void release(const std::string& path);
// The room left on the disk that holds path, in bytes.
long long freeBytes(const std::string& path);

// For tests: from now on, the files SQLite opens and the reserves together may hold at
// most `bytes`, as on a disk of that size; a write beyond it fails as on a full disk
// (SQLITE_FULL). Call before any database is opened.
void limitForTests(long long bytes);

} // namespace tcloud::disk
