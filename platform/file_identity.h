// file_identity.h: which file an open handle reaches, so that a path can be checked
// to still name it.
#ifndef ZAN_PLATFORM_FILE_IDENTITY_H
#define ZAN_PLATFORM_FILE_IDENTITY_H

#include <cstdint>

#include "win32.h"

// Two open handles reach the same file exactly when their identities are equal: on
// Linux the device and inode numbers, on Windows the volume serial number and the
// file index.
struct FileIdentity {
  uint64_t volume;
  uint64_t file;
};

inline bool SameFile(const FileIdentity &a, const FileIdentity &b) {
  return a.volume == b.volume && a.file == b.file;
}

// The identity of the file an open handle reaches: false, with the last error set,
// when the handle is not an open file.
bool GetFileIdentity(HANDLE file, FileIdentity &out);

#endif  // ZAN_PLATFORM_FILE_IDENTITY_H
