// memory_io.h: a host IOFns table over in-memory files, for tests.
//
// The slots of an IOFns table carry no context, so the files live in one
// process-wide MemoryIo (every test case runs in a process of its own). Hand the
// table to a document with ZanPcxSetIOFns(doc, &table) where
// table = MemoryIo::Get().Table().
//
// What the slots do, close to the built-in local-file functions:
// - create makes or empties a file (flag 0x8000: fail with RC_CREATE_FAILED when it
//   exists); open fails with RC_OPEN_FAILED for a missing file; access bits 0 of the
//   open mode give a read-only stream whose writes fail with RC_ACCESS_DENIED;
//   remove fails with RC_FILE_NOT_FOUND for a missing file.
// - write at the stream's position extends the file (a gap fills with zeros), and a
//   count of 0 changes nothing (with endOnEmptyWrite: ends the file at the position); read gives what lies between position and size;
//   seek from start, current or end may pass the end, not the start (RC_SEEK_FAILED).
// - Handles are small integers from handleBase on (1 by default; 0 is allowed for a
//   host table and tests that the driver treats it as a handle).
//
// Every slot call is logged in calls. FailCall arms a countdown: the Nth call of the
// chosen slots (1 = the next one) returns the given code and has no effect; with
// repeat, every later call of those slots fails too; ShortCall makes the Nth read or
// write move half its bytes instead. Short reads also come from files that end early;
// readLimit caps every read at a number of bytes.
#ifndef ZAN_TESTS_SUPPORT_MEMORY_IO_H
#define ZAN_TESTS_SUPPORT_MEMORY_IO_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/wide_text.h"
#include "znpcx.h"

namespace zantest {

// The slots of an IOFns table, as bits for choosing which calls a fault hits.
enum IoSlot : uint32_t {
  kSlotCreate = 1u << 0,
  kSlotRemove = 1u << 1,
  kSlotOpen = 1u << 2,
  kSlotClose = 1u << 3,
  kSlotWrite = 1u << 4,
  kSlotRead = 1u << 5,
  kSlotSeek = 1u << 6,
  kSlotsAll = 0x7F,
};

// One logged slot call with the arguments that matter to tests.
struct IoCall {
  explicit IoCall(IoSlot which) : slot(which) {}
  IoSlot slot;
  int32_t handle = -1;       // close, write, read, seek
  std::string path;          // create, remove, open: as UTF-8
  int32_t format = 0;        // create, open
  int32_t typeCode = 0;      // create, open
  const void *baseUrl = nullptr;  // create, open
  int32_t mode = 0;          // create flags, open mode, remove pass-through
  int32_t count = 0;         // write, read
  int32_t offset = 0;        // seek
  int32_t origin = 0;        // seek
  int32_t result = 0;        // what the slot returned
};

// The in-memory file system behind the table.
class MemoryIo {
 public:
  // The process-wide instance.
  static MemoryIo &Get() {
    static MemoryIo io;
    return io;
  }

  // Forgets every file, stream, call and fault.
  void Reset() { *this = MemoryIo(); }

  // The host table: version 4 takes UTF-16 paths, any other version ANSI paths.
  IOFns Table(uint32_t version = 4) const {
    IOFns table;
    memset(&table, 0, sizeof table);
    table.version = version;
    bool wide = (version & 0xFFFF) == 4;
    table.create = wide ? &Create<true> : &Create<false>;
    table.remove = wide ? &Remove<true> : &Remove<false>;
    table.open = wide ? &Open<true> : &Open<false>;
    table.close = &Close;
    table.write = &Write;
    table.read = &Read;
    table.seek = &Seek;
    return table;
  }

  // Makes the countdown-th call of the given slots fail with code (see the file comment).
  void FailCall(uint32_t countdown, uint32_t slots, int32_t code, bool repeat = false) {
    faultCountdown_ = countdown;
    faultSlots_ = slots;
    faultCode_ = code;
    faultRepeat_ = repeat;
    faultFired_ = false;
    faultShort_ = false;
  }
  // Makes the countdown-th read or write move half the bytes asked: the read returns that
  // count, the write then fails with code.
  void ShortCall(uint32_t countdown, int32_t code) {
    FailCall(countdown, kSlotRead | kSlotWrite, code);
    faultShort_ = true;
  }
  // True when an armed fault has fired.
  bool FaultFired() const { return faultFired_; }
  // The number of logged calls of the given slots.
  size_t CallCount(uint32_t slots) const {
    size_t n = 0;
    for (const IoCall &call : calls) n += (call.slot & slots) ? 1 : 0;
    return n;
  }
  // The number of streams not yet closed.
  int32_t OpenStreams() const {
    int32_t n = 0;
    for (const Stream &s : streams_) n += s.open ? 1 : 0;
    return n;
  }
  // True when the file exists.
  bool Exists(const std::string &path) const { return files.count(path) != 0; }

  std::map<std::string, std::vector<uint8_t>> files;  // the files by path (UTF-8)
  std::vector<IoCall> calls;                           // every slot call, in order
  int32_t handleBase = 1;                              // the first handle given out
  int32_t readLimit = 0x7FFFFFFF;                      // no read delivers more bytes
  bool endOnEmptyWrite = false;                        // a write of 0 bytes ends the file there, as "mem:" does

 private:
  struct Stream {
    std::string path;
    int32_t position = 0;
    bool writable = true;
    bool open = true;
  };

  // Logs a call; true when an armed fault makes it fail (its result is then the fault's
  // code). A short fault instead halves count and lets the call go on.
  bool Enter(IoCall &call, int32_t *count = nullptr) {
    bool fail = false;
    if ((call.slot & faultSlots_) && faultCountdown_ > 0) {
      if (--faultCountdown_ == 0) {
        fail = true;
        faultFired_ = true;
        if (faultRepeat_) faultCountdown_ = 1;
      }
    }
    if (fail && faultShort_ && count) {
      *count /= 2;
      fail = false;
      shortened_ = true;
    }
    if (fail) call.result = faultCode_;
    calls.push_back(call);
    return fail;
  }
  // After a shortened write: the fault's code, else result.
  int32_t WriteResult(int32_t result) {
    bool cut = shortened_;
    shortened_ = false;
    return Leave(cut ? faultCode_ : result);
  }
  int32_t Leave(int32_t result) {
    calls.back().result = result;
    return result;
  }
  Stream *Find(int32_t handle) {
    int64_t i = static_cast<int64_t>(handle) - handleBase;
    if (i < 0 || i >= static_cast<int64_t>(streams_.size()) || !streams_[i].open) return nullptr;
    return &streams_[static_cast<size_t>(i)];
  }
  int32_t NewStream(const std::string &path, bool writable) {
    Stream stream;
    stream.path = path;
    stream.writable = writable;
    streams_.push_back(stream);
    return handleBase + static_cast<int32_t>(streams_.size() - 1);
  }

  // A path argument as UTF-8 text.
  template <bool Wide>
  static std::string PathText(const void *path) {
    std::string out;
    if (!path) return out;
    if (!Wide) return std::string(static_cast<const char *>(path));
    for (const WCHAR *p = static_cast<const WCHAR *>(path); *p; ++p) {
      uint32_t c = *p;
      if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
        ++p;
      }
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return out;
  }

  template <bool Wide>
  static int32_t ZAN_CALL Create(const void *path, int32_t format, int32_t typeCode, const void *baseUrl,
                                 int32_t flags) {
    MemoryIo &io = Get();
    PlatformFaultPause ours;  // the table's own memory is not the driver's to fail
    IoCall call(kSlotCreate);
    call.path = PathText<Wide>(path), call.format = format, call.typeCode = typeCode;
    call.baseUrl = baseUrl, call.mode = flags;
    if (io.Enter(call)) return io.faultCode_;
    if (call.path.empty() || ((flags & 0x8000) && io.Exists(call.path))) return io.Leave(RC_CREATE_FAILED);
    io.files[call.path].clear();
    return io.Leave(io.NewStream(call.path, true));
  }
  template <bool Wide>
  static int32_t ZAN_CALL Remove(const void *path, int32_t passThrough) {
    MemoryIo &io = Get();
    PlatformFaultPause ours;  // the table's own memory is not the driver's to fail
    IoCall call(kSlotRemove);
    call.path = PathText<Wide>(path), call.mode = passThrough;
    if (io.Enter(call)) return io.faultCode_;
    return io.Leave(io.files.erase(call.path) ? RC_OK : RC_FILE_NOT_FOUND);
  }
  template <bool Wide>
  static int32_t ZAN_CALL Open(const void *path, int32_t format, int32_t typeCode, const void *baseUrl,
                               int32_t mode) {
    MemoryIo &io = Get();
    PlatformFaultPause ours;  // the table's own memory is not the driver's to fail
    IoCall call(kSlotOpen);
    call.path = PathText<Wide>(path), call.format = format, call.typeCode = typeCode;
    call.baseUrl = baseUrl, call.mode = mode;
    if (io.Enter(call)) return io.faultCode_;
    if (!io.Exists(call.path)) return io.Leave(RC_OPEN_FAILED);
    return io.Leave(io.NewStream(call.path, (mode & 3) != 0));
  }
  static int32_t ZAN_CALL Close(int32_t handle) {
    MemoryIo &io = Get();
    PlatformFaultPause ours;  // the table's own memory is not the driver's to fail
    IoCall call(kSlotClose);
    call.handle = handle;
    if (io.Enter(call)) return io.faultCode_;
    Stream *s = io.Find(handle);
    if (!s) return io.Leave(RC_BAD_HANDLE);
    s->open = false;
    return io.Leave(RC_OK);
  }
  static int32_t ZAN_CALL Write(int32_t handle, const void *buffer, int32_t count) {
    MemoryIo &io = Get();
    PlatformFaultPause ours;  // the table's own memory is not the driver's to fail
    IoCall call(kSlotWrite);
    call.handle = handle, call.count = count;
    if (io.Enter(call, &count)) return io.faultCode_;
    Stream *s = io.Find(handle);
    if (!s) return io.WriteResult(RC_BAD_HANDLE);
    if (!s->writable) return io.WriteResult(RC_ACCESS_DENIED);
    if (count < 0) return io.WriteResult(RC_BAD_PARAMETER);
    std::vector<uint8_t> &file = io.files[s->path];
    if (count == 0 && !io.shortened_) {
      if (io.endOnEmptyWrite && file.size() > static_cast<size_t>(s->position)) file.resize(static_cast<size_t>(s->position));
      return io.Leave(RC_OK);
    }
    size_t end = static_cast<size_t>(s->position) + static_cast<size_t>(count);
    if (file.size() < end) file.resize(end, 0);
    if (count > 0) memcpy(file.data() + s->position, buffer, static_cast<size_t>(count));
    s->position += count;
    return io.WriteResult(RC_OK);
  }
  static int32_t ZAN_CALL Read(int32_t handle, void *buffer, int32_t count) {
    MemoryIo &io = Get();
    PlatformFaultPause ours;  // the table's own memory is not the driver's to fail
    IoCall call(kSlotRead);
    call.handle = handle, call.count = count;
    if (io.Enter(call, &count)) return io.faultCode_;
    io.shortened_ = false;  // a short read is a success with fewer bytes
    Stream *s = io.Find(handle);
    if (!s) return io.Leave(RC_BAD_HANDLE);
    if (count < 0) return io.Leave(RC_BAD_PARAMETER);
    const std::vector<uint8_t> &file = io.files[s->path];
    int64_t left = static_cast<int64_t>(file.size()) - s->position;
    int32_t n = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>({left, count, io.readLimit})));
    if (n > 0) memcpy(buffer, file.data() + s->position, static_cast<size_t>(n));
    s->position += n;
    return io.Leave(n);
  }
  static int32_t ZAN_CALL Seek(int32_t handle, int32_t offset, int32_t origin) {
    MemoryIo &io = Get();
    PlatformFaultPause ours;  // the table's own memory is not the driver's to fail
    IoCall call(kSlotSeek);
    call.handle = handle, call.offset = offset, call.origin = origin;
    if (io.Enter(call)) return io.faultCode_;
    Stream *s = io.Find(handle);
    if (!s) return io.Leave(RC_BAD_HANDLE);
    int64_t base = origin == 0 ? 0 : origin == 1 ? s->position : static_cast<int64_t>(io.files[s->path].size());
    if (origin < 0 || origin > 2) return io.Leave(RC_BAD_PARAMETER);
    int64_t target = base + offset;
    if (target < 0 || target > 0x7FFFFFFF) return io.Leave(RC_SEEK_FAILED);
    s->position = static_cast<int32_t>(target);
    return io.Leave(s->position);
  }

  std::vector<Stream> streams_;
  uint32_t faultCountdown_ = 0;
  uint32_t faultSlots_ = 0;
  int32_t faultCode_ = 0;
  bool faultRepeat_ = false;
  bool faultFired_ = false;
  bool faultShort_ = false;  // the armed fault halves a transfer instead of failing it
  bool shortened_ = false;   // the write under way was halved
};

}  // namespace zantest

#endif  // ZAN_TESTS_SUPPORT_MEMORY_IO_H
