// make reads JPEG and GIF: a JPEG's pixels as ImageMagick decodes them (libjpeg-turbo both),
// coded without loss at 24 bits or 8-bit grey, at its EXIF resolution or JFIF density; every
// frame of a GIF a page as a viewer shows it, the transparent colour over white. A damaged file
// is refused and leaves no output.
#include <cstring>
#include <regex>

#include "tool_runner.h"

using namespace tooltest;

namespace {

// "BITSxPLANES XDPIxYDPI" for each page, from info --json.
std::vector<std::string> PageLayouts(const std::string &file) {
  RunResult r = ToolOk("info --json " + Quote(file));
  std::vector<std::string> pages;
  std::regex page("\"bits\": (\\d+), \"planes\": (\\d+),.*?\"x_resolution\": \\[(\\d+), 1\\], \"y_resolution\": \\[(\\d+), 1\\]");
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), page), end; it != end; ++it)
    pages.push_back((*it)[1].str() + "x" + (*it)[2].str() + " " + (*it)[3].str() + "x" + (*it)[4].str());
  return pages;
}

// A JPEG as ImageMagick decodes it, in sRGB.
Pixels MagickJpegPixels(const std::string &jpeg, const TempDir &dir) {
  const std::string out = dir / "magick.ppm";
  RunResult r = Shell("convert " + Quote(jpeg) + " -colorspace sRGB -depth 8 " + Quote(out));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return ReadPnm(out);
}

// Every frame of a GIF as ImageMagick shows it: coalesced, laid over white.
std::vector<Pixels> MagickGifFrames(const std::string &gif, const TempDir &dir) {
  RunResult r = Shell("convert " + Quote(gif) + " -coalesce -background white -alpha remove -alpha off -depth 8 " +
                      Quote(dir / "frame-%d.ppm"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<Pixels> frames;
  for (int i = 0; fs::exists(dir / ("frame-" + std::to_string(i) + ".ppm")); ++i)
    frames.push_back(ReadPnm(dir / ("frame-" + std::to_string(i) + ".ppm")));
  return frames;
}

}  // namespace

TEST(ToolMakeJpeg, PixelsAndResolutionAreKept) {
  struct Case {
    const char *fixture, *what, *layout;
  } cases[] = {
      {"tool_baseline.jpg", "baseline colour, JFIF 150 dpi", "8x3 150x150"},
      {"tool_progressive.jpg", "progressive colour, no density (the default 300)", "8x3 300x300"},
      {"tool_grey_cm.jpg", "grey, JFIF 40 dots per cm", "8x1 102x102"},
      {"tool_cmyk.jpg", "Adobe CMYK", "8x3 300x300"},
      {"tool_exif.jpg", "EXIF 204 x 196 dpi over JFIF 72", "8x3 204x196"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string jpeg = Fixture(std::string("tool/") + c.fixture), dcx = dir / "out.dcx";
    ToolOk("-q make " + Quote(dcx) + " " + Quote(jpeg));
    EXPECT_EQ(PageLayouts(dcx), std::vector<std::string>{c.layout});
    const Pixels expected = MagickJpegPixels(jpeg, dir);
    ASSERT_GT(expected.width, 0);
    EXPECT_EQ(Rendered(dcx, 1, dir), expected);
  }
}

// Frames that change part of the screen, one restored to the background after it, one with a
// colour map of its own; the first frame's transparent stripes are white.
TEST(ToolMakeGif, EveryFrameIsAPageAsAViewerShowsIt) {
  TempDir dir;
  const std::string gif = Fixture("tool/tool_frames.gif"), dcx = dir / "frames.dcx";
  ToolOk("-q make " + Quote(dcx) + " " + Quote(gif));
  EXPECT_EQ(PageLayouts(dcx), std::vector<std::string>(3, "4x1 300x300"));  // a few colours: 4-bit palettes
  const std::vector<Pixels> frames = MagickGifFrames(gif, dir);
  ASSERT_EQ(frames.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Rendered(dcx, i + 1, dir), frames[size_t(i)]) << "frame " << i + 1;
  const Pixels first = Rendered(dcx, 1, dir);
  ASSERT_GT(first.width, 0);
  EXPECT_EQ(Bytes(first.rgb.begin(), first.rgb.begin() + 3), (Bytes{255, 255, 255}));  // transparent red
}

TEST(ToolMakeJpegGif, DamagedFilesAreRefused) {
  for (const char *fixture : {"tool_progressive.jpg", "tool_baseline.jpg", "tool_frames.gif"}) {
    SCOPED_TRACE(fixture);
    TempDir dir;
    const std::string cut = dir / (std::string("cut") + (fixture[strlen(fixture) - 1] == 'f' ? ".gif" : ".jpg")),
                      dcx = dir / "out.dcx";
    const Bytes whole = ReadBytes(Fixture(std::string("tool/") + fixture));
    WriteBytes(cut, whole, whole.size() / 2);
    RunResult r = Tool("make " + Quote(dcx) + " " + Quote(cut));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(cut), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dcx));
  }
}
