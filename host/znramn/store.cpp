// The memory file store: names, bytes and open handles under one lock.
#include "store.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "znpcx.h"

namespace znramn {

namespace {

constexpr int64_t kMaxPosition = std::numeric_limits<int32_t>::max();

}  // namespace

Store &Store::Instance() {
  // Never destroyed: a host may still close handles while the process shuts down.
  static Store *store = new Store;
  return *store;
}

int32_t Store::AddHandle(OpenFile open) {
  // Skip handles still in use once the counter has wrapped; 0 and negatives are never handed out.
  while (handles_.count(nextHandle_) != 0) {
    nextHandle_ = nextHandle_ == std::numeric_limits<int32_t>::max() ? 1 : nextHandle_ + 1;
  }
  int32_t handle = nextHandle_;
  handles_.emplace(handle, std::move(open));
  nextHandle_ = nextHandle_ == std::numeric_limits<int32_t>::max() ? 1 : nextHandle_ + 1;
  return handle;
}

OpenFile *Store::Find(int32_t handle) {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

int32_t Store::Create(const std::u16string &name, bool readOnly, bool failIfExists) {
  std::lock_guard<std::mutex> hold(lock_);
  if (failIfExists && files_.count(name) != 0) return RC_CREATE_FAILED;
  auto file = std::make_shared<MemoryFile>();
  int32_t handle = AddHandle(OpenFile{file, 0, true, !readOnly});
  // A create that runs out of memory leaves the old file of that name in place.
  try {
    files_[name] = file;
  } catch (...) {
    handles_.erase(handle);
    throw;
  }
  return handle;
}

int32_t Store::Open(const std::u16string &name, int32_t openMode) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = files_.find(name);
  if (it == files_.end()) return RC_FILE_NOT_FOUND;
  int32_t access = openMode & 0x3;
  return AddHandle(OpenFile{it->second, 0, access != 1, access != 0});
}

int32_t Store::Close(int32_t handle) {
  std::lock_guard<std::mutex> hold(lock_);
  return handles_.erase(handle) != 0 ? RC_OK : RC_BAD_HANDLE;
}

int32_t Store::Write(int32_t handle, const void *buffer, int32_t count) {
  std::lock_guard<std::mutex> hold(lock_);
  OpenFile *open = Find(handle);
  if (!open) return RC_BAD_HANDLE;
  if (count < 0 || (!buffer && count > 0)) return RC_BAD_PARAMETER;
  if (!open->canWrite) return RC_ACCESS_DENIED;
  int64_t end = static_cast<int64_t>(open->position) + count;
  if (end > kMaxPosition) return RC_DISK_FULL;
  FileBytes &bytes = open->file->bytes;
  // A write of nothing ends the file here: the driver asks a file to end so after it
  // has compacted it, and the table has no other way to say it.
  if (count == 0) {
    if (static_cast<size_t>(open->position) < bytes.size()) bytes.Resize(static_cast<size_t>(open->position));
    return RC_OK;
  }
  // Growth zero-fills a gap left by a seek past the end; a growth that fails leaves the file as it was.
  const size_t position = static_cast<size_t>(open->position), stop = static_cast<size_t>(end);
  if (stop > bytes.size()) {
    if (!bytes.Grow(stop)) return RC_NO_MEMORY;
    if (position > bytes.size()) bytes.Resize(position);  // within the room just made: cannot fail
    bytes.Extend(stop - bytes.size());
  }
  memcpy(bytes.data() + position, buffer, static_cast<size_t>(count));
  open->position = static_cast<int32_t>(end);
  return RC_OK;
}

int32_t Store::Read(int32_t handle, void *buffer, int32_t count) {
  std::lock_guard<std::mutex> hold(lock_);
  OpenFile *open = Find(handle);
  if (!open) return RC_BAD_HANDLE;
  if (count < 0 || (!buffer && count > 0)) return RC_BAD_PARAMETER;
  if (!open->canRead) return RC_ACCESS_DENIED;
  const FileBytes &bytes = open->file->bytes;
  size_t position = static_cast<size_t>(open->position);
  if (position >= bytes.size()) return 0;
  size_t n = std::min(bytes.size() - position, static_cast<size_t>(count));
  if (n > 0) memcpy(buffer, bytes.data() + position, n);
  open->position += static_cast<int32_t>(n);
  return static_cast<int32_t>(n);
}

int32_t Store::Seek(int32_t handle, int32_t offset, int32_t origin) {
  std::lock_guard<std::mutex> hold(lock_);
  OpenFile *open = Find(handle);
  if (!open) return RC_BAD_HANDLE;
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = open->position; break;
    case 2: base = static_cast<int64_t>(open->file->bytes.size()); break;
    default: return RC_BAD_PARAMETER;
  }
  int64_t target = base + offset;
  if (target < 0 || target > kMaxPosition) return RC_SEEK_FAILED;
  open->position = static_cast<int32_t>(target);
  return open->position;
}

int32_t Store::Remove(const std::u16string &name) {
  std::lock_guard<std::mutex> hold(lock_);
  return files_.erase(name) != 0 ? RC_OK : RC_FILE_NOT_FOUND;
}

int32_t Store::Put(const std::u16string &name, const void *bytes, int32_t size) {
  if (size < 0 || (!bytes && size > 0)) return RC_BAD_PARAMETER;
  // The copy is made before the lock is taken: a large file does not hold up other callers.
  auto file = std::make_shared<MemoryFile>();
  const uint8_t *first = static_cast<const uint8_t *>(bytes);
  if (!file->bytes.Assign(first, static_cast<size_t>(size))) return RC_NO_MEMORY;
  std::lock_guard<std::mutex> hold(lock_);
  files_[name] = std::move(file);
  return RC_OK;
}

int32_t Store::Get(const std::u16string &name, void *buffer, int32_t capacity) {
  if (capacity < 0 || (!buffer && capacity > 0)) return RC_BAD_PARAMETER;
  std::lock_guard<std::mutex> hold(lock_);
  auto it = files_.find(name);
  if (it == files_.end()) return RC_FILE_NOT_FOUND;
  const FileBytes &bytes = it->second->bytes;
  size_t n = std::min(bytes.size(), static_cast<size_t>(capacity));
  if (n > 0) memcpy(buffer, bytes.data(), n);
  return static_cast<int32_t>(bytes.size());
}

int32_t Store::PutFrom(const std::u16string &name, int32_t sizeHint, ZnramnSource source, void *context) {
  if (sizeHint < 0 || !source) return RC_BAD_PARAMETER;
  // The source fills the file's own block before the lock is taken, as Put copies.
  auto file = std::make_shared<MemoryFile>();
  FileBytes &bytes = file->bytes;
  if (!bytes.Reserve(static_cast<size_t>(sizeHint))) return RC_NO_MEMORY;
  for (;;) {
    if (bytes.size() == static_cast<size_t>(kMaxPosition)) {
      // The file can take no more: a source with more to give is too large for it.
      uint8_t probe;
      const int32_t n = source(context, &probe, 1);
      if (n < 0) return n;
      if (n > 0) return RC_DISK_FULL;
      break;
    }
    if (bytes.Room() == 0 && !bytes.Grow(bytes.size() + 1)) return RC_NO_MEMORY;
    const size_t room = std::min(bytes.Room(), static_cast<size_t>(kMaxPosition) - bytes.size());
    const int32_t n = source(context, bytes.data() + bytes.size(), static_cast<int32_t>(room));
    if (n < 0) return n;
    if (n == 0) break;
    if (static_cast<size_t>(n) > room) return RC_BAD_PARAMETER;
    bytes.Extend(static_cast<size_t>(n));
  }
  const int32_t size = static_cast<int32_t>(bytes.size());
  std::lock_guard<std::mutex> hold(lock_);
  files_[name] = std::move(file);
  return size;
}

int32_t Store::GetTo(const std::u16string &name, ZnramnSink sink, void *context) {
  if (!sink) return RC_BAD_PARAMETER;
  std::lock_guard<std::mutex> hold(lock_);
  auto it = files_.find(name);
  if (it == files_.end()) return RC_FILE_NOT_FOUND;
  const FileBytes &bytes = it->second->bytes;
  const int32_t size = static_cast<int32_t>(bytes.size());
  const int32_t rc = sink(context, bytes.data(), size);
  return rc < 0 ? rc : size;
}

}  // namespace znramn
