// The habits of command-line tools: --version, options checked against each command's own, -q,
// help that tells each rule once, any file name, no temporary file left by a signal, and page
// numbers that never wrap.
#include <signal.h>
#include <spawn.h>

#include <regex>

#include "tool_runner.h"

// Runs the zanhost tool as a user would and checks its exit codes, its messages and the files it
// leaves behind. Most tests begin with a three-page document from MakeThreePages in a temporary
// folder of their own, so they can edit it freely. The commands go through Tool or ToolOk, except
// in the signal test, which spawns the tool itself because it needs the process id. The
// environment declared here is what that spawned process inherits, including the setting for the
// test driver.
extern char **environ;

using namespace tooltest;

namespace {

// Gives back the path it was passed, so that a test can make the file and name it in one line. The
// pages are, in order, bilevel, grey and rgb.
std::string MakeThreePages(const std::string &dcx) {
  ToolOk("make " + Quote(dcx) + " " + Quote(Fixture("tool/tool_bilevel.png")) + " " +
         Quote(Fixture("tool/tool_grey.png")) + " " + Quote(Fixture("tool/tool_rgb.png")));
  return dcx;
}

}  // namespace

TEST(ToolHabits, VersionAndOptionsCheckedAgainstTheCommand) {
  TempDir dir;
  const std::string dcx = MakeThreePages(dir / "d.dcx");
  EXPECT_TRUE(std::regex_match(ToolOk("--version").out, std::regex("zanhost [0-9]+\\.[0-9]+\\.[0-9]+\n")));
  struct Case {
    std::string args, says;
  };
  const Case cases[] = {
      {"info --jsn {DCX}", "unknown option \"--jsn\"; usage: zanhost info [--json] FILE..."},
      {"--bogus info {DCX}", "unknown option \"--bogus\"; usage: zanhost [-q]"},
      {"render --json {DCX} 1 {DIR}/o.png", "unknown option \"--json\"; usage: zanhost render"},
      {"join {DIR}/o.dcx {DCX} --max-pages", "a value is missing after --max-pages; usage: zanhost join"},
      {"extract {DCX} -1 {DIR}/o", "unknown option \"-1\"; usage: zanhost extract"},
      // Arguments no file could make right are usage mistakes too.
      {"delete {DCX} a", "malformed page list \"a\""},
      {"extract {DCX} 3-1 {DIR}/o", "the range 3-1 runs backwards; usage: zanhost extract"},
      {"make --bits 2 {DIR}/o.dcx {PNG}", "--bits takes 1, 4, 8 or 24, not \"2\"; usage: zanhost make"},
      {"make --dpi 0 {DIR}/o.dcx {PNG}", "--dpi takes X or XxY"},
      {"join --max-pages 0 {DIR}/o.dcx {DCX}", "--max-pages takes a number from 1 to 16382"},
      {"make {DIR}/o.txt {PNG}", "name the output .pcx or .dcx"},
      {"render {DCX} 1 {DIR}/o.jpg", "name the image output"},
      {"extract {DCX} 1-2 -", "the standard output takes one page, not 2"},
      {"info --json=yes {DCX}", "no value is taken by --json"},
  };
  for (const Case &c : cases) {
    const std::string args =
        Substitute(c.args, {{"DCX", dcx}, {"DIR", dir.path.string()}, {"PNG", Fixture("tool/tool_rgb.png")}});
    RunResult r = Tool(args);
    EXPECT_EQ(r.exitCode, 2) << args;
    EXPECT_EQ(LineCount(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "o.png") || fs::exists(dir / "o.dcx") || fs::exists(dir / "o-1.pcx"));
  }
  // Options may follow the operands; after "--" a name that starts with a dash is a file.
  fs::copy_file(dcx, dir / "-d.dcx");
  RunResult dashed = Shell("cd " + Quote(dir.path.string()) + " && " + Quote(ToolPath()) + " info -- -d.dcx");
  EXPECT_EQ(dashed.exitCode, 0) << dashed.err;
  EXPECT_NE(dashed.out.find("-d.dcx: DCX, 3 pages"), std::string::npos);
  EXPECT_NE(ToolOk("info " + Quote(dcx) + " --json").out.find("\"page_count\": 3"), std::string::npos);
  // --name=value as --name value, for a command's options and the shared ones.
  const std::string png = Quote(Fixture("tool/tool_grey.png"));
  ToolOk("make --bits 1 --dpi 204x98 --max-pages 2 " + Quote(dir / "spaced.dcx") + " " + png);
  ToolOk("make --bits=1 --dpi=204x98 --max-pages=2 --driver=" + Quote(std::string(ZAN_BIN_DIR) + "/libznpcx.so") +
         " " + Quote(dir / "joined.dcx") + " " + png);
  EXPECT_EQ(ReadBytes(dir / "joined.dcx"), ReadBytes(dir / "spaced.dcx"));
}

TEST(ToolHabits, QuietPrintsNothingOnSuccess) {
  TempDir dir;
  const std::string dcx = MakeThreePages(dir / "d.dcx"), pcx = Fixture("tool/magick_pages.dcx");
  for (const std::string &args :
       {"-q make " + Quote(dir / "m.dcx") + " " + Quote(Fixture("tool/tool_rgb.png")), "info -q " + Quote(dcx),
        "--quiet extract " + Quote(pcx) + " 1- " + Quote(dir / "x"),  // two pages recoded: notes silenced too
        "delete " + Quote(dcx) + " 2 -q", "-q info --json " + Quote(dcx), "-q check " + Quote(dcx),
        "-q check --json " + Quote(dcx), "recover -q " + Quote(dcx) + " " + Quote(dir / "r.dcx")}) {
    RunResult r = ToolOk(args);
    EXPECT_EQ(r.out + r.err, "") << args;
  }
  RunResult failed = Tool("-q info " + Quote(dir / "missing.dcx"));
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(LineCount(failed.err), 1);
  // check -q tells only the files that are not sound.
  RunResult unsound = Tool("-q check " + Quote(dcx) + " " + Quote(dir / "missing.dcx"));
  EXPECT_EQ(unsound.exitCode, 1);
  EXPECT_EQ(unsound.out.find(dcx + ":"), std::string::npos) << unsound.out;
  EXPECT_NE(unsound.out.find("missing.dcx: not sound"), std::string::npos) << unsound.out;
}

// Names that choose where pages go: one page to the name given, into a folder, to the standard
// output; one image file per page through a %d pattern (%% for a %), PNG on the standard output.
TEST(ToolHabits, OutputNamesAsUsersGiveThem) {
  TempDir dir;
  const std::string dcx = MakeThreePages(dir / "d.dcx");
  ToolOk("extract " + Quote(dcx) + " 1-3 " + Quote(dir / "all"));
  ToolOk("extract " + Quote(dcx) + " 3 " + Quote(dir / "page3.pcx"));
  EXPECT_EQ(ReadBytes(dir / "page3.pcx"), ReadBytes(dir / "all-3.pcx"));
  fs::create_directory(dir / "into");
  ToolOk("extract " + Quote(dcx) + " 2-3 " + Quote(dir / "into"));
  EXPECT_EQ(ReadBytes(dir / "into/d-2.pcx"), ReadBytes(dir / "all-2.pcx"));
  EXPECT_EQ(ReadBytes(dir / "into/d-3.pcx"), ReadBytes(dir / "all-3.pcx"));
  ASSERT_EQ(Tool("extract " + Quote(dcx) + " 2 - > " + Quote(dir / "piped.pcx")).exitCode, 0);
  EXPECT_EQ(ReadBytes(dir / "piped.pcx"), ReadBytes(dir / "all-2.pcx"));

  ToolOk("render " + Quote(dcx) + " 1-3 " + Quote(dir / "100%%-p%d.png"));
  for (int n = 1; n <= 3; ++n)
    EXPECT_EQ(PngPixels(dir / ("100%-p" + std::to_string(n) + ".png"), dir), Rendered(dcx, n, dir)) << n;
  ASSERT_EQ(Tool("render " + Quote(dcx) + " 2 png:- > " + Quote(dir / "piped.png")).exitCode, 0);
  EXPECT_EQ(PngPixels(dir / "piped.png", dir), Rendered(dcx, 2, dir));
  // Every file of a pattern is made before any is written.
  EXPECT_EQ(Tool("render " + Quote(dcx) + " 1-3 " + Quote(dir / "bad-%d.pbm")).exitCode, 1);
  EXPECT_EQ(CountFilesStartingWith(dir.path, "bad-"), 0u);
}

// "-" as an input is the standard input, kept in a temporary file (a DCX needs seeking) that
// goes when the command ends.
TEST(ToolHabits, TheStandardInputIsAnInput) {
  TempDir dir;
  const std::string dcx = MakeThreePages(dir / "d.dcx"), tool = "TMPDIR=" + Quote(dir / "tmp") + " " + Quote(ToolPath());
  fs::create_directory(dir / "tmp");
  RunResult info = Shell(tool + " info - < " + Quote(dcx));
  EXPECT_EQ(info.exitCode, 0) << info.err;
  EXPECT_EQ(info.out, std::regex_replace(ToolOk("info " + Quote(dcx)).out, std::regex(dir / "d.dcx"), "-"));
  EXPECT_EQ(Shell(tool + " check - < " + Quote(dcx)).out, "-: sound (DCX, 3 listed pages)\n");
  ASSERT_EQ(Shell("cat " + Quote(Fixture("tool/tool_rgb.png")) + " | " + tool + " make " + Quote(dir / "m.dcx") + " - " +
                  Quote(dcx)).exitCode, 0);
  ASSERT_EQ(Shell(tool + " recover - " + Quote(dir / "r.dcx") + " < " + Quote(dir / "m.dcx")).exitCode, 0);
  EXPECT_EQ(DcxPages(dir / "r.dcx").size(), 4u);
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

// make takes PCX and DCX inputs among its images: their pages are copied as join copies them.
TEST(ToolHabits, MakeTakesPcxAndDcxInputs) {
  TempDir dir;
  const std::string dcx = MakeThreePages(dir / "d.dcx"), pcx = Fixture("tool/pillow_rgb.pcx");
  const std::string png = Fixture("tool/tool_palette16.png");
  ToolOk("make " + Quote(dir / "one.pcx") + " " + Quote(png));
  ToolOk("join " + Quote(dir / "joined.dcx") + " " + Quote(dir / "one.pcx") + " " + Quote(dcx) + " " + Quote(pcx));
  ToolOk("make " + Quote(dir / "made.dcx") + " " + Quote(png) + " " + Quote(dcx) + " " + Quote(pcx));
  EXPECT_EQ(DcxPages(dir / "made.dcx"), DcxPages(dir / "joined.dcx"));
}

// The shared rules are in the general help only; a command's help has its own, and points there.
TEST(ToolHabits, HelpTellsEachRuleOnce) {
  const std::string general = ToolOk("--help").out;
  const std::string shared[] = {"serves the local file NAME", "PAGES lists pages", "leaves no temporary file",
                                "--driver LIBRARY"};
  for (const std::string &s : shared) EXPECT_NE(general.find(s), std::string::npos) << s;
  for (const std::string &name : ToolCommands()) {
    const std::string help = ToolOk(name + " --help").out;
    for (const std::string &s : shared) EXPECT_EQ(help.find(s), std::string::npos) << name << ": " << s;
    EXPECT_NE(help.find("'zanhost --help'"), std::string::npos) << name;
  }
}

// A name is the bytes it is: Latin-1 folder and file names are read, written and edited.
TEST(ToolHabits, NamesThatAreNotUtf8) {
  TempDir dir;
  // The byte E9 is a whole letter in Latin-1 but opens a three-byte sequence in UTF-8, so these
  // names are not valid UTF-8.
  const std::string folder = dir / "caf\xe9";
  fs::create_directory(folder);
  const std::string dcx = MakeThreePages(folder + "/d\xe9.dcx"), mem = "mem:" + folder + "/m\xe9.dcx";
  ToolOk("extract " + Quote(dcx) + " 1-2 " + Quote(folder + "/p\xe9"));
  ToolOk("join " + Quote(mem) + " " + Quote(folder + "/p\xe9-1.pcx") + " " + Quote("mem:" + folder + "/p\xe9-2.pcx"));
  // The joined file holds copies of pages 1 and 2. Inserted before page 1, they make five pages:
  // copy 1, copy 2, old 1, old 2, old 3. That is why index 0 equals index 2 below.
  ToolOk("insert " + Quote(dcx) + " 1 " + Quote(mem));
  // Leaves only the copy of page 2 in the joined file.
  ToolOk("delete " + Quote(mem) + " 1");
  std::vector<Bytes> pages = DcxPages(dcx), joined = DcxPages(folder + "/m\xe9.dcx");
  ASSERT_EQ(pages.size(), 5u);
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0], pages[3]);  // the old page 2, after the two inserted
  EXPECT_EQ(pages[0], pages[2]);
  EXPECT_EQ(CountFilesStartingWith(folder, ".zanhost-"), 0u);
}

// SIGINT or SIGTERM in the middle of writing: the tool dies of the signal, its temporary file
// is gone, and the target is as it was.
TEST(ToolHabits, InterruptedCommandsLeaveNoTemporaryFile) {
  TempDir dir;
  const std::string dcx = MakeThreePages(dir / "d.dcx"), pcx = Fixture("tool/pillow_1bit.pcx");
  const Bytes before = ReadBytes(dcx);
  const std::string mark = dir / "writing", driver = std::string(ZAN_BIN_DIR) + "/libzanhost_test_driver.so";
  setenv("ZAN_WRAPPED_DRIVER", ("stall-write=" + mark).c_str(), 1);
  const std::vector<std::vector<std::string>> commands = {
      {"join", dir / "new.dcx", pcx}, {"insert", dcx, "2", pcx}, {"make", "mem:" + dcx, Fixture("tool/tool_rgb.png")}};
  for (int signal : {SIGTERM, SIGINT}) {
    for (const auto &command : commands) {
      SCOPED_TRACE(command[0] + " " + std::to_string(signal));
      std::vector<std::string> argv = {ToolPath(), "--driver", driver};
      argv.insert(argv.end(), command.begin(), command.end());
      std::vector<char *> cargv;
      for (std::string &a : argv) cargv.push_back(a.data());
      cargv.push_back(nullptr);
      fs::remove(mark);
      pid_t pid = 0;
      ASSERT_EQ(posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, cargv.data(), environ), 0);
      for (int i = 0; i < 400 && !fs::exists(mark); ++i) usleep(25000);
      ASSERT_TRUE(fs::exists(mark));
      // A new file is written under a locked temporary name; an edit's copy has no name at all.
      EXPECT_GE(CountFilesStartingWith(dir.path, ".zanhost-"), command[0] == "join" ? 1u : 0u);
      kill(pid, signal);
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
      EXPECT_EQ(CountFilesStartingWith(dir.path, ".zanhost-"), 0u);
      EXPECT_EQ(ReadBytes(dcx), before);
      EXPECT_FALSE(fs::exists(dir / "new.dcx"));
    }
  }
  unsetenv("ZAN_WRAPPED_DRIVER");
}

TEST(ToolHabits, PageNumbersBeyond32BitsAreOutOfRange) {
  TempDir dir;
  const std::string dcx = MakeThreePages(dir / "d.dcx"), pcx = Fixture("tool/pillow_1bit.pcx");
  const Bytes before = ReadBytes(dcx);
  struct Case {
    std::string args, says;
    int exitCode = 1;  // 2: not a number at all, a usage mistake
  };
  const Case cases[] = {
      {"render " + Quote(dcx) + " 4294967297 " + Quote(dir / "o.png"), "page 4294967297 does not exist: the document has 3 pages"},
      {"insert " + Quote(dcx) + " 4294967297 " + Quote(pcx), "\"4294967297\" is not a page number from 1 to 4"},
      {"replace " + Quote(dcx) + " 00000000000000000001x " + Quote(pcx), "is not a page number from 1 to 3", 2},
      {"delete " + Quote(dcx) + " 4294967298", "page 4294967298 does not exist: the document has 3 pages"},
      {"extract " + Quote(dcx) + " 2-4294967296 " + Quote(dir / "o"), "page 4294967296 does not exist"},
  };
  for (const Case &c : cases) {
    RunResult r = Tool(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadBytes(dcx), before);
  ToolOk("replace " + Quote(dcx) + " 0000000000003 " + Quote(pcx));  // leading zeros are no overflow
}
