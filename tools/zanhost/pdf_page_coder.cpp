// The coding of PDF page images on worker threads. Only reading the input stays on the caller's
// thread (the driver's document is not shared between threads); decoding a page and coding its
// image need nothing but the page.
#include "pdf_page_coder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "tiff_io.h"

namespace zanhost {

namespace {

constexpr unsigned kMostWorkers = 4;  // enough to keep ahead of the writer; each holds a page

int32_t SamplesOf(const PdfPageShape &s) { return s.kind == PixelKind::Colour ? 3 : 1; }

// Rows of one-byte values packed at bits per value, each row ending on a byte boundary.
std::vector<uint8_t> PackedRows(const Image &image, int32_t bits) {
  const size_t width = size_t(image.width), rowBytes = (width * size_t(bits) + 7) / 8;
  std::vector<uint8_t> out(rowBytes * size_t(image.height), 0);
  for (size_t y = 0; y < size_t(image.height); ++y) {
    const uint8_t *row = image.pixels.data() + y * width;
    uint8_t *line = out.data() + y * rowBytes;
    for (size_t x = 0; x < width; ++x) {
      const size_t bit = x * size_t(bits);
      line[bit / 8] = uint8_t(line[bit / 8] | ((row[x] & ((1u << bits) - 1)) << (8 - bits - bit % 8)));
    }
  }
  return out;
}

// Rows of 8-bit samples under the PNG Sub predictor: each row its tag, then each sample less
// the one a pixel before it.
std::vector<uint8_t> SubPredicted(const Image &image, int32_t samples) {
  const size_t rowBytes = size_t(image.width) * size_t(samples), step = size_t(samples);
  std::vector<uint8_t> out((rowBytes + 1) * size_t(image.height), 0);
  for (size_t y = 0; y < size_t(image.height); ++y) {
    const uint8_t *row = image.pixels.data() + y * rowBytes;
    uint8_t *line = out.data() + y * (rowBytes + 1);
    line[0] = 1;
    for (size_t i = 0; i < rowBytes; ++i) line[i + 1] = uint8_t(row[i] - (i >= step ? row[i - step] : 0));
  }
  return out;
}

std::vector<uint8_t> Deflated(const std::vector<uint8_t> &data, const std::string &where) {
  uLongf size = compressBound(uLong(data.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, data.data(), uLong(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    FailPlain("cannot compress a page's image", where);
  out.resize(size);
  return out;
}

bool SameShape(const PdfPageShape &a, const PdfPageShape &b) {
  return a.width == b.width && a.height == b.height && a.kind == b.kind && a.bits == b.bits && a.palette == b.palette;
}

}  // namespace

bool UsesSubPredictor(const PdfPageShape &shape) {
  return shape.kind == PixelKind::Grey || shape.kind == PixelKind::Colour;
}

PdfPageCoder::PdfPageCoder(const std::vector<PdfPageShape> &shapes, std::function<MakeImage(size_t)> readPage,
                           std::string where)
    : shapes_(shapes), readPage_(std::move(readPage)), where_(std::move(where)) {
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, kMostWorkers);
  ahead_ = workers;
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

PdfPageCoder::~PdfPageCoder() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread &t : workers_) t.join();
}

std::vector<uint8_t> PdfPageCoder::Take(size_t page) {
  // The input is read in page order, on this thread only; a page that cannot be read fails
  // here, ahead of the pages before it, which no longer matter.
  while (read_ < shapes_.size() && read_ <= page + ahead_) {
    MakeImage make = readPage_(read_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.emplace_back(read_, std::move(make));
    }
    ++read_;
    changed_.notify_all();
  }
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return done_.count(page) != 0; });
  Coded coded = std::move(done_.at(page));
  done_.erase(page);
  if (coded.failure) throw *coded.failure;
  return std::move(coded.bytes);
}

void PdfPageCoder::Work() {
  for (;;) {
    std::pair<size_t, MakeImage> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    Coded coded;
    try {
      coded.bytes = Code(job.first, job.second);
    } catch (const Failure &f) {
      coded.failure = std::make_unique<Failure>(f);
    } catch (const std::exception &e) {  // out of memory, as a rule
      coded.failure = std::make_unique<Failure>(Failure{std::string("cannot code a page (") + e.what() + ")", 0, where_, ""});
    }
    job.second = nullptr;  // the page's coded input goes before the next is taken
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_.emplace(job.first, std::move(coded));
    }
    changed_.notify_all();
  }
}

std::vector<uint8_t> PdfPageCoder::Code(size_t page, const MakeImage &make) const {
  const PdfPageShape &shape = shapes_[page];
  const Image image = make();
  if (!SameShape(ShapeOf(image), shape)) FailPlain("a page changed while the PDF was written", where_);
  if (shape.kind == PixelKind::Bilevel) return EncodeGroup4(image, where_);
  return Deflated(shape.kind == PixelKind::Palette ? PackedRows(image, shape.bits) : SubPredicted(image, SamplesOf(shape)),
                  where_);
}

}  // namespace zanhost
