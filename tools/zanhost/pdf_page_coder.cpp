// The coding of PDF page images on worker threads. Only reading the input stays on the caller's
// thread (the driver's document is not shared between threads); decoding a page and coding its
// image need nothing but the page.
#include "pdf_page_coder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "group4_page.h"

namespace zanhost {

namespace {

constexpr unsigned kMostWorkers = 4;  // enough to keep ahead of the writer; each holds a page

int32_t SamplesOf(const PdfPageShape &s) { return s.kind == PixelKind::Colour ? 3 : 1; }

// Rows of one-byte values packed at bits per value into out, each row ending on a byte boundary.
void PackedRows(const Image &image, int32_t bits, std::vector<uint8_t> *out) {
  const size_t width = size_t(image.width), rowBytes = (width * size_t(bits) + 7) / 8;
  out->assign(rowBytes * size_t(image.height), 0);
  for (size_t y = 0; y < size_t(image.height); ++y) {
    const uint8_t *row = image.pixels.data() + y * width;
    uint8_t *line = out->data() + y * rowBytes;
    for (size_t x = 0; x < width; ++x) {
      const size_t bit = x * size_t(bits);
      line[bit / 8] = uint8_t(line[bit / 8] | ((row[x] & ((1u << bits) - 1)) << (8 - bits - bit % 8)));
    }
  }
}

// Rows of 8-bit samples under the PNG Sub predictor into out: each row its tag, then each sample
// less the one a pixel before it.
void SubPredicted(const Image &image, int32_t samples, std::vector<uint8_t> *out) {
  const size_t rowBytes = size_t(image.width) * size_t(samples), step = size_t(samples);
  out->resize((rowBytes + 1) * size_t(image.height));
  for (size_t y = 0; y < size_t(image.height); ++y) {
    const uint8_t *row = image.pixels.data() + y * rowBytes;
    uint8_t *line = out->data() + y * (rowBytes + 1);
    line[0] = 1;
    for (size_t i = 0; i < rowBytes; ++i) line[i + 1] = uint8_t(row[i] - (i >= step ? row[i - step] : 0));
  }
}

void Deflate(const std::vector<uint8_t> &data, const std::string &where, std::vector<uint8_t> *out) {
  uLongf size = compressBound(uLong(data.size()));
  out->resize(size);
  if (compress2(out->data(), &size, data.data(), uLong(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    FailPlain("cannot compress a page's image", where);
  out->resize(size);
}

bool SameShape(const PdfPageShape &a, const PdfPageShape &b) {
  return a.width == b.width && a.height == b.height && a.kind == b.kind && a.bits == b.bits && a.palette == b.palette;
}

}  // namespace

// What a worker keeps between pages: the page's pixels and the rows made of them for Flate.
struct PdfPageCoder::Scratch {
  Image image;
  std::vector<uint8_t> rows;
};

PdfPageShape ShapeOf(const Image &image) {
  PdfPageShape s;
  s.width = image.width;
  s.height = image.height;
  s.kind = image.kind;
  s.bits = image.bits;
  if (image.kind == PixelKind::Palette) s.palette = image.palette;
  s.xDpi = image.xDpi;
  s.yDpi = image.yDpi;
  return s;
}

bool UsesSubPredictor(const PdfPageShape &shape) {
  return shape.kind == PixelKind::Grey || shape.kind == PixelKind::Colour;
}

PdfPageCoder::PdfPageCoder(const std::vector<PdfPageShape> &shapes, ReadPage readPage, std::string where)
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

void PdfPageCoder::Start() { ReadUpTo(0); }

void PdfPageCoder::ReadUpTo(size_t page) {
  // The input is read in page order, on this thread only; a page that cannot be read fails
  // here, ahead of the pages before it, which no longer matter.
  while (read_ < shapes_.size() && read_ <= page + ahead_) {
    Job job;
    job.page = read_;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!spareInput_.empty()) {
        job.data = std::move(spareInput_.back());
        spareInput_.pop_back();
      }
    }
    job.make = readPage_(read_, &job.data);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(job));
    }
    ++read_;
    changed_.notify_all();
  }
}

void PdfPageCoder::Write(size_t page, const std::function<void(const uint8_t *, size_t)> &out) {
  ReadUpTo(page);
  Coded coded;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return done_.count(page) != 0; });
    coded = std::move(done_.at(page));
    done_.erase(page);
  }
  if (coded.failure) throw *coded.failure;
  out(coded.bytes.data(), coded.bytes.size());
  std::lock_guard<std::mutex> lock(mutex_);
  spareOutput_.push_back(std::move(coded.bytes));
}

void PdfPageCoder::Work() {
  Scratch scratch;
  for (;;) {
    Job job;
    Coded coded;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      if (!spareOutput_.empty()) {
        coded.bytes = std::move(spareOutput_.back());
        spareOutput_.pop_back();
      }
    }
    try {
      Code(job, scratch, &coded.bytes);
    } catch (const Failure &f) {
      coded.failure = std::make_unique<Failure>(f);
    } catch (const std::exception &e) {  // out of memory, as a rule
      coded.failure = std::make_unique<Failure>(Failure{std::string("cannot code a page (") + e.what() + ")", 0, where_, ""});
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_.emplace(job.page, std::move(coded));
      spareInput_.push_back(std::move(job.data));
    }
    changed_.notify_all();
  }
}

void PdfPageCoder::Code(const Job &job, Scratch &scratch, std::vector<uint8_t> *out) const {
  const PdfPageShape &shape = shapes_[job.page];
  job.make(job.data, &scratch.image);
  const Image &image = scratch.image;
  if (!SameShape(ShapeOf(image), shape)) FailPlain("a page changed while the PDF was written", where_);
  if (shape.kind == PixelKind::Bilevel) return EncodeGroup4(image, out);
  if (shape.kind == PixelKind::Palette)
    PackedRows(image, shape.bits, &scratch.rows);
  else
    SubPredicted(image, SamplesOf(shape), &scratch.rows);
  Deflate(scratch.rows, where_, out);
}

}  // namespace zanhost
