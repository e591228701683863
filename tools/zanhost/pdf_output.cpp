// PDF output with qpdf: qpdf builds the objects, the cross-reference and the trailer; this file
// only says what each page holds. Image data is made while qpdf writes, a few pages ahead of it
// (pdf_page_coder.cpp).
#include "pdf_output.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>

#include "failure.h"
#include "image_depth.h"
#include "pdf_page_coder.h"
#include "temp_files.h"

namespace zanhost {

namespace {

using Object = QPDFObjectHandle;

int32_t DpiOrDefault(int32_t dpi, int32_t other, PixelKind kind) {
  if (dpi > 0) return dpi;
  if (other > 0) return other;
  return kind == PixelKind::Bilevel ? kPdfBilevelDpi : kPdfOtherDpi;
}

bool IsGreyPage(const PdfPageShape &s) {
  return s.kind == PixelKind::Grey || (s.kind == PixelKind::Palette && IsGreyRamp(s.palette, s.bits));
}

// The image's samples: a palette that is a grey ramp is drawn as the greys it holds.
Object ColourSpaceOf(const PdfPageShape &s) {
  if (s.kind == PixelKind::Colour) return Object::newName("/DeviceRGB");
  if (s.kind != PixelKind::Palette || IsGreyPage(s)) return Object::newName("/DeviceGray");
  std::string lookup;
  for (const Rgb &entry : s.palette) lookup.append(entry.begin(), entry.end());
  return Object::newArray({Object::newName("/Indexed"), Object::newName("/DeviceRGB"),
                           Object::newInteger(int64_t(s.palette.size()) - 1), Object::newString(lookup)});
}

// The entries of the image XObject's dictionary (without the optional /Type); its data comes
// later from the provider.
std::map<std::string, Object> ImageEntries(const PdfPageShape &s) {
  return {{"/Subtype", Object::newName("/Image")},
          {"/Width", Object::newInteger(s.width)},
          {"/Height", Object::newInteger(s.height)},
          {"/ColorSpace", ColourSpaceOf(s)},
          {"/BitsPerComponent",
           Object::newInteger(s.kind == PixelKind::Palette || s.kind == PixelKind::Bilevel ? s.bits : 8)}};
}

// The filter and its parameters for the image's data.
std::pair<Object, Object> FilterOf(const PdfPageShape &s) {
  if (s.kind == PixelKind::Bilevel) {
    // The codes are those of white-is-zero rows, so black is coded as black and the default
    // /BlackIs1 false paints it so, whatever the page's own polarity was.
    Object parms = Object::newDictionary();
    parms.replaceKey("/K", Object::newInteger(-1));
    parms.replaceKey("/Columns", Object::newInteger(s.width));
    parms.replaceKey("/Rows", Object::newInteger(s.height));
    return {Object::newName("/CCITTFaxDecode"), parms};
  }
  if (!UsesSubPredictor(s)) return {Object::newName("/FlateDecode"), Object::newNull()};
  Object parms = Object::newDictionary();
  parms.replaceKey("/Predictor", Object::newInteger(11));
  parms.replaceKey("/Colors", Object::newInteger(s.kind == PixelKind::Colour ? 3 : 1));
  parms.replaceKey("/Columns", Object::newInteger(s.width));
  return {Object::newName("/FlateDecode"), parms};
}

// A length of the page's geometry, four decimals of a point kept.
Object Real(double value) { return Object::newReal(value, 4); }

// The content stream that paints the image over the whole page.
std::string PaintingOf(double width, double height) {
  return "q " + Real(width).unparse() + " 0 0 " + Real(height).unparse() + " 0 0 cm /Im0 Do Q\n";
}

// Gives each image stream its data when qpdf writes it. A Failure of a page is kept to be
// thrown once qpdf has let go; qpdf only sees that the page could not be made.
class PageImages : public QPDFObjectHandle::StreamDataProvider {
 public:
  PageImages(PdfPageCoder &coder, const std::string &where) : coder_(coder), where_(where) {}

  // Streams are added in page order, and qpdf numbers new objects upwards.
  void Add(QPDFObjGen stream) { streams_.push_back(stream.getObj()); }

  void provideStreamData(QPDFObjGen const &og, Pipeline *pipeline) override {
    try {
      const auto at = std::lower_bound(streams_.begin(), streams_.end(), og.getObj());
      if (at == streams_.end() || *at != og.getObj()) FailPlain("the PDF writer asked for an unknown image", where_);
      const size_t page = size_t(at - streams_.begin());
      // The input is read as the pages go (and closed after the last): asked again or out of
      // order, the page would be read wrong.
      if (page != next_) FailPlain("the PDF writer asked for page images out of order", where_);
      ++next_;
      coder_.Write(page, [pipeline](const uint8_t *data, size_t size) { pipeline->write(data, size); });
      pipeline->finish();
    } catch (const Failure &f) {
      if (!failure_) failure_ = std::make_unique<Failure>(f);
      throw std::runtime_error(f.what);
    }
  }

  // Rethrows the Failure of a page, if one failed.
  void ThrowIfFailed() const {
    if (failure_) throw *failure_;
  }

 private:
  PdfPageCoder &coder_;
  std::string where_;
  std::vector<int> streams_;  // object number of each page's image, ascending
  size_t next_ = 0;
  std::unique_ptr<Failure> failure_;
};

// The time the document says it was made: SOURCE_DATE_EPOCH when set, so that a rebuild of the
// same input is the same file, else now.
std::string CreationDate() {
  time_t when = time(nullptr);
  if (const char *epoch = getenv("SOURCE_DATE_EPOCH")) {
    char *end = nullptr;
    errno = 0;
    const long long value = strtoll(epoch, &end, 10);
    // A 32-bit build's time_t ends in 2038; a later date is refused rather than wrapped.
    const long long latest = std::min<long long>(std::numeric_limits<time_t>::max(), 253402300799LL);
    if (*epoch < '0' || *epoch > '9' || *end != '\0' || errno != 0 || value > latest)
      FailPlain(std::string("SOURCE_DATE_EPOCH is not a whole number of seconds since 1970: \"") + epoch + "\"");
    when = time_t(value);
  }
  struct tm t = {};
  if (!gmtime_r(&when, &t)) FailPlain("the time cannot be told as a date");
  return QUtil::qpdf_time_to_pdf_time(
      QUtil::QPDFTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 0));
}

// The parts that pages of one layout (size, kind, palette, resolution) share: a fax archive's
// pages all have one, and qpdf's objects cost some kilobytes each, so each page holds only its
// own dictionary, resources and image.
struct SharedLayout {
  Object mediaBox, contents, filter, parms;
  std::map<std::string, Object> image;  // the image dictionary's entries
};

class PageBuilder {
 public:
  PageBuilder(QPDF &pdf, const std::shared_ptr<PageImages> &images)
      : pdf_(pdf), tree_(pdf.getRoot().getKey("/Pages")), kids_(tree_.getKey("/Kids")), images_(images) {}

  // The page tree's count, once every page is in.
  void Finish() { tree_.replaceKey("/Count", Object::newInteger(kids_.getArrayNItems())); }

  void Add(const PdfPageShape &s) {
    SharedLayout &shared = LayoutFor(s);
    Object image = pdf_.newStream();
    // Each image has a dictionary of its own (qpdf writes the stream's /Length into it), whose
    // values are the layout's: a copy of the layout's dictionary (shallowCopy) would copy them
    // too, some 800 bytes a page held until the file is written.
    Object dict = image.getDict();
    for (const auto &entry : shared.image) dict.replaceKey(entry.first, entry.second);
    image.replaceStreamData(images_, shared.filter, shared.parms);
    // The data is coded already; left to filter it, qpdf would ask for it twice.
    image.setFilterOnWrite(false);
    images_->Add(image.getObjGen());
    Object xobjects = Object::newDictionary();
    xobjects.replaceKey("/Im0", image);
    Object resources = Object::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    Object page = Object::newDictionary();
    page.replaceKey("/Type", pageName_);
    page.replaceKey("/MediaBox", shared.mediaBox);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", shared.contents);
    // One flat page tree, built here: qpdf's page helper keeps a cache of its own for each page.
    page.replaceKey("/Parent", tree_);
    kids_.appendItem(pdf_.makeIndirectObject(page));
  }

 private:
  SharedLayout &LayoutFor(const PdfPageShape &s) {
    std::string key;
    for (int32_t v : {s.width, s.height, int32_t(s.kind), s.bits, s.xDpi, s.yDpi}) key += std::to_string(v) + " ";
    for (const Rgb &entry : s.palette) key.append(entry.begin(), entry.end());
    auto found = layouts_.find(key);
    if (found != layouts_.end()) return found->second;
    const double width = PointsFor(s.width, DpiOrDefault(s.xDpi, s.yDpi, s.kind)),
                 height = PointsFor(s.height, DpiOrDefault(s.yDpi, s.xDpi, s.kind));
    SharedLayout l;
    l.mediaBox = Object::newArray({Object::newInteger(0), Object::newInteger(0), Real(width), Real(height)});
    l.contents = pdf_.newStream(PaintingOf(width, height));
    l.image = ImageEntries(s);
    std::tie(l.filter, l.parms) = FilterOf(s);
    return layouts_.emplace(key, l).first->second;
  }

  QPDF &pdf_;
  Object tree_, kids_;
  std::shared_ptr<PageImages> images_;
  Object pageName_ = Object::newName("/Page");
  std::map<std::string, SharedLayout> layouts_;
};

// Where the PDF goes: a temporary file beside the target, renamed into place by Commit, or
// the standard output.
class PdfFile {
 public:
  PdfFile(const std::string &path, const std::string &shown) : path_(path), shown_(shown) {
    if (path_.empty()) {
      file_ = stdout;
      return;
    }
    temp_ = std::make_unique<TempFile>(path_, true);
    const int fd = dup(temp_->fd());
    file_ = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (!file_) {
      if (fd >= 0) close(fd);
      FailSystem("cannot write the file", shown_);
    }
  }
  ~PdfFile() {
    if (temp_ && file_) fclose(file_);  // the temporary file goes with temp_
  }
  PdfFile(const PdfFile &) = delete;
  PdfFile &operator=(const PdfFile &) = delete;

  FILE *stream() const { return file_; }

  void Commit() {
    if (!temp_) {
      if (fflush(stdout) != 0 || ferror(stdout))
        FailPlain(std::string("cannot write to the standard output (") + strerror(errno) + ")");
      return;
    }
    FILE *f = file_;
    file_ = nullptr;
    const bool written = fflush(f) == 0 && !ferror(f);
    if (fclose(f) != 0 || !written) FailSystem("cannot write the file", shown_);
    fchmod(temp_->fd(), NewFileMode());
    temp_->PutInPlace(path_, shown_);
    temp_.reset();
  }

 private:
  std::string path_, shown_;
  std::unique_ptr<TempFile> temp_;
  FILE *file_ = nullptr;
};

}  // namespace

double PointsFor(int32_t pixels, int32_t dpi) {
  // A hair (under a ten-thousandth of a point) short of the exact length: a renderer at the
  // page's own resolution takes an edge that falls exactly on a pixel boundary as one pixel
  // more, and then resamples the whole image to fill it.
  return std::floor(double(pixels) * 72.0 * 10000.0 / double(dpi) - 1e-6) / 10000.0;
}

void WritePdf(const std::string &path, const std::string &arg, const std::vector<PdfPageShape> &shapes,
              PdfPageCoder &coder) {
  const std::string created = CreationDate();
  auto images = std::make_shared<PageImages>(coder, arg);
  PdfFile out(path, arg);
  try {
    QPDF pdf;
    pdf.emptyPDF();
    pdf.setSuppressWarnings(true);
    PageBuilder pages(pdf, images);
    for (const PdfPageShape &shape : shapes) pages.Add(shape);
    pages.Finish();
    Object info = Object::newDictionary();
    info.replaceKey("/Producer", Object::newString(std::string("zanhost ") + ZANHOST_VERSION));
    info.replaceKey("/CreationDate", Object::newString(created));
    pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));
    QPDFWriter writer(pdf);
    writer.setOutputFile(arg.c_str(), out.stream(), false);
    // The image data is already coded: qpdf neither decodes it nor codes it again. Object and
    // cross-reference streams keep the overhead of many pages small.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(true);
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.setDeterministicID(true);
    writer.write();
  } catch (const std::exception &e) {
    images->ThrowIfFailed();
    FailPlain(std::string("cannot write the PDF (") + e.what() + ")", arg);
  }
  images->ThrowIfFailed();
  out.Commit();
}

}  // namespace zanhost
