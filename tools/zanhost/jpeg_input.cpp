// JPEG reading with libjpeg. libjpeg reports a fatal error by calling back; the callback jumps
// back to the decoder's frame, where only C objects and objects made before the jump point live.
#include "jpeg_input.h"

#include <jpeglib.h>
#include <jerror.h>

#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "failure.h"

namespace zanhost {

namespace {

constexpr uint64_t kLargestImage = uint64_t{1} << 30;  // decoded bytes the tool takes on at once

struct JpegErrors {
  jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
  jmp_buf back;
  char message[JMSG_LENGTH_MAX];
  bool endedEarly;  // the data ran out: libjpeg fills the missing rows in grey and goes on
};

void OnJpegError(j_common_ptr cinfo) {
  auto *errors = reinterpret_cast<JpegErrors *>(cinfo->err);
  errors->manager.format_message(cinfo, errors->message);
  longjmp(errors->back, 1);
}

// Warnings of a damaged but readable file are dropped, save the one of missing data.
void OnJpegMessage(j_common_ptr cinfo, int level) {
  auto *errors = reinterpret_cast<JpegErrors *>(cinfo->err);
  if (level < 0 && errors->manager.msg_code == JWRN_JPEG_EOF) errors->endedEarly = true;
}

// --- EXIF ------------------------------------------------------------------------------------

// An EXIF block's TIFF structure, read within its bounds.
struct ExifReader {
  const uint8_t *data;
  size_t size;
  bool big;
  bool Has(size_t at, size_t n) const { return at <= size && n <= size - at; }
  uint32_t U16(size_t at) const { return big ? uint32_t(data[at]) << 8 | data[at + 1] : uint32_t(data[at + 1]) << 8 | data[at]; }
  uint32_t U32(size_t at) const {
    return big ? U16(at) << 16 | U16(at + 2) : U16(at + 2) << 16 | U16(at);
  }
};

// The resolution in IFD0 of an APP1 "Exif" block, in dots per inch; false when it has none.
bool ExifResolution(const jpeg_marker_struct &marker, double *x, double *y) {
  static const uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (marker.data_length < 14 || memcmp(marker.data, kExif, 6) != 0) return false;
  ExifReader r{marker.data + 6, marker.data_length - 6, marker.data[6] == 'M'};
  if (memcmp(r.data, r.big ? "MM\0*" : "II*\0", 4) != 0) return false;
  const size_t ifd = r.U32(4);
  if (!r.Has(ifd, 2)) return false;
  const size_t entries = r.U16(ifd);
  double values[2] = {0, 0};
  uint32_t unit = 2;  // inches unless the block says otherwise
  for (size_t i = 0; i < entries; ++i) {
    const size_t at = ifd + 2 + 12 * i;
    if (!r.Has(at, 12)) return false;
    const uint32_t tag = r.U16(at), type = r.U16(at + 2);
    if (tag == 0x0128 && type == 3) unit = r.U16(at + 8);
    if ((tag == 0x011A || tag == 0x011B) && type == 5) {
      const size_t value = r.U32(at + 8);
      if (!r.Has(value, 8) || r.U32(value + 4) == 0) continue;
      values[tag - 0x011A] = double(r.U32(value)) / double(r.U32(value + 4));
    }
  }
  if (unit != 2 && unit != 3) return false;  // 1: no absolute unit
  const double perInch = unit == 3 ? 2.54 : 1.0;
  *x = values[0] * perInch;
  *y = values[1] * perInch;
  return *x > 0 && *y > 0;
}

void SetResolution(jpeg_decompress_struct &cinfo, Image *image) {
  double x = 0, y = 0;
  bool found = false;
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m && !found; m = m->next)
    if (m->marker == JPEG_APP0 + 1) found = ExifResolution(*m, &x, &y);
  if (!found && cinfo.saw_JFIF_marker && (cinfo.density_unit == 1 || cinfo.density_unit == 2) &&
      cinfo.X_density > 0 && cinfo.Y_density > 0) {
    const double perInch = cinfo.density_unit == 2 ? 2.54 : 1.0;
    x = cinfo.X_density * perInch;
    y = cinfo.Y_density * perInch;
    found = true;
  }
  if (!found || x > 1e6 || y > 1e6) return;  // no resolution a page can carry
  image->xDpi = int32_t(std::lround(x));
  image->yDpi = int32_t(std::lround(y));
}

// --- Decoding --------------------------------------------------------------------------------

// Decodes the file into image; false with the reason in why when libjpeg refuses it.
bool Decode(FILE *file, Image *image, std::string *why, const std::string &path) {
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  cinfo.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = OnJpegError;
  errors.manager.emit_message = OnJpegMessage;
  errors.endedEarly = false;
  std::vector<uint8_t> line;  // made before the jump point, so that a jump leaves it whole
  bool tooLarge = false;
  if (setjmp(errors.back)) {
    jpeg_destroy_decompress(&cinfo);
    *why = errors.message;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  const J_COLOR_SPACE in = cinfo.jpeg_color_space;
  const bool cmyk = in == JCS_CMYK || in == JCS_YCCK, grey = in == JCS_GRAYSCALE;
  cinfo.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const size_t width = cinfo.output_width, height = cinfo.output_height, samples = cinfo.output_components;
  const size_t kept = grey ? 1 : 3;
  tooLarge = uint64_t(width) * height * 4 > kLargestImage;
  if (!tooLarge) {
    image->width = int32_t(width);
    image->height = int32_t(height);
    image->kind = grey ? PixelKind::Grey : PixelKind::Colour;
    image->bits = 8;
    image->pixels.resize(width * height * kept);
    line.resize(width * samples);
    // Adobe's CMYK JPEGs store their inks inverted (0 is full ink).
    const uint8_t flip = cmyk && cinfo.saw_Adobe_marker ? 255 : 0;
    while (cinfo.output_scanline < height) {
      JSAMPROW row = line.data();
      uint8_t *out = image->pixels.data() + size_t(cinfo.output_scanline) * width * kept;
      jpeg_read_scanlines(&cinfo, &row, 1);
      if (!cmyk) {
        memcpy(out, line.data(), width * kept);
        continue;
      }
      for (size_t x = 0; x < width; ++x) {
        const uint8_t *p = &line[x * 4];
        const uint32_t k = 255u - (p[3] ^ flip);  // as libtiff lays CMYK out as RGB
        for (size_t c = 0; c < 3; ++c) out[x * 3 + c] = uint8_t(k * (255u - (p[c] ^ flip)) / 255u);
      }
    }
    SetResolution(cinfo, image);
    jpeg_finish_decompress(&cinfo);
  }
  jpeg_destroy_decompress(&cinfo);
  if (tooLarge) FailPlain("the JPEG is too large to read", path);
  if (errors.endedEarly) FailPlain("the JPEG's data ends before its last row", path);
  return true;
}

}  // namespace

Image ReadJpeg(const std::string &path) {
  std::unique_ptr<FILE, decltype(&fclose)> file(fopen(path.c_str(), "rb"), fclose);
  if (!file) FailPlain(std::string("cannot open the image (") + strerror(errno) + ")", path);
  Image image;
  std::string why;
  if (!Decode(file.get(), &image, &why, path)) FailPlain("cannot read the JPEG (" + why + ")", path);
  return image;
}

}  // namespace zanhost
