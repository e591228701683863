// tool_runner.h: running zanhost and the peer image tools (ImageMagick, Pillow, netpbm) as black
// boxes, and comparing the pixels they give.
#ifndef ZAN_TESTS_TOOL_RUNNER_H
#define ZAN_TESTS_TOOL_RUNNER_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tooltest {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A folder of its own for each test, removed at the end.
struct TempDir {
  fs::path path;
  TempDir() {
    char pattern[] = "/tmp/zanhost-test-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string operator/(const std::string &name) const { return (path / name).string(); }
};

inline std::string Quote(const std::string &s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline Bytes ReadBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string &path, const Bytes &b, size_t size = SIZE_MAX) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), long(std::min(size, b.size())));
}

// The command with each {NAME} replaced by its quoted path.
inline std::string Substitute(std::string command, const std::map<std::string, std::string> &names) {
  for (const auto &[key, value] : names)
    for (size_t at; (at = command.find("{" + key + "}")) != std::string::npos;) command.replace(at, key.size() + 2, Quote(value));
  return command;
}

inline int LineCount(const std::string &s) { return int(std::count(s.begin(), s.end(), '\n')); }

inline std::string ReadText(const std::string &path) {
  Bytes b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

struct RunResult {
  int exitCode;
  std::string out;
  std::string err;
};

// Runs a shell command, capturing its standard output and error.
inline RunResult Shell(const std::string &command) {
  char outName[] = "/tmp/zanhost-out-XXXXXX", errName[] = "/tmp/zanhost-err-XXXXXX";
  close(mkstemp(outName));
  close(mkstemp(errName));
  int status = std::system(("{ " + command + "; } >" + outName + " 2>" + errName).c_str());
  RunResult r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(outName), ReadText(errName)};
  unlink(outName);
  unlink(errName);
  return r;
}

inline std::string ToolPath() { return std::string(ZAN_BIN_DIR) + "/zanhost"; }
inline std::string Fixture(const std::string &name) { return std::string(ZAN_TEST_FIXTURES) + "/" + name; }

// Runs zanhost with the given arguments (already quoted where needed).
inline RunResult Tool(const std::string &args) { return Shell(Quote(ToolPath()) + " " + args); }

// Runs zanhost and expects success.
inline RunResult ToolOk(const std::string &args) {
  RunResult r = Tool(args);
  EXPECT_EQ(r.exitCode, 0) << "zanhost " << args << "\n" << r.err;
  return r;
}

// The commands of the tool's own table, in order, as `zanhost --help` lists them (a usage line
// each, indented by two spaces, its summary below it indented further). Tests that cover every
// command take the names from here, so that a new command is covered too.
inline std::vector<std::string> ToolCommands() {
  const std::string help = ToolOk("--help").out;
  std::vector<std::string> names;
  const size_t list = help.find("\ncommands:\n");
  std::istringstream in(list == std::string::npos ? "" : help.substr(list + 11));
  for (std::string line; std::getline(in, line) && line.rfind("  ", 0) == 0;)
    if (line.size() > 2 && line[2] != ' ') names.push_back(line.substr(2, line.find(' ', 2) - 2));
  EXPECT_GE(names.size(), 10u) << help;
  return names;
}

// Pillow comes with Debian's python3; another python3 first on the PATH may lack it.
inline std::string Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Pixels as 8-bit RGB.
struct Pixels {
  int width = 0, height = 0;
  Bytes rgb;
  bool operator==(const Pixels &o) const { return width == o.width && height == o.height && rgb == o.rgb; }
};

inline std::ostream &operator<<(std::ostream &os, const Pixels &p) {
  return os << p.width << "x" << p.height << " pixels";
}

inline Pixels Inverted(Pixels p) {
  for (uint8_t &v : p.rgb) v = uint8_t(255 - v);
  return p;
}

// Reads a binary PGM or PPM of 8-bit samples; an empty result when the file is not one.
inline Pixels ReadPnm(const std::string &path) {
  Bytes b = ReadBytes(path);
  Pixels p;
  if (b.size() < 3 || b[0] != 'P' || (b[1] != '5' && b[1] != '6')) return p;
  const int channels = b[1] == '6' ? 3 : 1;
  size_t at = 2;
  int fields[3] = {0, 0, 0};
  for (int &f : fields) {
    while (at < b.size() && (isspace(b[at]) || b[at] == '#')) {
      if (b[at] == '#')
        while (at < b.size() && b[at] != '\n') ++at;
      else
        ++at;
    }
    while (at < b.size() && isdigit(b[at])) f = f * 10 + (b[at++] - '0');
  }
  ++at;  // the single white-space byte before the samples
  if (fields[2] != 255) return p;
  const size_t n = size_t(fields[0]) * size_t(fields[1]);
  if (b.size() < at + n * size_t(channels)) return p;
  p.width = fields[0];
  p.height = fields[1];
  p.rgb.resize(n * 3);
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) p.rgb[i * 3 + size_t(c)] = b[at + i * size_t(channels) + size_t(channels == 3 ? c : 0)];
  return p;
}

// The peers, used as black boxes.
enum class Peer { Magick, Pillow, Netpbm };

inline const char *PeerName(Peer p) {
  return p == Peer::Magick ? "ImageMagick" : p == Peer::Pillow ? "Pillow" : "netpbm";
}

// Page pageIndex (from 0) of a PCX or DCX file as a peer decodes it; empty when it cannot.
inline Pixels DecodeWithPeer(Peer peer, const std::string &file, int pageIndex, const TempDir &dir) {
  const std::string out = dir / "peer.ppm";
  fs::remove(out);
  std::string command;
  switch (peer) {
    case Peer::Magick:
      command = "convert " + Quote(file + "[" + std::to_string(pageIndex) + "]") + " -depth 8 " + Quote(out);
      break;
    case Peer::Pillow:
      command = Python() +
                " -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.seek(int(sys.argv[2])); "
                "im.convert(\"RGB\").save(sys.argv[3], \"PPM\")' " +
                Quote(file) + " " + std::to_string(pageIndex) + " " + Quote(out);
      break;
    case Peer::Netpbm:
      command = "pcxtoppm " + Quote(file) + " > " + Quote(out);
      break;
  }
  RunResult r = Shell(command);
  return r.exitCode == 0 ? ReadPnm(out) : Pixels{};
}

// The pixels of a PNG, transparency laid over white, as ImageMagick reads them.
inline Pixels PngPixels(const std::string &png, const TempDir &dir) {
  const std::string out = dir / "png.ppm";
  RunResult r = Shell("convert " + Quote(png) + " -background white -alpha remove -alpha off -depth 8 " + Quote(out));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return ReadPnm(out);
}

// A page rendered by zanhost, read back through Pillow.
inline Pixels Rendered(const std::string &file, int page, const TempDir &dir) {
  const std::string png = dir / "render.png", out = dir / "render.ppm";
  ToolOk("render " + Quote(file) + " " + std::to_string(page) + " " + Quote(png));
  Shell(Python() + " -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).convert(\"RGB\").save(sys.argv[2], \"PPM\")' " +
      Quote(png) + " " + Quote(out));
  return ReadPnm(out);
}

// The bytes of each page of a DCX file, header included, read from its table: a page runs to the
// next page's offset or to the end of the file.
inline std::vector<Bytes> DcxPages(const std::string &file) {
  Bytes b = ReadBytes(file);
  auto word = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24; };
  // A full table has no closing 0: the table ends where the first page begins.
  std::vector<uint32_t> offsets;
  uint32_t lowest = uint32_t(b.size());
  for (size_t at = 4; at + 4 <= b.size() && at < lowest && word(at) != 0; at += 4) {
    offsets.push_back(word(at));
    lowest = std::min(lowest, word(at));
  }
  std::vector<Bytes> pages;
  for (uint32_t off : offsets) {
    uint32_t end = uint32_t(b.size());
    for (uint32_t o : offsets)
      if (o > off && o < end) end = o;
    pages.emplace_back(b.begin() + off, b.begin() + end);
  }
  return pages;
}

// The files in a folder whose names start with prefix.
inline size_t CountFilesStartingWith(const fs::path &dir, const std::string &prefix) {
  size_t n = 0;
  for (const auto &e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(prefix, 0) == 0) ++n;
  return n;
}

}  // namespace tooltest

#endif  // ZAN_TESTS_TOOL_RUNNER_H
