// store.h: the process-wide store of memory files and the handles open on them.
#ifndef ZNRAMN_STORE_H
#define ZNRAMN_STORE_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "file_bytes.h"
#include "znramn.h"

namespace znramn {

// The bytes of one memory file; shared by the name and by every handle open on it.
struct MemoryFile {
  FileBytes bytes;  // the whole content
};

// One open handle.
struct OpenFile {
  std::shared_ptr<MemoryFile> file;  // kept alive until the handle is closed
  int32_t position;                  // where the next read or write starts
  bool canRead;                      // access asked at the open
  bool canWrite;
};

// The memory files of the process. Every operation takes the one lock and returns
// 0, a count, a position or a handle, or a negative result code.
class Store {
 public:
  // The store shared by every caller in the process.
  static Store &Instance();

  // Makes an empty file named name (replacing one, unless failIfExists) and opens it.
  int32_t Create(const std::u16string &name, bool readOnly, bool failIfExists);
  // Opens the existing file name with access bits 0-1 of openMode.
  int32_t Open(const std::u16string &name, int32_t openMode);
  // Closes a handle.
  int32_t Close(int32_t handle);
  // Writes count bytes at the handle's position: 0 when all were written.
  int32_t Write(int32_t handle, const void *buffer, int32_t count);
  // Reads up to count bytes at the handle's position: the number read.
  int32_t Read(int32_t handle, void *buffer, int32_t count);
  // Moves the handle's position: the new position.
  int32_t Seek(int32_t handle, int32_t offset, int32_t origin);
  // Takes name out of the store; open handles keep the file.
  int32_t Remove(const std::u16string &name);
  // Stores a copy of size bytes as name, replacing any file of that name.
  int32_t Put(const std::u16string &name, const void *bytes, int32_t size);
  // Copies at most capacity bytes of name into buffer: the file's whole size.
  int32_t Get(const std::u16string &name, void *buffer, int32_t capacity);
  // Makes name a file of the bytes source gives, read into room for sizeHint of them (more when
  // it gives more): the file's size.
  int32_t PutFrom(const std::u16string &name, int32_t sizeHint, ZnramnSource source, void *context);
  // Hands the bytes of name to sink in one call, under the lock: the file's size or sink's code.
  int32_t GetTo(const std::u16string &name, ZnramnSink sink, void *context);

 private:
  // Registers an open file under a new positive handle.
  int32_t AddHandle(OpenFile open);
  // The open file of a handle, or null.
  OpenFile *Find(int32_t handle);

  std::mutex lock_;
  std::map<std::u16string, std::shared_ptr<MemoryFile>> files_;
  std::unordered_map<int32_t, OpenFile> handles_;
  int32_t nextHandle_ = 1;
};

}  // namespace znramn

#endif  // ZNRAMN_STORE_H
