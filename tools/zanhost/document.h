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

  // Opens an existing file, for reading or for reading and writing; never creates one.
  void OpenExisting(bool forWriting);
  // Creates the file anew as a PCX or DCX document (FORMAT_PCX or FORMAT_DCX), replacing any.
  void Create(int32_t format);
  // The format found at open, or asked at create.
  int32_t Format() const;
  int32_t PageCount() const;
  // Deletes pages first to last; they leave the file when the document closes.
  void DeletePages(int32_t first, int32_t last);
  // Closes the pages and the file. The driver reports no failure here.
  void Close();

  const Driver &driver() const { return driver_; }
  PcxDocument *raw() const { return doc_; }
  const std::string &shown() const { return shown_; }

 private:
  void SetLongTag(int32_t number, int32_t value);
  const Driver &driver_;
  PcxDocument *doc_ = nullptr;
  std::string shown_;
};

// One open page. The destructor closes it when Close was not called.
class Page {
 public:
  Page(Document &doc, int32_t number, int32_t mode);
  ~Page();
  Page(const Page &) = delete;
  Page &operator=(const Page &) = delete;

  ZantTagList *Tags() const;
  // Every coded byte of the page, read to its end.
  std::vector<uint8_t> ReadAll();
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
