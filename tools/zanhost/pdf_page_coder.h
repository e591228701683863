// pdf_page_coder.h: the image data of a PDF's pages, coded on worker threads while the pages
// before them are written.
#ifndef ZANHOST_PDF_PAGE_CODER_H
#define ZANHOST_PDF_PAGE_CODER_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "failure.h"
#include "pdf_output.h"

namespace zanhost {

// True when a page's Flate data is under the PNG "Sub" predictor: grey and colour pages, whose
// neighbouring samples differ little (the TIFF output uses the horizontal predictor for them).
bool UsesSubPredictor(const PdfPageShape &shape);

// Codes the images of pages in order: readPage(i), called on the caller's thread and in page
// order, reads what page i needs and returns the function that makes its image, which runs on
// a worker thread with the coding. A few pages are read ahead of the one asked for, so memory
// holds a few pages whatever their number. Bi-level pages become Group 4 codes, palette pages
// packed rows and grey and colour pages predicted rows, both zlib-compressed.
class PdfPageCoder {
 public:
  using MakeImage = std::function<Image()>;
  PdfPageCoder(const std::vector<PdfPageShape> &shapes, std::function<MakeImage(size_t)> readPage,
               std::string where);
  ~PdfPageCoder();
  PdfPageCoder(const PdfPageCoder &) = delete;
  PdfPageCoder &operator=(const PdfPageCoder &) = delete;

  // Page page's coded data; pages are asked for in order, each once. Throws the Failure that
  // reading or coding the page met.
  std::vector<uint8_t> Take(size_t page);

 private:
  struct Coded {
    std::vector<uint8_t> bytes;
    std::unique_ptr<Failure> failure;
  };
  void Work();
  std::vector<uint8_t> Code(size_t page, const MakeImage &make) const;

  const std::vector<PdfPageShape> &shapes_;
  std::function<MakeImage(size_t)> readPage_;
  std::string where_;
  size_t read_ = 0;  // pages handed to the workers so far
  size_t ahead_;     // pages read ahead of the one taken
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<size_t, MakeImage>> queue_;  // read, not yet coded
  std::map<size_t, Coded> done_;                    // coded, not yet taken
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace zanhost

#endif  // ZANHOST_PDF_PAGE_CODER_H
