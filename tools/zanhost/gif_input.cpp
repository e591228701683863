// GIF reading with giflib: the whole file is read, then its frames laid on a canvas in turn.
#include "gif_input.h"

#include <gif_lib.h>

#include <map>
#include <memory>

#include "failure.h"

namespace zanhost {

namespace {

constexpr uint64_t kLargestImage = uint64_t{1} << 30;  // decoded bytes the tool takes on at once
constexpr Rgb kWhite{255, 255, 255};

struct GifCloser {
  void operator()(GifFileType *gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// GifErrorString gives null for a code it does not know, hence the substitute text.
[[noreturn]] void FailGif(const char *what, int error, const std::string &path) {
  const char *reason = GifErrorString(error);
  FailPlain(std::string(what) + " (" + (reason ? reason : "giflib gave no reason") + ")", path);
}

// The canvas as a page: a palette of its colours when it has at most 256.
Image PageOf(const std::vector<Rgb> &canvas, int32_t width, int32_t height) {
  Image image;
  image.width = width;
  image.height = height;
  // Numbers the colours in order of first appearance; a second pass then turns each pixel into its
  // number.
  std::map<Rgb, uint8_t> index;
  bool tooMany = false;
  for (const Rgb &c : canvas) {
    if (index.count(c)) continue;
    // Reached only by a colour not yet numbered, so exactly 256 colours still make a palette, with
    // indexes 0 to 255 that fit a byte; the 257th ends the count.
    if (index.size() == 256) {
      tooMany = true;
      break;
    }
    index.emplace(c, uint8_t(index.size()));
  }
  if (!tooMany) {
    image.kind = PixelKind::Palette;
    image.bits = 8;
    image.palette.resize(index.size());
    // The map runs in colour order, not in order of number, so each colour is placed by its index.
    for (const auto &[colour, i] : index) image.palette[i] = colour;
    image.pixels.reserve(canvas.size());
    for (const Rgb &c : canvas) image.pixels.push_back(index[c]);
    return image;
  }
  image.kind = PixelKind::Colour;
  image.pixels.reserve(canvas.size() * 3);
  for (const Rgb &c : canvas) image.pixels.insert(image.pixels.end(), c.begin(), c.end());
  return image;
}

}  // namespace

// One canvas is carried through all frames, and take gets a separate Image for each, in file
// order. A frame without a colour map fails only when its turn comes, after take has had the pages
// before it.
void ReadGif(const std::string &path, const std::function<void(Image)> &take) {
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpenFileName(path.c_str(), &error));
  if (!gif) FailGif("cannot open the GIF", error, path);
  if (DGifSlurp(gif.get()) != GIF_OK) FailGif("cannot read the GIF", gif->Error, path);
  const int32_t width = gif->SWidth, height = gif->SHeight;
  if (width < 1 || height < 1 || gif->ImageCount < 1) FailPlain("the GIF has no pixels", path);
  // Multiplied in 64 bits, as the product can pass 32. At 4 bytes a pixel, 16384 by 16384 comes to
  // exactly the limit and is still read.
  if (uint64_t(width) * uint64_t(height) * 4 > kLargestImage) FailPlain("the GIF is too large to read", path);
  std::vector<Rgb> canvas(size_t(width) * size_t(height), kWhite), previous;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage &frame = gif->SavedImages[i];
    const GifImageDesc &d = frame.ImageDesc;
    const ColorMapObject *map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    const std::string where = path + " (frame " + std::to_string(i + 1) + ")";
    if (!map) FailPlain("a frame of the GIF has no colour map", where);
    // These values serve a frame that has no graphics control block: no disposal and no
    // transparent index. The result of the call below therefore needs no check.
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB(gif.get(), i, &gcb);
    // Saved before the frame is drawn, and only for the disposal that needs it, to spare a copy of
    // the canvas.
    if (gcb.DisposalMode == DISPOSE_PREVIOUS) previous = canvas;
    for (int32_t y = 0; y < d.Height; ++y) {
      // A frame may reach past the screen. With height 10, Top 8 and Height 5, rows 0 and 1 are
      // drawn and row 2 ends the loop.
      const int64_t cy = int64_t(d.Top) + y;
      if (cy >= height) break;
      for (int32_t x = 0; x < d.Width; ++x) {
        const int64_t cx = int64_t(d.Left) + x;
        if (cx >= width) break;
        // The raster's rows are as long as the frame is wide, even where the screen cuts them off.
        const int v = frame.RasterBits[size_t(y) * size_t(d.Width) + size_t(x)];
        if (v == gcb.TransparentColor) continue;
        // An index past the colour map is black, as a page's missing palette entries are.
        const GifColorType c = v < map->ColorCount ? map->Colors[v] : GifColorType{0, 0, 0};
        canvas[size_t(cy) * size_t(width) + size_t(cx)] = Rgb{c.Red, c.Green, c.Blue};
      }
    }
    // The page is taken before the disposal, which only prepares the canvas for the next frame.
    take(PageOf(canvas, width, height));
    if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
      canvas.swap(previous);
    } else if (gcb.DisposalMode == DISPOSE_BACKGROUND) {  // the background is the white page
      // Clears the frame's whole rectangle within the screen, including the pixels it left
      // transparent.
      for (int64_t y = d.Top; y < int64_t(d.Top) + d.Height && y < height; ++y)
        for (int64_t x = d.Left; x < int64_t(d.Left) + d.Width && x < width; ++x) canvas[size_t(y) * size_t(width) + size_t(x)] = kWhite;
    }
  }
}

}  // namespace zanhost
