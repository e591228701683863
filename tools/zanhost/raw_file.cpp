// Reading a file's stored bytes through the table of built-in I/O functions the driver hands out.
#include "raw_file.h"

#include <memory>

#include "failure.h"
#include "locations.h"
#include "reasons.h"
#include "standard_input.h"

namespace zanhost {

namespace {

constexpr int32_t kPiece = 1 << 20;
constexpr int32_t kOpenReadOnly = 0;  // access bits 0: read; sharing bits 0: deny none

}  // namespace

std::vector<uint8_t> ReadRawFile(const Driver &driver, const std::string &arg) {
  Location loc = Classify(InputPath(arg));
  loc.shown = arg;
  StageInput(loc);
  PcxDocument *doc = nullptr;
  int32_t rc = driver.pcxNew(&doc);
  if (rc != RC_OK) Fail("cannot create a driver document", rc, arg);
  IOFns io = {};
  driver.getIOFns(doc, &io);  // the ANSI (version-3) form of the built-in table
  driver.pcxFree(doc);
  if (!io.open || !io.read || !io.close) FailPlain("the driver hands out no I/O table", arg);

  if (loc.where == Where::Url) HoldInternetLibrary(driver);
  int32_t handle = io.open(loc.driver.c_str(), 0, 0, nullptr, kOpenReadOnly);
  if (handle < 0) {
    Failure f{"cannot open", handle, arg, ""};
    ExplainOpenFailure(f, loc, false);
    throw f;
  }
  std::vector<uint8_t> bytes;
  // A file of known size is read into room for its bytes and one more (to meet its end), so
  // that a read past its last byte is one the sanitizers see; others grow by pieces.
  const int64_t known = LocalSize(loc);
  if (known >= 0 && known < int64_t{0x7FFFFFFF} - kPiece) bytes.reserve(size_t(known) + 1);
  for (;;) {
    size_t at = bytes.size();
    if (at > size_t{0x7FFFFFFF} - kPiece) {
      io.close(handle);
      FailPlain("the file is larger than 2 GB, which a PCX or DCX offset cannot reach", arg);
    }
    const int32_t piece = bytes.capacity() > at ? int32_t(bytes.capacity() - at) : kPiece;
    bytes.resize(at + size_t(piece));
    int32_t n = io.read(handle, bytes.data() + at, piece);
    if (n < 0) {
      io.close(handle);
      Fail("cannot read", n, arg);
    }
    bytes.resize(at + static_cast<size_t>(n));
    if (n == 0) break;
  }
  io.close(handle);
  return bytes;
}

}  // namespace zanhost
