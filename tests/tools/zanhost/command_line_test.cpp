// The tool's command line: help, info, failures reported in one line, outputs that appear only
// whole, and "mem:" and URL names.
#include <signal.h>
#include <spawn.h>

#include <regex>

#include "tool_runner.h"

// POSIX leaves this declaration to the program. UrlsAreRead passes it to posix_spawn so that the
// Python server inherits the test's environment.
extern char **environ;

using namespace tooltest;

namespace {

// Builds the document through the tool's own make command. The tests count on the page order: page
// 1 is 1-bit, page 2 has 256 colours and so ends with a palette block, and page 3 is RGB without a
// palette.
std::string MakeThreePages(const TempDir &dir) {
  const std::string dcx = dir / "three.dcx";
  ToolOk("make " + Quote(dcx) + " " + Quote(Fixture("tool/tool_bilevel.png")) + " " +
         Quote(Fixture("tool/tool_palette256.png")) + " " + Quote(Fixture("tool/tool_rgb.png")));
  return dcx;
}

}  // namespace

TEST(ToolCommandLine, HelpOnEveryCommand) {
  for (const std::string &name : ToolCommands()) {
    SCOPED_TRACE(name);
    RunResult r = ToolOk(name + " --help");
    EXPECT_EQ(r.out.rfind("usage: zanhost " + name + " ", 0), 0u) << r.out;
  }
}

// The README's list of commands is the help's, line for line.
TEST(ToolCommandLine, ReadmeListsTheCommandsAsTheHelpDoes) {
  const std::string help = ToolOk("--help").out;
  const std::string list = help.substr(0, help.find("\n\n", help.find("\ncommands:\n")) + 1);
  std::string indented;
  std::istringstream in(list);
  for (std::string line; std::getline(in, line);) indented += (line.empty() ? "" : "    " + line) + "\n";
  const std::string readme = ReadText(std::string(ZAN_TEST_FIXTURES) + "/../../README.md");
  EXPECT_NE(readme.find("\n" + indented + "\n"), std::string::npos) << "README.md should hold, indented by four:\n" << list;
}

TEST(ToolCommandLine, InfoAsTextAndJson) {
  TempDir dir;
  const std::string dcx = MakeThreePages(dir);
  std::vector<Bytes> pages = DcxPages(dcx);
  // Stops the test here on a wrong count, since pages[0] and pages[1] are indexed below.
  ASSERT_EQ(pages.size(), 3u);
  RunResult text = ToolOk("info " + Quote(dcx));
  EXPECT_NE(text.out.find("DCX, 3 pages"), std::string::npos) << text.out;
  // The data size is the page less its 128-byte PCX header. The 16-colour palette sits inside that
  // header, so nothing more comes off, unlike the 256-colour block of page 2.
  EXPECT_NE(text.out.find("page 1: 45 x 19, 1 bit x 1 plane, black is zero, 300 x 300 dpi, 16-colour palette, " +
                          std::to_string(pages[0].size() - 128) + " data bytes"),
            std::string::npos)
      << text.out;
  // The 8-bit page's 256-colour block is not page data.
  EXPECT_NE(text.out.find("page 2: 40 x 30, 8 bits x 1 plane, palette, 300 x 300 dpi, 256-colour palette, " +
                          std::to_string(pages[1].size() - 128 - 769) + " data bytes"),
            std::string::npos)
      << text.out;
  // Three planes of 8 bits carry the colours themselves, which is why the text says no palette and
  // the JSON below gives a palette size of 0.
  EXPECT_NE(text.out.find("page 3: 31 x 23, 8 bits x 3 planes, RGB, 300 x 300 dpi, no palette"), std::string::npos);

  // The JSON parses, and carries the same numbers.
  RunResult json = Shell(Quote(ToolPath()) + " info --json " + Quote(dcx) + " " + Quote(Fixture("tool/pillow_1bit.pcx")) +
                       " | " + Python() +
                       " -c 'import json, sys; d = json.load(sys.stdin); "
                       "print([(f[\"format\"], f[\"page_count\"], [(p[\"width\"], p[\"bits\"], p[\"planes\"], "
                       "p[\"photometric\"], p[\"palette_size\"], p[\"x_resolution\"]) for p in f[\"pages\"]]) for f in d[\"files\"]])'");
  // A pipeline ends with the status of its last command, so 0 here means that Python could parse
  // the JSON and found every key it asked for.
  EXPECT_EQ(json.exitCode, 0) << json.err;
  // Each page is width, bits, planes, photometric, palette size and horizontal resolution as a
  // fraction. Page 2 reads (40, 8, 1, 3, 256, [300, 1]): 40 wide, 8 bits in one plane, palette
  // colours, 300/1 dpi.
  EXPECT_EQ(json.out,
            "[('DCX', 3, [(45, 1, 1, 1, 16, [300, 1]), (40, 8, 1, 3, 256, [300, 1]), (31, 8, 3, 2, 0, [300, 1])]), "
            "('PCX', 1, [(45, 1, 1, 1, 16, [100, 1])])]\n");
}

// Every failure: a non-zero exit, one line on the standard error naming the file and, where there
// is one, the result code with its name and meaning; no output file, no temporary file.
TEST(ToolCommandLine, FailuresPrintOneClearLine) {
  TempDir dir;
  const std::string dcx = MakeThreePages(dir), pcx = Fixture("tool/pillow_rgb.pcx"), png = Fixture("tool/tool_rgb.png");
  const std::string notPcx = dir / "not.pcx", truncated = dir / "truncated.pcx", wide = dir / "wide.png";
  const std::string encoding = dir / "encoding.pcx", ega = dir / "ega.pcx", shortPcx = dir / "short.pcx";
  std::ofstream(notPcx) << "this is not an image";
  // Headers the driver refuses: an unknown encoding, 4 bits in 3 planes, a header cut short.
  Bytes header = ReadBytes(pcx);
  header[2] = 2;
  WriteBytes(encoding, header);
  header[2] = 1, header[3] = 4, header[65] = 3;
  WriteBytes(ega, header);
  WriteBytes(shortPcx, header, 100);
  Bytes cut = ReadBytes(pcx);
  cut.resize(128 + 40);
  WriteBytes(truncated, cut);
  Shell(Python() + " -c 'from PIL import Image; Image.new(\"1\", (40000, 1)).save(\"" + wide + "\")'");
  // A DCX whose magic is damaged, one whose table lists no page, and a page of 65535 x 65535 as
  // stored, whose corners the driver reads as -2.
  const std::string lost = dir / "lost.dcx", empty = dir / "empty.dcx", huge = dir / "huge.pcx";
  Bytes damaged = ReadBytes(dcx);
  damaged[0] ^= 0x55;
  WriteBytes(lost, damaged);
  damaged[0] ^= 0x55;
  std::fill(damaged.begin() + 4, damaged.begin() + 8, 0);
  WriteBytes(empty, damaged);
  Bytes window = ReadBytes(Fixture("tool/pillow_1bit.pcx"));
  for (size_t at : {8, 9, 10, 11}) window[at] = at % 2 ? 0xFF : 0xFE;
  WriteBytes(huge, window);
  struct Case {
    std::string command;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"info {DIR}/missing.pcx", {"missing.pcx: cannot open: No such file or directory (RC_OPEN_FAILED, -4515)"}},
      {"info {NOTPCX}", {"not.pcx: cannot open: not a PCX or DCX file (RC_BAD_FORMAT, -4453)"}},
      {"info {DIR}", {": cannot open: Is a directory (RC_"}},
      {"info mem:{DIR}/missing.pcx", {"mem:", "missing.pcx: cannot open: No such file or directory"}},
      {"info mem:{DIR}", {"mem:", ": cannot open: Is a directory"}},
      {"delete {DIR}/missing.dcx 1", {"missing.dcx: cannot open the file to edit: No such file or directory"}},
      {"info {ENC}", {"encoding.pcx: cannot open: an unknown PCX encoding 2 (run-length coding is 1)"}},
      {"info {EGA}", {"ega.pcx: cannot open: a PCX layout of 4 bits x 3 planes, which the driver does not read"}},
      {"info {SHORT}", {"short.pcx: cannot open: too short for a PCX header (100 of 128 bytes)"}},
      {"render {TRUNC} 1 {DIR}/out.png",
       {"page 1 of", "truncated.pcx: the coded data ends after", "PCX_RLE_E_TRUNCATED (-9104)"}},
      {"render {DCX} 4 {DIR}/out.png", {"three.dcx: page 4 does not exist: the document has 3 pages"}},
      {"extract {PCX} 2 {DIR}/out", {"pillow_rgb.pcx: page 2 does not exist: the document has 1 page"}},
      {"insert {DCX} 9 {PCX}", {"three.dcx: \"9\" is not a page number from 1 to 4"}},
      {"info {LOST}", {"lost.dcx: cannot open: not a DCX: its first 4 bytes are not the DCX magic; 3 page headers "
                       "follow: 'zanhost recover' can get them back (RC_BAD_FORMAT, -4453)"}},
      {"info {EMPTY}", {"empty.dcx: its DCX page table lists no page, but 3 page headers follow"}},
      {"info {HUGE}", {"huge.pcx: the driver gives the page no pixels"}},
      {"render {HUGE} 1 {DIR}/out.png", {"huge.pcx: the driver gives the page no pixels"}},
      {"extract {DCX} 2-1 {DIR}/out", {"runs backwards"}},
      {"make {DIR}/out.png {PNG}", {"out.png: name the output .pcx or .dcx"}},
      {"make {DIR}/out.pcx {PNG} {PNG}", {"a PCX file holds one page"}},
      {"make {DIR}/out.dcx {PNG} {DIR}/missing.png", {"missing.png: cannot open the image (No such file or directory)"}},
      {"make {DIR}/out.dcx {NOTPCX}", {"not.pcx: not a PNG, PBM, PGM, PPM, TIFF, JPEG or GIF image"}},
      {"make {DIR}/out.pcx {WIDE}", {"out.pcx: cannot write page 1: RC_X_RANGE (-15004)"}},
      {"join http://127.0.0.1:9/out.dcx {PCX}", {"http://127.0.0.1:9/out.dcx: a URL can only be read"}},
      {"delete {PCX} 1", {"only a DCX file can have pages deleted"}},
      {"--driver {DIR}/no-driver.so info {PCX}", {"no-driver.so: cannot load the driver"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    RunResult r = Tool(Substitute(c.command, {{"DIR", dir.path.string()}, {"DCX", dcx}, {"PCX", pcx}, {"PNG", png},
                                              {"NOTPCX", notPcx}, {"TRUNC", truncated}, {"WIDE", wide},
                                              {"ENC", encoding}, {"EGA", ega}, {"SHORT", shortPcx},
                                              {"LOST", lost}, {"EMPTY", empty}, {"HUGE", huge}}));
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.err.rfind("zanhost: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    for (const std::string &part : c.parts) EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.dcx") || fs::exists(dir / "out.pcx") || fs::exists(dir / "out.png") ||
                 fs::exists(dir / "out-2.pcx"));
    EXPECT_EQ(CountFilesStartingWith(dir.path, ".zanhost-"), 0u);
  }
  // check tells the same causes in its report, and never a negative size.
  const std::map<std::string, std::string> checked = {
      {dir / "missing.pcx", "missing.pcx: cannot open: No such file or directory (RC_OPEN_FAILED, -4515)"},
      {dir.path.string(), ": cannot open: Is a directory (RC_OPEN_FAILED, -4515)"},
      {lost, "not a DCX: its first 4 bytes are not the DCX magic; 3 page headers follow"},
      {huge, "its window 0,0 to 65534,65534 has a corner above 32767, which the driver reads as a negative number"},
  };
  for (const auto &[file, text] : checked) {
    RunResult r = Tool("check " + Quote(file));
    EXPECT_EQ(r.exitCode, 1) << file;
    EXPECT_NE(r.out.find(text), std::string::npos) << r.out;
  }
  const std::string report = Tool("check " + Quote(huge)).out;
  EXPECT_EQ(report.substr(report.find('\n')).find_first_of("-"), std::string::npos) << report;
  // Usage mistakes are told with the usage line.
  for (const char *args : {"info", "render x.pcx 1", "bogus"}) {
    RunResult r = Tool(args);
    EXPECT_EQ(r.exitCode, 2) << args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// A failure after the driver has begun writing leaves an existing output as it was.
TEST(ToolCommandLine, OutputsAppearOnlyWhole) {
  TempDir dir;
  const std::string out = MakeThreePages(dir), wide = dir / "wide.png";
  const Bytes before = ReadBytes(out);
  Shell(Python() + " -c 'from PIL import Image; Image.new(\"1\", (40000, 1)).save(\"" + wide + "\")'");
  // The good image comes first, so page 1 is already written when the wide page 2 is refused. With
  // the order reversed, nothing would have been written before the failure.
  RunResult r = Tool("make " + Quote(out) + " " + Quote(Fixture("tool/tool_rgb.png")) + " " + Quote(wide));
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("page 2"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(out), before);
  EXPECT_EQ(CountFilesStartingWith(dir.path, ".zanhost-"), 0u);
}

// "mem:NAME" runs the driver on the local file NAME held in the memory module.
TEST(ToolCommandLine, MemoryPathsReadAndWriteTheLocalFile) {
  TempDir dir;
  const std::string dcx = MakeThreePages(dir);
  const std::vector<Bytes> pages = DcxPages(dcx);
  RunResult local = ToolOk("info " + Quote(dcx)), memory = ToolOk("info " + Quote("mem:" + dcx));
  EXPECT_EQ(memory.out, std::regex_replace(local.out, std::regex(dcx), "mem:" + dcx));
  // A pipe's bytes reach the module as they come.
  const std::string pipe = dir / "pipe";
  RunResult piped = Shell("mkfifo " + Quote(pipe) + " && { cat " + Quote(dcx) + " > " + Quote(pipe) + " & } && " +
                          Quote(ToolPath()) + " info " + Quote("mem:" + pipe));
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(piped.out, std::regex_replace(local.out, std::regex(dcx), "mem:" + pipe));
  ToolOk("delete " + Quote("mem:" + dcx) + " 2");
  EXPECT_EQ(DcxPages(dcx), (std::vector<Bytes>{pages[0], pages[2]}));
  ToolOk("make " + Quote("mem:" + (dir / "made.pcx")) + " " + Quote(Fixture("tool/tool_grey.png")));
  EXPECT_EQ(Rendered(dir / "made.pcx", 1, dir), PngPixels(Fixture("tool/tool_grey.png"), dir));
  ToolOk("extract " + Quote("mem:" + dcx) + " 2 " + Quote("mem:" + (dir / "x")));
  EXPECT_EQ(Rendered(dir / "x-2.pcx", 1, dir), Rendered(dcx, 2, dir));
}

// A URL is read through the driver's URL streams, from a local http server.
// A file of several MiB goes through the memory module whole: each edit through "mem:" leaves
// the same bytes as the same edit of the local file, and a write that fails at the end leaves
// the file as it was and nothing beside it.
TEST(ToolCommandLine, MemoryEditsOfALargeFileMatchTheLocalEdits) {
  TempDir dir;
  std::string join = "join " + Quote(dir / "big.dcx");
  for (int i = 0; i < 40; ++i) join += " " + Quote(Fixture("fax_page.pcx"));  // 40 x 125 KB
  ToolOk(join);
  const std::string small = Fixture("tool/pillow_1bit.pcx");
  const std::string edits[] = {"delete {F} 1", "delete {F} 2-39", "replace {F} 3 " + Quote(small),
                               "insert {F} 1 " + Quote(small), "insert {F} 41 " + Quote(Fixture("fax_page.pcx"))};
  for (const std::string &edit : edits) {
    SCOPED_TRACE(edit);
    fs::copy_file(dir / "big.dcx", dir / "local.dcx", fs::copy_options::overwrite_existing);
    fs::copy_file(dir / "big.dcx", dir / "memory.dcx", fs::copy_options::overwrite_existing);
    ToolOk(Substitute(edit, {{"F", dir / "local.dcx"}}));
    ToolOk(Substitute(edit, {{"F", "mem:" + (dir / "memory.dcx")}}));
    EXPECT_TRUE(ReadBytes(dir / "memory.dcx") == ReadBytes(dir / "local.dcx"));
  }
  const Bytes before = ReadBytes(dir / "big.dcx");
  // No file may pass 1 MB (half that where the shell counts 512-byte blocks); SIGXFSZ is
  // ignored, so that the write fails instead.
  RunResult r = Shell("trap '' XFSZ; ulimit -f 1000 && " + Quote(ToolPath()) + " delete " +
                      Quote("mem:" + (dir / "big.dcx")) + " 1");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "zanhost: " + (dir / "big.dcx") + ": cannot write the file: File too large\n");
  EXPECT_TRUE(ReadBytes(dir / "big.dcx") == before);
  EXPECT_EQ(CountFilesStartingWith(dir.path, ".zanhost-"), 0u);
}

TEST(ToolCommandLine, UrlsAreRead) {
  TempDir dir;
  const std::string served = dir / "served";
  fs::create_directories(served);
  fs::copy_file(Fixture("tool/magick_pages.dcx"), served + "/pages.dcx");
  // A server on a port the system picks, which tells it on its first line.
  const std::string portFile = dir / "port";
  std::string script = "import http.server, socketserver, sys, os\n"
                       "os.chdir(sys.argv[1])\n"
                       "h = http.server.SimpleHTTPRequestHandler\n"
                       "h.log_message = lambda *a: None\n"
                       "s = socketserver.TCPServer(('127.0.0.1', 0), h)\n"
                       "open(sys.argv[2], 'w').write(str(s.server_address[1]))\n"
                       "s.serve_forever()\n";
  std::string python = Python();
  std::vector<std::string> argv = {python, "-c", script, served, portFile};
  std::vector<char *> cargv;
  for (std::string &a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t server = 0;
  ASSERT_EQ(posix_spawn(&server, python.c_str(), nullptr, nullptr, cargv.data(), environ), 0);
  for (int i = 0; i < 100 && ReadText(portFile).empty(); ++i) usleep(50000);
  const std::string port = ReadText(portFile);
  ASSERT_FALSE(port.empty());
  setenv("ZAN_INTERNET_CACHE_DIR", (dir / "cache").c_str(), 1);
  for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
  const std::string url = "http://127.0.0.1:" + port + "/pages.dcx";
  RunResult remote = Tool("info " + Quote(url)), local = ToolOk("info " + Quote(served + "/pages.dcx"));
  EXPECT_EQ(remote.exitCode, 0) << remote.err;
  EXPECT_EQ(remote.out, std::regex_replace(local.out, std::regex(served + "/pages.dcx"), url));
  EXPECT_EQ(Rendered(url, 2, dir), Rendered(served + "/pages.dcx", 2, dir));
  // A URL that fails says why, as the Internet library tells it.
  RunResult missing = Tool("info " + Quote("http://127.0.0.1:" + port + "/missing.dcx"));
  EXPECT_NE(missing.err.find("missing.dcx: cannot open: the server answered 404 File not found"),
            std::string::npos) << missing.err;
  EXPECT_NE(Tool("check " + Quote("http://127.0.0.1:" + port + "/missing.dcx"))
                .out.find("missing.dcx: cannot open: the server answered 404 File not found"),
            std::string::npos);
  RunResult refused = Tool("info http://127.0.0.1:9/pages.dcx");
  EXPECT_NE(refused.err.find("cannot open: the host cannot be resolved or reached"), std::string::npos) << refused.err;
  EXPECT_EQ(Tool("check " + Quote(url)).out, url + ": sound (DCX, 4 listed pages)\n");
  EXPECT_EQ(Tool("recover " + Quote(url) + " " + Quote(dir / "recovered.dcx")).exitCode, 0);
  EXPECT_EQ(DcxPages(dir / "recovered.dcx").size(), 4u);
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
}
