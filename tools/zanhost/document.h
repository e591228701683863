// document.h: a driver document and its pages, as a host drives them through DriverFns.
#ifndef ZANHOST_DOCUMENT_H
#define ZANHOST_DOCUMENT_H

#include <cstdint>
#include <string>
#include <vector>

#include "driver.h"

namespace zanhost {

// One driver instance bound to one file. The destructor frees it (closing what is open).
class Document {
 public:
  // name: what the driver opens; shown: the file as messages name it.
  Document(const Driver &driver, const std::string &name, const std::string &shown);
  ~Document();
  Document(const Document &) = delete;
  Document &operator=(const Document &) = delete;

  // Binds the closed document to another file, as a new one would be (the driver reopens a
  // closed document): a run of files read in turn makes and frees one driver document, not one
  // each.
  void Rebind(const std::string &name, const std::string &shown);
  // Opens an existing file, for reading or for reading and writing; never creates one.
  void OpenExisting(bool forWriting);
  // Creates the file anew as a PCX or DCX document (FORMAT_PCX or FORMAT_DCX), replacing any;
  // a DCX gets a page table of tableCapacity entries.
  void Create(int32_t format, int32_t tableCapacity = 1024);
  // The format found at open, or asked at create.
  int32_t Format() const;
  int32_t PageCount() const;
  // The driver's last failure code on this document (RC_OK for none since it was made).
  int32_t LastError() const { return driver_.error(doc_); }
  // The entries of the DCX page table (after open or create); 1 for a PCX document.
  int32_t TableCapacity() const;
  // The file offset of each page's header, entry i for page i (entry 0 unused).
  std::vector<int32_t> PageOffsets() const;
  // The most bytes page number can hold, from where its header lies to the next page or the
  // file's end; -1 when neither is known. For a document opened for reading: the directory is
  // taken once, at the first call.
  int64_t PageExtent(int32_t number);
  // Deletes pages first to last; they leave the file when the document closes.
  void DeletePages(int32_t first, int32_t last);
  // Closes the pages and the file; throws a Failure when the driver reports that the close
  // failed (a compaction, table rewrite or file close that went wrong). A document still open
  // when it is destroyed is closed there, and a failed close is left for the command runner.
  void Close();

  // Where the file's bytes can be looked at by the tool itself: a local file and its size.
  void SetLocalFile(const std::string &disk, int64_t size) {
    disk_ = disk;
    size_ = size;
  }
  const std::string &localFile() const { return disk_; }

  const Driver &driver() const { return driver_; }
  PcxDocument *raw() const { return doc_; }
  const std::string &shown() const { return shown_; }

 private:
  void SetLongTag(int32_t number, int32_t value);
  void SetFileName(const std::string &name);
  // Closes the file once: the code of a failed close, or RC_OK.
  int32_t CloseOnce();
  const Driver &driver_;
  PcxDocument *doc_ = nullptr;
  bool open_ = false;  // opened or created, and not closed yet
  std::string shown_;
  std::string disk_;  // empty for a URL
  int64_t size_ = -1;
  std::vector<int32_t> offsets_;        // the directory, by page number
  std::vector<int32_t> sortedOffsets_;  // the same, ascending, for the next page's start
  size_t nextHint_ = 0;                 // where in sortedOffsets_ the next lookup looks first
};

// One open page. The destructor closes it when Close was not called.
class Page {
 public:
  Page(Document &doc, int32_t number, int32_t mode);
  ~Page();
  Page(const Page &) = delete;
  Page &operator=(const Page &) = delete;

  ZantTagList *Tags() const;
  // Every coded byte of the page, read to its end into buffer, which is reused from page to page
  // and sized from the page's extent (-1 when not known).
  void ReadInto(std::vector<uint8_t> &buffer, int64_t extent);
  // Appends coded bytes (the first write also writes the header).
  void Write(const std::vector<uint8_t> &bytes);
  // Closes the page, which writes the final header (and palette) of a written page.
  void Close();
  int32_t number() const { return number_; }

 private:
  std::string Where() const;
  Document &doc_;
  PcxPage *page_ = nullptr;
  int32_t number_;
};

}  // namespace zanhost

#endif  // ZANHOST_DOCUMENT_H
