// The identity of an open file: its device and inode, as the file table holds them.
#include "file_identity.h"

#include "file_table.h"

bool GetFileIdentity(HANDLE file, FileIdentity &out) {
  platform::FileEntry entry;
  if (!platform::LookupFile(file, entry)) return false;
  out.volume = entry.device;
  out.file = entry.inode;
  return true;
}
