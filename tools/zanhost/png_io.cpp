// PNG reading and writing with libpng. libpng reports errors by longjmp, so the functions that
// call setjmp keep their state outside their own frame and construct no object with a destructor.
#include "png_io.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "failure.h"
#include "image_depth.h"
#include "locations.h"

namespace zanhost {

namespace {

// Where libpng's error message lands before the longjmp.
struct PngErrors {
  char message[256] = "";
};

void OnPngError(png_structp png, png_const_charp message) {
  auto *errors = static_cast<PngErrors *>(png_get_error_ptr(png));
  snprintf(errors->message, sizeof errors->message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The in-memory PNG that the writer appends to.
void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
  auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

void FlushNothing(png_structp) {}

uint8_t OverWhite(uint8_t value, uint8_t alpha) { return uint8_t((value * alpha + 255 * (255 - alpha) + 127) / 255); }

int32_t DpiFromPixelsPerMetre(png_uint_32 ppm) { return int32_t(std::lround(ppm * 0.0254)); }


// What a read gathers; it lives outside the frame that calls setjmp.
struct ReadState {
  Image image;
  std::vector<uint8_t> raw;  // rows as libpng delivers them, after the transforms
  std::vector<png_bytep> rows;
  int channels = 0;
  int transparentBit = -1;  // the pixel value of a bi-level image that tRNS makes transparent
};

// The libpng part of a read; false when libpng reported an error.
bool ReadWithPng(png_structp png, png_infop info, FILE *file, ReadState *st, PngErrors *errors) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  const int colourType = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_set_packing(png);  // one index per byte
    png_colorp entries = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &entries, &count);
    st->image.kind = PixelKind::Palette;
    st->image.bits = depth;
    for (int i = 0; i < count; ++i) st->image.palette.push_back({entries[i].red, entries[i].green, entries[i].blue});
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    if (png_get_tRNS(png, info, &alphas, &alphaCount, nullptr))  // each entry's own alpha
      for (int i = 0; i < alphaCount && i < count; ++i)
        for (uint8_t &c : st->image.palette[size_t(i)]) c = OverWhite(c, alphas[i]);
  } else if ((colourType & PNG_COLOR_MASK_COLOR) == 0) {
    png_color_16p transparent = nullptr;
    if (depth == 1 && colourType == PNG_COLOR_TYPE_GRAY) {
      png_set_packing(png);
      st->image.kind = PixelKind::Bilevel;
      st->image.bits = 1;
      if (png_get_tRNS(png, info, nullptr, nullptr, &transparent)) st->transparentBit = transparent->gray & 1;
    } else {
      png_set_expand_gray_1_2_4_to_8(png);
      st->image.kind = PixelKind::Grey;
    }
  } else {
    st->image.kind = PixelKind::Colour;
  }
  // A grey or RGB image's one transparent colour becomes an alpha channel, laid over white below.
  if (st->image.kind != PixelKind::Palette && st->transparentBit < 0 && png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_tRNS_to_alpha(png);
  png_uint_32 xppm = 0, yppm = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &xppm, &yppm, &unit) && unit == PNG_RESOLUTION_METER) {
    st->image.xDpi = DpiFromPixelsPerMetre(xppm);
    st->image.yDpi = DpiFromPixelsPerMetre(yppm);
  } else if (png_get_valid(png, info, PNG_INFO_pHYs)) {
    st->image.unitless = true;
  }
  png_read_update_info(png, info);
  st->image.width = int32_t(png_get_image_width(png, info));
  st->image.height = int32_t(png_get_image_height(png, info));
  st->channels = png_get_channels(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  if (uint64_t(rowBytes) * uint64_t(st->image.height) > (uint64_t{1} << 30)) {
    snprintf(errors->message, sizeof errors->message, "the image is too large");
    return false;
  }
  st->raw.resize(rowBytes * size_t(st->image.height));
  st->rows.resize(size_t(st->image.height));
  for (int32_t y = 0; y < st->image.height; ++y) st->rows[size_t(y)] = st->raw.data() + size_t(y) * rowBytes;
  png_read_image(png, st->rows.data());
  png_read_end(png, nullptr);
  return true;
}

// The libpng part of a write into out; false when libpng reported an error.
bool WriteWithPng(png_structp png, png_infop info, const Image &image, std::vector<png_color> *entries,
                  std::vector<png_bytep> *rows, std::vector<uint8_t> *out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, AppendBytes, FlushNothing);
  int colourType = PNG_COLOR_TYPE_RGB, depth = 8;
  if (image.kind == PixelKind::Bilevel) {
    colourType = PNG_COLOR_TYPE_GRAY;
    depth = 1;
  } else if (image.kind == PixelKind::Grey) {
    colourType = PNG_COLOR_TYPE_GRAY;
  } else if (image.kind == PixelKind::Palette) {
    colourType = PNG_COLOR_TYPE_PALETTE;
    depth = image.bits;
  }
  png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), depth, colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (image.kind == PixelKind::Palette) png_set_PLTE(png, info, entries->data(), int(entries->size()));
  if (image.xDpi > 0 && image.yDpi > 0)
    png_set_pHYs(png, info, png_uint_32(std::lround(image.xDpi / 0.0254)), png_uint_32(std::lround(image.yDpi / 0.0254)),
                 PNG_RESOLUTION_METER);
  else if (image.unitless)  // a page of unknown resolution: square pixels and no unit
    png_set_pHYs(png, info, 1, 1, PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  if (depth < 8 && !image.packed) png_set_packing(png);  // rows hold one value per byte
  png_write_image(png, rows->data());
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

Image ReadPng(const std::string &path) {
  FILE *file = fopen(path.c_str(), "rb");
  if (!file) FailPlain(std::string("cannot open the PNG (") + strerror(errno) + ")", path);
  ReadState st;
  PngErrors errors;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info && ReadWithPng(png, info, file, &st, &errors);
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  fclose(file);
  if (!ok) FailPlain(std::string("cannot read the PNG (") + (errors.message[0] ? errors.message : "no memory") + ")", path);

  // One value per pixel for Bilevel, Grey and Palette, three for Colour; alpha laid over white.
  Image &image = st.image;
  const size_t pixels = size_t(image.width) * size_t(image.height);
  const int wanted = image.kind == PixelKind::Colour ? 3 : 1;
  image.pixels.resize(pixels * size_t(wanted));
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t *src = st.raw.data() + i * size_t(st.channels);
    const uint8_t alpha = (st.channels == 2 || st.channels == 4) ? src[st.channels - 1] : 255;
    for (int c = 0; c < wanted; ++c)
      image.pixels[i * size_t(wanted) + size_t(c)] = alpha == 255 ? src[c] : OverWhite(src[c], alpha);
    if (st.transparentBit >= 0 && image.pixels[i] == st.transparentBit) image.pixels[i] = 1;  // white
  }
  return image;
}

std::vector<uint8_t> EncodePng(const Image &image, const std::string &where) {
  std::vector<uint8_t> out;
  std::vector<png_color> entries;
  for (const Rgb &c : image.palette) entries.push_back({c[0], c[1], c[2]});
  const int wanted = image.kind == PixelKind::Colour ? 3 : 1;
  const size_t rowBytes = image.packed ? PackedRowBytes(image) : size_t(image.width) * size_t(wanted);
  std::vector<png_bytep> rows(size_t(image.height));
  for (int32_t y = 0; y < image.height; ++y)
    rows[size_t(y)] = const_cast<png_bytep>(image.pixels.data()) + size_t(y) * rowBytes;
  PngErrors errors;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info && WriteWithPng(png, info, image, &entries, &rows, &out);
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  if (!ok) FailPlain(std::string("cannot write the PNG (") + (errors.message[0] ? errors.message : "no memory") + ")", where);
  return out;
}

}  // namespace zanhost
