// The process's open-file table: handles, share checks and deletes under way.
#include "file_table.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {
namespace {

// The open files by handle number, and the files being deleted.
struct FileTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, FileEntry> entries;
  std::vector<std::pair<uint64_t, uint64_t>> deleting;  // (device, inode), once per delete
  uintptr_t lastNumber = 0;
  std::mutex deletes;  // held across one whole delete
  std::atomic<uint64_t> begun{0}, ended{0};  // delete turns taken and finished so far
};

FileTable &Files() {
  static FileTable table;
  return table;
}

// A fresh handle number: a multiple of 4 from 0x1000, so never null nor
// INVALID_HANDLE_VALUE, and not in use (the lock is held).
uintptr_t NextNumber(FileTable &table) {
  do {
    table.lastNumber += 4;
    if (table.lastNumber < 0x1000) table.lastNumber = 0x1000;
  } while (table.entries.count(table.lastNumber) != 0);
  return table.lastNumber;
}

// A share conflict between an open handle and a new one, checked both ways.
bool Conflicts(const FileEntry &open, DWORD access, DWORD share) {
  if ((access & GENERIC_READ) && !(open.share & FILE_SHARE_READ)) return true;
  if ((access & GENERIC_WRITE) && !(open.share & FILE_SHARE_WRITE)) return true;
  if ((open.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return true;
  if ((open.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return true;
  return false;
}

}  // namespace

HANDLE EnterFile(const FileEntry &entry, DWORD access) {
  FileTable &table = Files();
  std::lock_guard<std::mutex> hold(table.lock);
  const std::pair<uint64_t, uint64_t> id{entry.device, entry.inode};
  if (std::find(table.deleting.begin(), table.deleting.end(), id) != table.deleting.end()) {
    SetLastError(ERROR_ACCESS_DENIED);  // as Windows answers for a file pending deletion
    return INVALID_HANDLE_VALUE;
  }
  for (const auto &open : table.entries) {
    const FileEntry &e = open.second;
    if (e.device == entry.device && e.inode == entry.inode && Conflicts(e, access, entry.share)) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return INVALID_HANDLE_VALUE;
    }
  }
  const uintptr_t number = NextNumber(table);
  table.entries.emplace(number, entry);
  return reinterpret_cast<HANDLE>(number);
}

bool LookupFile(HANDLE file, FileEntry &out) {
  FileTable &table = Files();
  std::lock_guard<std::mutex> hold(table.lock);
  auto it = table.entries.find(reinterpret_cast<uintptr_t>(file));
  if (it == table.entries.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  out = it->second;
  return true;
}

std::shared_ptr<Descriptor> RemoveFile(HANDLE file) {
  FileTable &table = Files();
  std::lock_guard<std::mutex> hold(table.lock);
  auto it = table.entries.find(reinterpret_cast<uintptr_t>(file));
  if (it == table.entries.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::shared_ptr<Descriptor> descriptor = std::move(it->second.file);
  table.entries.erase(it);
  return descriptor;
}

DeleteTurn::DeleteTurn() {
  Files().deletes.lock();
  Files().begun.fetch_add(1);
}
DeleteTurn::~DeleteTurn() {
  Files().ended.fetch_add(1);
  Files().deletes.unlock();
}

bool BeginDelete(uint64_t device, uint64_t inode) {
  FileTable &table = Files();
  std::lock_guard<std::mutex> hold(table.lock);
  for (const auto &open : table.entries) {
    const FileEntry &e = open.second;
    if (e.device == device && e.inode == inode && !(e.share & FILE_SHARE_DELETE)) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return false;
    }
  }
  table.deleting.emplace_back(device, inode);
  return true;
}

void EndDelete(uint64_t device, uint64_t inode) {
  FileTable &table = Files();
  std::lock_guard<std::mutex> hold(table.lock);
  auto it = std::find(table.deleting.begin(), table.deleting.end(), std::make_pair(device, inode));
  if (it != table.deleting.end()) table.deleting.erase(it);
}

uint64_t DeletesBegun() { return Files().begun.load(); }
uint64_t DeletesEnded() { return Files().ended.load(); }

}  // namespace platform
