// Image files in and out: the format of an output from its name, of an input from its bytes.
#include "image_files.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "failure.h"
#include "image_depth.h"
#include "locations.h"
#include "gif_input.h"
#include "group4_page.h"
#include "jpeg_input.h"
#include "png_io.h"
#include "pnm_io.h"
#include "tiff_io.h"

namespace zanhost {

namespace {

struct FormatName {
  const char *name;
  ImageFormat format;
};

// Extensions and standard-output prefixes, both without the dot or the colon.
const FormatName kFormatNames[] = {
    {"png", ImageFormat::Png}, {"pnm", ImageFormat::Pnm}, {"pbm", ImageFormat::Pbm}, {"pgm", ImageFormat::Pgm},
    {"ppm", ImageFormat::Ppm}, {"tif", ImageFormat::Tiff}, {"tiff", ImageFormat::Tiff},
};

// Compares the whole name without regard to letter case; format is left untouched when nothing
// matches.
bool FormatNamed(const std::string &name, ImageFormat *format) {
  for (const FormatName &f : kFormatNames)
    if (strcasecmp(name.c_str(), f.name) == 0) {
      *format = f.format;
      return true;
    }
  return false;
}

// Pbm, Pgm and Ppm impose one kind on every page, while Pnm lets each image choose, so one stream
// can mix kinds.
PnmKind ForcedPnmKind(ImageFormat format, const Image &image) {
  switch (format) {
    case ImageFormat::Pbm:
      return PnmKind::Bitmap;
    case ImageFormat::Pgm:
      return PnmKind::Greymap;
    case ImageFormat::Ppm:
      return PnmKind::Pixmap;
    default:
      return NaturalPnmKind(image);
  }
}

const char kPngSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};

// A file shorter than the signature cannot match, so the zeros that fill the rest of the buffer
// are not mistaken for content.
bool IsPng(const char *start, size_t got) { return got == 8 && memcmp(start, kPngSignature, 8) == 0; }

// Little-endian and big-endian marks, first of classic TIFF, then of BigTIFF. They contain NUL
// bytes, so memcmp with a length is needed, not a string comparison.
bool IsTiff(const char *start, size_t got) {
  return got >= 4 && (memcmp(start, "II*\0", 4) == 0 || memcmp(start, "MM\0*", 4) == 0 ||
                      memcmp(start, "II+\0", 4) == 0 || memcmp(start, "MM\0+", 4) == 0);
}

// A TIFF whose module is loading: its first image is made, and coded when it is bi-level (the
// longer part of a fax page), before the module is waited for.
std::vector<uint8_t> EncodeTiffMeanwhile(size_t count, const std::function<Image(size_t)> &imageAt,
                                         const std::string &where, std::future<void> loading) {
  Image first = imageAt(0);
  std::vector<uint8_t> codes;
  // Noted now because first is moved away later, while the choice of passing codes still depends
  // on it.
  const bool coded = first.kind == PixelKind::Bilevel;
  if (coded) EncodeGroup4(first, &codes);
  // wait, unlike get, does not rethrow what the loading thread threw.
  loading.wait();
  // Image 0 is moved out of first, so imageAt(0) is not run twice. The move works once: image 0
  // must not be asked for again.
  return EncodeTiff(count, [&](size_t i) { return i == 0 ? std::move(first) : imageAt(i); }, where,
                    coded ? &codes : nullptr);
}

std::vector<uint8_t> Encode(const ImageOutput &out, size_t count, const std::function<Image(size_t)> &imageAt,
                            std::future<void> loading) {
  // A default-constructed future is not valid and must not be waited on; and without images there
  // is no first one to make ahead.
  if (out.format == ImageFormat::Tiff)
    return loading.valid() && count > 0 ? EncodeTiffMeanwhile(count, imageAt, out.shown, std::move(loading))
                                        : EncodeTiff(count, imageAt, out.shown);
  if (out.format == ImageFormat::Png) {
    if (count != 1)
      FailPlain("a PNG holds one page; name a .tif output (or .pnm, or a %d pattern as in p-%d.png) for " +
                    std::to_string(count) + " pages",
                out.shown);
    return EncodePng(imageAt(0), out.shown);
  }
  std::vector<uint8_t> bytes;  // netpbm's stream of images, one after another
  for (size_t i = 0; i < count; ++i) {
    // The netpbm branch unpacks whatever it is given, while the TIFF and PNG branches pass images
    // on as they come. TakesPackedRows must agree with this.
    const Image image = Unpacked(imageAt(i));
    std::vector<uint8_t> one = EncodePnm(image, ForcedPnmKind(out.format, image), out.shown);
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  return bytes;
}

void WriteToStandardOutput(const std::vector<uint8_t> &bytes) {
  // fwrite may only fill the stream's buffer, so the flush is what brings a full disk or closed
  // pipe to light here.
  if (fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || fflush(stdout) != 0)
    FailPlain(std::string("cannot write to the standard output (") + strerror(errno) + ")");
}

}  // namespace

ImageOutput ChooseImageOutput(const std::string &arg) {
  ImageOutput out;
  out.shown = arg;
  if (arg == "-") {
    out.format = ImageFormat::Pnm;
    return out;
  }
  const size_t colon = arg.find(':');
  // What follows the first colon must be exactly "-": "tiff:-" matches, while "png:-x" and an
  // unknown prefix go on to be classified as names. The path stays empty, which WriteEncodedImage
  // takes as the standard output.
  if (colon != std::string::npos && arg.compare(colon, std::string::npos, ":-") == 0 &&
      FormatNamed(arg.substr(0, colon), &out.format)) {
    return out;
  }
  const Location loc = Classify(arg);
  if (loc.where == Where::Url) FailPlain("a URL can only be read, not written", arg);
  if (loc.where == Where::Module)
    FailPlain("images are written to local files; this name is served by the I/O module " + loc.module, arg);
  out.path = loc.disk;
  const size_t slash = out.path.rfind('/'), dot = out.path.rfind('.');
  // A dot before the last slash belongs to a folder: in "out.d/page" the dot is at 3 and the slash
  // at 5, so the name has no extension and is refused.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      !FormatNamed(out.path.substr(dot + 1), &out.format))
    FailUsage("name the image output .png, .pnm, .pbm, .pgm, .ppm, .tif or .tiff, so that its format is plain", arg);
  return out;
}

bool HoldsManyPages(ImageFormat format) { return format != ImageFormat::Png; }

bool TakesPackedRows(ImageFormat format) { return format == ImageFormat::Png || format == ImageFormat::Tiff; }

// Only the first bytes are read here to choose the reader. The PNG, TIFF, JPEG and GIF readers get
// the path, not this stream; the netpbm branch goes on with the stream.
void ReadImageFile(const std::string &path, const std::function<void(Image)> &take, bool packBilevel) {
  std::ifstream in(path, std::ios::binary);
  if (!in) FailPlain(std::string("cannot open the image (") + strerror(errno) + ")", path);
  char start[8] = {};
  in.read(start, sizeof start);
  // A file of fewer than 8 bytes is no error yet; got tells each test below how much of start is
  // real.
  const size_t got = size_t(in.gcount());
  if (IsPng(start, got)) return take(ReadPng(path));
  if (IsTiff(start, got)) return ReadTiff(path, take, packBilevel);
  if (got >= 3 && memcmp(start, "\xff\xd8\xff", 3) == 0) return take(ReadJpeg(path));
  if (got >= 6 && (memcmp(start, "GIF87a", 6) == 0 || memcmp(start, "GIF89a", 6) == 0)) return ReadGif(path, take);
  if (got >= 2 && start[0] == 'P' && start[1] >= '1' && start[1] <= '6') {
    // The first bytes were consumed by the format test and belong to the image, so reading starts
    // over.
    in.seekg(0);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) FailPlain(std::string("cannot read the image (") + strerror(errno) + ")", path);
    // The decoded images live until the loop ends, so each can be moved to take without a copy.
    for (Image &image : DecodePnm(bytes, path)) take(std::move(image));
    return;
  }
  FailPlain("not a PNG, PBM, PGM, PPM, TIFF, JPEG or GIF image", path);
}

// A file that cannot be opened yields no bytes, matches no signature and so gives false, with no
// exception.
bool CountImages(const std::string &path, size_t *count) {
  std::ifstream in(path, std::ios::binary);
  char start[8] = {};
  in.read(start, sizeof start);
  const size_t got = size_t(in.gcount());
  if (IsPng(start, got)) {
    *count = 1;
    return true;
  }
  return IsTiff(start, got) && CountTiffPages(path, count);
}

std::future<void> LoadOutputModule(const ImageOutput &out) {
  if (out.format != ImageFormat::Tiff) return {};
  try {
    // The async policy starts a thread at once; a deferred one would do the loading only when
    // waited for. Such a future also waits for its thread when destroyed, so dropping it unused
    // still takes as long as the load.
    return std::async(std::launch::async, LoadTiffModule);
  } catch (const std::system_error &) {
    return {};  // without a thread the module loads at its first call
  }
}

void WriteImageFile(const ImageOutput &out, size_t count, const std::function<Image(size_t)> &imageAt,
                    std::future<void> loading) {
  // All images are encoded before writing begins, so a failure in imageAt or in the coding leaves
  // the output untouched.
  WriteEncodedImage(out, Encode(out, count, imageAt, std::move(loading)));
}

std::vector<uint8_t> EncodeImageFile(const ImageOutput &out, const Image &image, std::future<void> loading) {
  // The lambda ignores its index, as the count is 1, and returns a copy, so the caller's image
  // stays whole.
  return Encode(out, 1, [&](size_t) { return image; }, std::move(loading));
}

void WriteEncodedImage(const ImageOutput &out, const std::vector<uint8_t> &bytes) {
  // An empty path can only mean the standard output: ChooseImageOutput refuses a file name without
  // an extension.
  if (out.path.empty())
    WriteToStandardOutput(bytes);
  else
    WriteFileAtomically(out.path, bytes.data(), bytes.size());
}

}  // namespace zanhost
