// The habits of command-line tools: --version, options checked against each command's own, -q,
// help that tells each rule once, any file name, no temporary file left by a signal, and page
// numbers that never wrap.
#include <signal.h>
#include <spawn.h>

#include <regex>

#include "tool_runner.h"

extern char **environ;

using namespace tooltest;

namespace {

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
  };
  for (const Case &c : cases) {
    const std::string args = Substitute(c.args, {{"DCX", dcx}, {"DIR", dir.path.string()}});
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
}

TEST(ToolHabits, QuietPrintsNothingOnSuccess) {
  TempDir dir;
  const std::string dcx = MakeThreePages(dir / "d.dcx"), pcx = Fixture("tool/magick_pages.dcx");
  for (const std::string &args :
       {"-q make " + Quote(dir / "m.dcx") + " " + Quote(Fixture("tool/tool_rgb.png")), "info -q " + Quote(dcx),
        "--quiet extract " + Quote(pcx) + " 1- " + Quote(dir / "x"),  // two pages recoded: notes silenced too
        "delete " + Quote(dcx) + " 2 -q", "-q info --json " + Quote(dcx)}) {
    RunResult r = ToolOk(args);
    EXPECT_EQ(r.out + r.err, "") << args;
  }
  RunResult failed = Tool("-q info " + Quote(dir / "missing.dcx"));
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(LineCount(failed.err), 1);
}

// The shared rules are in the general help only; a command's help has its own, and points there.
TEST(ToolHabits, HelpTellsEachRuleOnce) {
  const std::string general = ToolOk("--help").out;
  const std::string shared[] = {"serves the local file NAME", "PAGES lists pages", "leaves no temporary file",
                                "--driver LIBRARY"};
  for (const std::string &s : shared) EXPECT_NE(general.find(s), std::string::npos) << s;
  for (const char *name : {"info", "extract", "join", "delete", "insert", "replace", "render", "make"}) {
    const std::string help = ToolOk(std::string(name) + " --help").out;
    for (const std::string &s : shared) EXPECT_EQ(help.find(s), std::string::npos) << name << ": " << s;
    EXPECT_NE(help.find("'zanhost --help'"), std::string::npos) << name;
  }
}

// A name is the bytes it is: Latin-1 folder and file names are read, written and edited.
TEST(ToolHabits, NamesThatAreNotUtf8) {
  TempDir dir;
  const std::string folder = dir / "caf\xe9";
  fs::create_directory(folder);
  const std::string dcx = MakeThreePages(folder + "/d\xe9.dcx"), mem = "mem:" + folder + "/m\xe9.dcx";
  ToolOk("extract " + Quote(dcx) + " 1-2 " + Quote(folder + "/p\xe9"));
  ToolOk("join " + Quote(mem) + " " + Quote(folder + "/p\xe9-1.pcx") + " " + Quote("mem:" + folder + "/p\xe9-2.pcx"));
  ToolOk("insert " + Quote(dcx) + " 1 " + Quote(mem));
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
  };
  const Case cases[] = {
      {"render " + Quote(dcx) + " 4294967297 " + Quote(dir / "o.png"), "page 4294967297 does not exist: the document has 3 pages"},
      {"insert " + Quote(dcx) + " 4294967297 " + Quote(pcx), "\"4294967297\" is not a page number from 1 to 4"},
      {"replace " + Quote(dcx) + " 00000000000000000001x " + Quote(pcx), "is not a page number from 1 to 3"},
      {"delete " + Quote(dcx) + " 4294967298", "page 4294967298 does not exist: the document has 3 pages"},
      {"extract " + Quote(dcx) + " 2-4294967296 " + Quote(dir / "o"), "page 4294967296 does not exist"},
  };
  for (const Case &c : cases) {
    RunResult r = Tool(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadBytes(dcx), before);
  ToolOk("replace " + Quote(dcx) + " 0000000000003 " + Quote(pcx));  // leading zeros are no overflow
}
