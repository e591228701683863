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
#include "raster.h"

namespace zanhost {

// What a page's image will be, known before its pixels are: the page and image dictionaries are
// built first, the pixels decoded only when the writer reaches them.
struct PdfPageShape {
  int32_t width = 0, height = 0;
  PixelKind kind = PixelKind::Colour;
  int32_t bits = 8;
  std::vector<Rgb> palette;
  int32_t xDpi = 0, yDpi = 0;  // 0 when not known
};

// The shape of an image.
PdfPageShape ShapeOf(const Image &image);

// True when a page's Flate data is under the PNG "Sub" predictor: grey and colour pages, whose
// neighbouring samples differ little (the TIFF output uses the horizontal predictor for them).
bool UsesSubPredictor(const PdfPageShape &shape);

// Codes the images of pages in order: readPage(i, data), called on the caller's thread and in
// page order, reads page i's coded bytes into data and returns the function that makes its image
// of them (into the image it is given, whose buffers it may reuse), which runs on a worker thread
// with the coding. A few pages are read ahead of the one asked for, so memory holds a few pages
// whatever their number; the buffers of a page (its coded bytes, pixels, image data) serve again
// for a later one, so that after many pages the coder holds what it held after its first few.
// Bi-level pages become Group 4 codes, palette pages packed rows and grey and colour pages
// predicted rows, both zlib-compressed.
class PdfPageCoder {
 public:
  using MakeImage = std::function<void(const std::vector<uint8_t> &data, Image *image)>;
  using ReadPage = std::function<MakeImage(size_t page, std::vector<uint8_t> *data)>;
  PdfPageCoder(const std::vector<PdfPageShape> &shapes, ReadPage readPage, std::string where);
  ~PdfPageCoder();
  PdfPageCoder(const PdfPageCoder &) = delete;
  PdfPageCoder &operator=(const PdfPageCoder &) = delete;

  // Reads the first pages and sets them coding, so that they are under way before the writer
  // is ready. Throws the Failure of reading one.
  void Start();

  // Hands page page's coded data to out; pages are asked for in order, each once. Throws the
  // Failure that reading or coding the page met.
  void Write(size_t page, const std::function<void(const uint8_t *data, size_t size)> &out);

 private:
  struct Job {
    size_t page = 0;
    MakeImage make;
    std::vector<uint8_t> data;  // the page's coded bytes
  };
  struct Coded {
    std::vector<uint8_t> bytes;
    std::unique_ptr<Failure> failure;
  };
  struct Scratch;  // a worker's buffers
  void ReadUpTo(size_t page);
  void Work();
  void Code(const Job &job, Scratch &scratch, std::vector<uint8_t> *out) const;

  const std::vector<PdfPageShape> &shapes_;
  ReadPage readPage_;
  std::string where_;
  size_t read_ = 0;  // pages handed to the workers so far
  size_t ahead_;     // pages read ahead of the one taken
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> queue_;         // read, not yet coded
  std::map<size_t, Coded> done_;  // coded, not yet taken
  // Buffers of pages already coded and written, for the next pages: once there are as many as
  // pages in flight, a page takes no new memory for its coded bytes or its image data.
  std::vector<std::vector<uint8_t>> spareInput_, spareOutput_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace zanhost

#endif  // ZANHOST_PDF_PAGE_CODER_H
