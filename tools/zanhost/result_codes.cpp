// Names and meanings of result codes, and the one-line form of a failure.
#include "result_codes.h"

#include "failure.h"
#include "znpcx.h"

namespace zanhost {

namespace {

struct CodeRow {
  int32_t code;
  const char *name;
  const char *meaning;
};

const CodeRow kCodes[] = {
    {RC_SHORT_READ, "RC_SHORT_READ", "a read delivered fewer bytes than asked"},
    {RC_BAD_FORMAT, "RC_BAD_FORMAT", "not a PCX or DCX document the driver accepts"},
    {RC_NO_MEMORY, "RC_NO_MEMORY", "a memory allocation failed"},
    {RC_BAD_PARAMETER, "RC_BAD_PARAMETER", "a page number or argument out of range"},
    {RC_TAG_MISSING, "RC_TAG_MISSING", "a document tag needed for the open is missing"},
    {RC_WRITE_FAILED, "RC_WRITE_FAILED", "a write failed"},
    {RC_CLOSE_FAILED, "RC_CLOSE_FAILED", "closing a file failed"},
    {RC_CREATE_FAILED, "RC_CREATE_FAILED", "creating a file failed"},
    {RC_DISK_FULL, "RC_DISK_FULL", "the disk is full or a write was short"},
    {RC_BAD_HANDLE, "RC_BAD_HANDLE", "the system reports an invalid handle"},
    {RC_ACCESS_DENIED, "RC_ACCESS_DENIED", "access denied, or a write to a URL"},
    {RC_FILE_NOT_FOUND, "RC_FILE_NOT_FOUND", "no such file or path"},
    {RC_OPEN_FAILED, "RC_OPEN_FAILED", "opening the file or URL failed"},
    {RC_SEEK_FAILED, "RC_SEEK_FAILED", "a seek failed or fell short of its target"},
    {RC_NOT_AVAILABLE, "RC_NOT_AVAILABLE", "a function the driver needs is missing"},
    {RC_READ_PAST_END, "RC_READ_PAST_END", "a page read starts at or after the page's end"},
    {RC_TOO_MANY_FILES, "RC_TOO_MANY_FILES", "too many open files, or a related system condition"},
    {RC_DELETE_FAILED, "RC_DELETE_FAILED", "deleting a file failed"},
    {RC_LOCK_VIOLATION, "RC_LOCK_VIOLATION", "the system reports a lock violation"},
    {RC_SHARING_EXCEEDED, "RC_SHARING_EXCEEDED", "the sharing buffer is exceeded"},
    {RC_READ_FAILED, "RC_READ_FAILED", "a read failed"},
    {RC_CORE_TOO_OLD, "RC_CORE_TOO_OLD", "the core library is older than 51.180"},
    {RC_PAGE_RANGE, "RC_PAGE_RANGE", "a page other than 1 asked of a PCX document"},
    {RC_X_RANGE, "RC_X_RANGE", "horizontal position or extent out of range"},
    {RC_Y_RANGE, "RC_Y_RANGE", "vertical position or extent out of range"},
    {ZANT_E_NULL, "ZANT_E_NULL", "a null tag list, tag or buffer"},
    {ZANT_E_RANGE, "ZANT_E_RANGE", "a tag index or count out of range"},
    {ZANT_E_TYPE, "ZANT_E_TYPE", "a tag value type the core library does not know"},
    {ZANT_E_IN_LIST, "ZANT_E_IN_LIST", "the tag already belongs to a list"},
    {PCX_RLE_E_NULL, "PCX_RLE_E_NULL", "a null buffer given to the codec"},
    {PCX_RLE_E_LAYOUT, "PCX_RLE_E_LAYOUT", "a scan-line layout the codec does not handle"},
    {PCX_RLE_E_SPACE, "PCX_RLE_E_SPACE", "a codec buffer is too small"},
    {PCX_RLE_E_TRUNCATED, "PCX_RLE_E_TRUNCATED", "the coded data ends before the last scan line"},
};

const CodeRow *Find(int32_t code) {
  for (const CodeRow &row : kCodes)
    if (row.code == code) return &row;
  return nullptr;
}

}  // namespace

const char *ResultName(int32_t code) {
  const CodeRow *row = Find(code);
  return row ? row->name : nullptr;
}

const char *ResultMeaning(int32_t code) {
  const CodeRow *row = Find(code);
  return row ? row->meaning : nullptr;
}

std::string DescribeFailure(const Failure &f) {
  std::string line = f.file.empty() ? f.what : f.file + ": " + f.what;
  if (f.code != 0) {
    const char *name = ResultName(f.code);
    line += std::string(": ") + (name ? name : "unknown result") + " (" + std::to_string(f.code) + ")";
    if (const char *meaning = ResultMeaning(f.code)) line += std::string(": ") + meaning;
  }
  return line;
}

}  // namespace zanhost
