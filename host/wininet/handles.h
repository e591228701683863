// handles.h: the records behind Internet handles and the set of live ones.
#ifndef ZAN_WININET_HANDLES_H
#define ZAN_WININET_HANDLES_H

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "cache.h"
#include "settings.h"
#include "transfer.h"

namespace inet {

struct UrlHandle;

// What a handle stands for.
enum class HandleKind { Root, Url };

// Common head of every handle record.
struct Handle {
  explicit Handle(HandleKind k) : kind(k) {}
  virtual ~Handle() = default;
  HandleKind kind;
};

// A root handle: the settings and network choice its URLs are opened with.
struct RootHandle : Handle {
  RootHandle() : Handle(HandleKind::Root) {}
  Settings settings;
  bool offline = false;           // serve from the cache only
  ProxyChoice proxy;
  std::string agent;
  std::set<UrlHandle *> children;  // closed with the root
};

// An opened URL, served either from a cache entry or by a running transfer.
struct UrlHandle : Handle {
  UrlHandle() : Handle(HandleKind::Url) {}
  ~UrlHandle() override;
  RootHandle *root = nullptr;
  std::string scheme;               // lower case
  CacheEntry entry;                 // when served from the cache
  int64_t position = 0;             // read position in a cache entry
  std::unique_ptr<Transfer> transfer;  // when served online
};

// Registers a new handle as live.
void AddHandle(Handle *handle);
// The live handle of that kind behind h, or null.
Handle *FindHandle(void *h, HandleKind kind);
// Takes a handle out of the live set: false when it was not live.
bool RemoveHandle(Handle *handle);

// Records why this thread's latest call failed.
void SetError(uint32_t code);
// The code recorded last on this thread.
uint32_t LastError();
// Records why this thread's latest online transfer failed, in words ("" when it did not).
void SetTransferFailure(std::string words);
// The words recorded last on this thread.
const std::string &TransferFailure();

}  // namespace inet

#endif  // ZAN_WININET_HANDLES_H
