// Which file an open handle reaches, on Windows: the volume serial number and the file index.
#include "file_identity.h"

bool GetFileIdentity(HANDLE file, FileIdentity &out) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  out.volume = info.dwVolumeSerialNumber;
  out.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}
