// Documents and pages through the driver's entry table.
#include "document.h"

#include <algorithm>

#include "failure.h"

namespace zanhost {

namespace {

constexpr int32_t kAccessRead = 0;       // open mode bits 0-1: read only
constexpr int32_t kAccessReadWrite = 2;  // read and write
constexpr size_t kReadPiece = 1 << 16;       // the first read when the page's extent is not known
constexpr size_t kLargestFirstRead = 1 << 24;  // a damaged table may claim any extent
constexpr int32_t kWritePiece = 1 << 20;

}  // namespace

Document::Document(const Driver &driver, const std::string &name, const std::string &shown)
    : driver_(driver), shown_(shown) {
  int32_t rc = driver_.pcxNew(&doc_);
  if (rc != RC_OK) Fail("cannot create a driver document", rc, shown_);
  SetFileName(name);
}

void Document::SetFileName(const std::string &name) {
  ZantTag *tag = TagListFind(driver_.docTags(doc_), TAG_FILE_NAME);
  // The name travels as 8-bit text with its closing NUL.
  const int32_t count = static_cast<int32_t>(name.size()) + 1;
  int32_t rc = TagSetCount(tag, count);
  if (rc == 0) rc = TagSetValues(tag, 0, ZANT_TYPE_ASCII, count, name.c_str());
  if (rc != 0) Fail("cannot set the file name tag", rc, shown_);
}

void Document::Rebind(const std::string &name, const std::string &shown) {
  if (open_) Fail("cannot bind an open document to another file", RC_BAD_PARAMETER, shown_);
  shown_ = shown;
  disk_.clear();
  size_ = -1;
  offsets_.clear();
  sortedOffsets_.clear();
  nextHint_ = 0;
  SetFileName(name);
}

Document::~Document() {
  if (const int32_t rc = CloseOnce()) driver_.untold.push_back(DescribeFailure({"cannot finish the file", rc, shown_, ""}));
  if (doc_) driver_.pcxFree(doc_);
}

void Document::SetLongTag(int32_t number, int32_t value) {
  int32_t rc = TagSetValue(TagListFind(driver_.docTags(doc_), number), value);
  if (rc != 0) Fail("cannot set document tag " + std::to_string(number), rc, shown_);
}

void Document::OpenExisting(bool forWriting) {
  SetLongTag(TAG_OPEN_MODE, forWriting ? kAccessReadWrite : kAccessRead);
  int32_t rc = driver_.docOpen(doc_);
  if (rc != RC_OK) Fail("cannot open", rc, shown_);
  open_ = true;
}

void Document::Create(int32_t format, int32_t tableCapacity) {
  SetLongTag(TAG_FILE_FORMAT, format);
  if (format == FORMAT_DCX) SetLongTag(TAG_MAX_PAGES, tableCapacity);
  SetLongTag(TAG_OPEN_MODE, OPEN_CREATE | OPEN_REPLACE | kAccessReadWrite);
  int32_t rc = driver_.docOpen(doc_);
  if (rc != RC_OK) Fail("cannot create", rc, shown_);
  open_ = true;
}

int32_t Document::Format() const {
  int32_t format = 0;
  TagGetValue(TagListFind(driver_.docTags(doc_), TAG_FILE_FORMAT), &format);
  return format;
}

int32_t Document::PageCount() const { return driver_.docPageCount(doc_); }

void Document::DeletePages(int32_t first, int32_t last) { driver_.docPageDelete(doc_, first, last); }

int32_t Document::TableCapacity() const {
  int32_t capacity = 1;
  if (Format() == FORMAT_DCX) TagGetValue(TagListFind(driver_.docTags(doc_), TAG_MAX_PAGES), &capacity);
  return capacity;
}

std::vector<int32_t> Document::PageOffsets() const {
  ZantTag *tag = TagListFind(driver_.docTags(doc_), TAG_PAGE_OFFSETS);
  int32_t count = 0;
  if (TagGetCount(tag, &count) != 0 || count < 0) count = 0;
  std::vector<int32_t> offsets(size_t(count), 0);
  if (!offsets.empty() && TagGetValues(tag, 0, ZANT_TYPE_LONG, int32_t(offsets.size()), offsets.data()) != 0)
    offsets.clear();
  return offsets;
}

int64_t Document::PageExtent(int32_t number) {
  if (offsets_.empty()) {  // the format is asked once: a directory taken is a DCX's
    if (Format() != FORMAT_DCX) return size_;
    offsets_ = PageOffsets();
    sortedOffsets_ = offsets_;
    if (!std::is_sorted(sortedOffsets_.begin(), sortedOffsets_.end()))
      std::sort(sortedOffsets_.begin(), sortedOffsets_.end());
  }
  if (number < 1 || size_t(number) >= offsets_.size()) return -1;
  const int32_t start = offsets_[size_t(number)];
  // Pages read in turn find the next start just after the last one found, without a search.
  const auto first = sortedOffsets_.begin(), last = sortedOffsets_.end();
  auto next = first + std::min(nextHint_, sortedOffsets_.size());
  if (next == last || *next <= start || (next != first && *(next - 1) > start))
    next = std::upper_bound(first, last, start);
  nextHint_ = size_t(next - first) + 1;
  const int64_t end = next != last ? *next : size_;
  return end < start ? -1 : end - start;
}

int32_t Document::CloseOnce() {
  if (!open_) return RC_OK;
  open_ = false;
  // The close itself always succeeds; a failed compaction, table rewrite or file close is told
  // only by the last error, so a written file that did not reach the disk would pass as written.
  const int32_t before = driver_.error(doc_);
  driver_.docClose(doc_);
  const int32_t after = driver_.error(doc_);
  return after != before && after != RC_OK ? after : RC_OK;
}

void Document::Close() {
  if (const int32_t rc = CloseOnce()) Fail("cannot finish the file", rc, shown_);
}

Page::Page(Document &doc, int32_t number, int32_t mode) : doc_(doc), number_(number) {
  int32_t rc = doc_.driver().pageOpen(doc_.raw(), &page_, number, mode);
  if (rc != RC_OK) {
    page_ = nullptr;
    Fail("cannot open page " + std::to_string(number), rc, doc_.shown());
  }
}

Page::~Page() {
  if (page_) doc_.driver().pageClose(page_);
}

std::string Page::Where() const { return "page " + std::to_string(number_); }

ZantTagList *Page::Tags() const { return doc_.driver().pageTags(page_); }

void Page::ReadInto(std::vector<uint8_t> &buffer, int64_t extent) {
  // A first read larger than the page's data ends short, so that the page's end is met without
  // a failing read after it.
  size_t want = extent > 0 ? size_t(std::min<int64_t>(extent, int64_t(kLargestFirstRead))) + 1 : kReadPiece;
  size_t at = 0;
  for (;;) {
    if (buffer.size() < at + want) buffer.resize(at + want);
    const int32_t asked = int32_t(std::min<size_t>(want, 0x7FFFFFFF));
    int32_t n = doc_.driver().pageRead(page_, buffer.data() + at, asked);
    if (n < 0) {
      int32_t rc = doc_.driver().error(doc_.raw());
      if (rc == RC_READ_PAST_END) break;  // the page's end, met on a piece boundary
      Fail("cannot read " + Where(), rc, doc_.shown());
    }
    at += size_t(n);
    if (n < asked) break;  // a read stops short only at the page's end
    want = std::max(want, at);  // the extent was not known or too small: grow by doubling
  }
  buffer.resize(at);
}

void Page::Write(const std::vector<uint8_t> &bytes) {
  size_t at = 0;
  do {
    int32_t n = static_cast<int32_t>(std::min<size_t>(bytes.size() - at, kWritePiece));
    if (doc_.driver().pageWrite(page_, bytes.data() + at, n) < 0)
      Fail("cannot write " + Where(), doc_.driver().error(doc_.raw()), doc_.shown());
    at += static_cast<size_t>(n);
  } while (at < bytes.size());
}

void Page::Close() {
  PcxPage *page = page_;
  page_ = nullptr;
  int32_t rc = doc_.driver().pageClose(page);
  if (rc != RC_OK) Fail("cannot close " + Where(), rc, doc_.shown());
}

}  // namespace zanhost
