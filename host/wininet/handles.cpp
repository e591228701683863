// Live handles: every call checks its handle here, so a stale or foreign pointer
// is refused instead of being followed.
#include "handles.h"

#include <unistd.h>

#include <mutex>
#include <unordered_set>

namespace inet {
namespace {

std::mutex &Lock() {
  static std::mutex lock;
  return lock;
}

std::unordered_set<Handle *> &Live() {
  static std::unordered_set<Handle *> live;
  return live;
}

thread_local uint32_t lastError = 0;
thread_local std::string lastTransferFailure;

}  // namespace

UrlHandle::~UrlHandle() {
  if (entry.fd >= 0) close(entry.fd);
}

void AddHandle(Handle *handle) {
  std::lock_guard<std::mutex> guard(Lock());
  Live().insert(handle);
}

Handle *FindHandle(void *h, HandleKind kind) {
  std::lock_guard<std::mutex> guard(Lock());
  auto it = Live().find(static_cast<Handle *>(h));
  if (it == Live().end() || (*it)->kind != kind) return nullptr;
  return *it;
}

bool RemoveHandle(Handle *handle) {
  std::lock_guard<std::mutex> guard(Lock());
  return Live().erase(handle) == 1;
}

void SetError(uint32_t code) { lastError = code; }

uint32_t LastError() { return lastError; }

void SetTransferFailure(std::string words) { lastTransferFailure = std::move(words); }

const std::string &TransferFailure() { return lastTransferFailure; }

}  // namespace inet
