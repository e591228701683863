// Edits beside other programs: two editors of one file, killed runs, links, and names served by a
// module the tool knows nothing of.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>

#include <regex>
#include <thread>

#include "tool_runner.h"

using namespace tooltest;

namespace {

const std::string kBase = Fixture("tool/pillow_1bit.pcx");     // 45 x 19
const std::string kInserted = Fixture("peer_8bit.pcx");         // 33 x 17
const std::string kWrappedDriver = std::string(ZAN_BIN_DIR) + "/libzanhost_test_driver.so";

// A DCX of n copies of the base page.
std::string MakeBaseDcx(const std::string &dcx, int n, const std::string &page = kBase) {
  std::string args = "join " + Quote(dcx);
  for (int i = 0; i < n; ++i) args += " " + Quote(page);
  ToolOk(args);
  return dcx;
}

// The page sizes "W x H" of a document in order, as info tells them; empty when unreadable.
std::vector<std::string> PageSizes(const std::string &file) {
  RunResult r = Tool("info " + Quote(file));
  std::vector<std::string> sizes;
  if (r.exitCode != 0) return sizes;
  static const std::regex line("  page [0-9]+: ([0-9]+ x [0-9]+),");
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), line), end; it != end; ++it) sizes.push_back((*it)[1]);
  return sizes;
}

size_t CountOf(const std::vector<std::string> &sizes, const std::string &size) {
  return size_t(std::count(sizes.begin(), sizes.end(), size));
}

// The names in a folder, sorted.
std::vector<std::string> Names(const fs::path &dir) {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Starts zanhost with the arguments; env, when given, is set for it alone ("NAME=VALUE").
pid_t StartTool(const std::vector<std::string> &args, const std::string &env = "") {
  std::vector<std::string> argv = {ToolPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char *> cargv, cenv;
  for (std::string &a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::string extra = env;
  for (char **e = environ; *e; ++e) cenv.push_back(*e);
  if (!extra.empty()) cenv.push_back(extra.data());
  cenv.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, cargv.data(), cenv.data()), 0);
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

bool AppearsWithin(const std::string &path, int milliseconds) {
  for (int i = 0; i < milliseconds / 5 && !fs::exists(path); ++i) usleep(5000);
  return fs::exists(path);
}

}  // namespace

// Two editors of one file, one inserting at page 1 and one deleting page 40, in loops: every
// edit reported done is in the file, and none is lost to the other. With 80 first pages and
// 30 rounds, page 40 always exists and is always one of the first pages.
TEST(ToolEditSafety, RacingEditorsLoseNoEdit) {
  TempDir dir;
  const std::string dcx = MakeBaseDcx(dir / "race.dcx", 80);
  const int kRounds = 30;
  auto loop = [&](const std::string &edit, const std::string &results) {
    return "for i in $(seq " + std::to_string(kRounds) + "); do if " + Quote(ToolPath()) + " -q " + edit +
           " --wait 60 2>>" + Quote(dir / (results + ".err")) + "; then echo ok; else echo failed; fi; done > " +
           Quote(dir / results);
  };
  RunResult r = Shell("(" + loop("insert " + Quote(dcx) + " 1 " + Quote(kInserted), "inserts") + ") & (" +
                      loop("delete " + Quote(dcx) + " 40", "deletes") + ") & wait");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string inserts = ReadText(dir / "inserts"), deletes = ReadText(dir / "deletes");
  const size_t insertsDone = size_t(std::count(inserts.begin(), inserts.end(), 'k'));
  const size_t deletesDone = size_t(std::count(deletes.begin(), deletes.end(), 'k'));
  // Every run told its outcome, and with a long enough wait no editor gave up.
  EXPECT_EQ(LineCount(inserts), kRounds);
  EXPECT_EQ(LineCount(deletes), kRounds);
  EXPECT_EQ(insertsDone, size_t(kRounds)) << ReadText(dir / "inserts.err");
  EXPECT_EQ(deletesDone, size_t(kRounds)) << ReadText(dir / "deletes.err");
  const std::vector<std::string> sizes = PageSizes(dcx);
  EXPECT_EQ(sizes.size(), 80 + insertsDone - deletesDone);
  EXPECT_EQ(CountOf(sizes, "33 x 17"), insertsDone);
  EXPECT_EQ(CountOf(sizes, "45 x 19"), 80 - deletesDone);
  EXPECT_EQ(Names(dir.path), (std::vector<std::string>{"deletes", "deletes.err", "inserts", "inserts.err", "race.dcx"}));
}

// An editor that finds the file locked waits as long as --wait says, then gives up with the
// file untouched; one whose wait covers the other's edit goes on once it is done.
TEST(ToolEditSafety, SecondEditorWaitsThenGivesUp) {
  TempDir dir;
  const std::string dcx = MakeBaseDcx(dir / "d.dcx", 3);
  const Bytes before = ReadBytes(dcx);
  // Not handed to the tool's processes, which would then hold the lock themselves.
  int held = open(dcx.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  RunResult refused = Tool("delete --wait 0.2 " + Quote(dcx) + " 1");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "zanhost: " + dcx + " is being edited by another process\n");
  EXPECT_EQ(ReadBytes(dcx), before);
  // Readers do not wait for an editor.
  EXPECT_EQ(PageSizes(dcx).size(), 3u);
  std::thread release([held] {
    usleep(300000);
    close(held);
  });
  RunResult waited = Tool("delete " + Quote(dcx) + " 1 --wait 20");
  release.join();
  EXPECT_EQ(waited.exitCode, 0) << waited.err;
  EXPECT_EQ(PageSizes(dcx).size(), 2u);
  for (const char *bad : {"-1", "soon", "", "1e3"}) {
    RunResult r = Tool("delete --wait '" + std::string(bad) + "' " + Quote(dcx) + " 1");
    EXPECT_EQ(r.exitCode, 1) << bad;
    EXPECT_NE(r.err.find("--wait takes a number of seconds"), std::string::npos) << r.err;
  }
  EXPECT_EQ(PageSizes(dcx).size(), 2u);
}

// A program that takes no lock changes the file while an edit runs: the edit fails and leaves
// the file as that program made it.
TEST(ToolEditSafety, FileChangedDuringTheEditIsLeftAlone) {
  TempDir dir;
  for (const std::string how : {"append", "replace"}) {
    SCOPED_TRACE(how);
    const std::string dcx = MakeBaseDcx(dir / "d.dcx", 3);
    const std::string mark = dir / "writing";
    pid_t pid = StartTool({"--driver", kWrappedDriver, "insert", dcx, "1", kInserted}, "ZAN_WRAPPED_DRIVER=pause-write=" + mark);
    ASSERT_TRUE(AppearsWithin(mark, 10000));
    if (how == "append") {
      std::ofstream(dcx, std::ios::app) << "tail";
    } else {
      fs::rename(MakeBaseDcx(dir / "other.dcx", 2), dcx);
    }
    const Bytes changed = ReadBytes(dcx);
    fs::remove(mark);
    const int status = WaitFor(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(ReadBytes(dcx), changed);
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{"d.dcx"});
  }
}

// SIGKILL at many moments of long edits of a 31 MB file: the file is always whole, before or
// after the edit, and nothing is left beside it.
TEST(ToolEditSafety, KilledEditsLeaveNothingBesideTheFile) {
  TempDir dir;
  const std::string dcx = MakeBaseDcx(dir / "big.dcx", 250, Fixture("fax_page.pcx"));
  ASSERT_GT(fs::file_size(dcx), 30000000u);
  const std::string page = dir / "page.pcx";
  fs::copy_file(Fixture("fax_page.pcx"), page);
  const std::vector<std::vector<std::string>> edits = {
      {"delete", dcx, "1-100"}, {"insert", dcx, "1", page}, {"replace", dcx, "2", kInserted}, {"delete", dcx, "1"}};
  int killed = 0;
  for (const auto &edit : edits) {
    // An edit of this file takes some tens of milliseconds: the moments fall before, during and
    // after its copy, its edit and its rename.
    for (int moment : {0, 3, 6, 10, 15, 22, 35, 60}) {
      SCOPED_TRACE(edit[0] + " " + edit[2] + " killed after " + std::to_string(moment) + " ms");
      const size_t before = PageSizes(dcx).size();
      pid_t pid = StartTool(edit);
      usleep(useconds_t(moment) * 1000);
      killed += kill(pid, SIGKILL) == 0;
      WaitFor(pid);
      // The copy has a name only in the instant between its link and its rename (the system
      // has no call that renames an unnamed file over another): a kill there leaves that one
      // name, which the next edit in the folder removes. Nothing else is ever left.
      std::vector<std::string> left = Names(dir.path);
      left.erase(std::remove_if(left.begin(), left.end(),
                                [](const std::string &n) { return n == "big.dcx" || n == "page.pcx"; }),
                 left.end());
      EXPECT_LE(left.size(), 1u);
      for (const std::string &n : left) EXPECT_TRUE(std::regex_match(n, std::regex("\\.zanhost-[0-9a-f]{6}"))) << n;
      const size_t after = PageSizes(dcx).size();
      const size_t edited = edit[0] == "insert" ? before + 1 : edit[2] == "1-100" ? before - 100 : edit[0] == "delete" ? before - 1 : before;
      EXPECT_TRUE(after == before || after == edited) << before << " pages, then " << after;
      if (!left.empty()) {
        const std::string other = MakeBaseDcx(dir / "other.dcx", 2);
        ToolOk("delete " + Quote(other) + " 1");
        fs::remove(other);
        EXPECT_EQ(Names(dir.path), (std::vector<std::string>{"big.dcx", "page.pcx"}));
      }
      if (before < 110) MakeBaseDcx(dcx, 250, page);
    }
  }
  EXPECT_GT(killed, 0);
}

// A named temporary file (a new file's, or one where the file system has no O_TMPFILE) is kept
// while its run lives, and removed by the next edit in its folder once its run was killed.
TEST(ToolEditSafety, EditsRemoveOnlyAbandonedTemporaryFiles) {
  TempDir dir;
  const std::string dcx = MakeBaseDcx(dir / "d.dcx", 3);
  std::ofstream(dir / ".zanhost-Ab12Cd") << "left by a run that took no lock";
  const std::string mark = dir / "writing";
  pid_t join = StartTool({"--driver", kWrappedDriver, "join", dir / "new.dcx", kBase}, "ZAN_WRAPPED_DRIVER=stall-write=" + mark);
  ASSERT_TRUE(AppearsWithin(mark, 10000));
  fs::remove(mark);
  // The leftover, and the live run's output beside the lock of its folder's temporary files.
  ASSERT_EQ(CountFilesStartingWith(dir.path, ".zanhost-"), 3u);
  ToolOk("delete " + Quote(dcx) + " 1");
  // The unlocked leftover is gone; the live run's files stay.
  EXPECT_EQ(CountFilesStartingWith(dir.path, ".zanhost-"), 2u);
  EXPECT_FALSE(fs::exists(dir / ".zanhost-Ab12Cd"));
  kill(join, SIGKILL);
  WaitFor(join);
  EXPECT_EQ(CountFilesStartingWith(dir.path, ".zanhost-"), 2u);
  ToolOk("delete " + Quote(dcx) + " 1");
  EXPECT_EQ(Names(dir.path), std::vector<std::string>{"d.dcx"});
}

// Through a symbolic link an edit changes the file the link names, beside which its copy lies;
// the link stays a link.
TEST(ToolEditSafety, EditThroughASymbolicLinkEditsTheFileItNames) {
  TempDir dir;
  fs::create_directory(dir / "real");
  fs::create_directory(dir / "links");
  const std::string real = MakeBaseDcx(dir / "real/d.dcx", 3);
  fs::create_symlink("../real/d.dcx", dir / "links/first");
  fs::create_symlink(dir / "links/first", dir / "links/second");
  for (const std::string mem : {"", "mem:"}) {
    SCOPED_TRACE(mem);
    const size_t before = PageSizes(real).size();
    ToolOk("delete " + Quote(mem + (dir / "links/second")) + " 1");
    EXPECT_EQ(PageSizes(real).size(), before - 1);
    EXPECT_TRUE(fs::is_symlink(dir / "links/first"));
    EXPECT_TRUE(fs::is_symlink(dir / "links/second"));
    EXPECT_EQ(Names(dir / "links"), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(Names(dir / "real"), std::vector<std::string>{"d.dcx"});
  }
}

// A file with two names: an edit is refused, naming --break-links, which gives this name alone
// the edited file while the other keeps the old pages.
TEST(ToolEditSafety, HardLinkedFileIsRefusedUnlessLinksMayBreak) {
  TempDir dir;
  const std::string a = MakeBaseDcx(dir / "a.dcx", 3), b = dir / "b.dcx";
  fs::create_hard_link(a, b);
  const Bytes before = ReadBytes(a);
  for (const std::string &name : {a, "mem:" + a}) {
    RunResult refused = Tool("delete " + Quote(name) + " 1");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "zanhost: " + name + ": has 2 hard links; the edited file would take this name only, and "
                           "the other names would keep the old pages (--break-links allows that)\n");
    EXPECT_EQ(ReadBytes(a), before);
    EXPECT_EQ(fs::hard_link_count(a), 2u);
  }
  ToolOk("delete --break-links " + Quote(a) + " 1");
  EXPECT_EQ(PageSizes(a).size(), 2u);
  EXPECT_EQ(ReadBytes(b), before);
  EXPECT_EQ(fs::hard_link_count(a), 1u);
  EXPECT_EQ(fs::hard_link_count(b), 1u);
}

// Names with the prefix of a module other than the memory module (the test build's "zantest:",
// which serves local paths through its own table) are the module's: the tool never makes a
// local file of them, and edits them in place through the driver.
TEST(ToolEditSafety, ModuleNamesNeverBecomeLocalFiles) {
  TempDir dir;
  const std::string work = dir / "work", store = dir / "store";
  fs::create_directory(work);
  fs::create_directory(store);
  const std::string served = "zantest:" + store + "/d.dcx";
  ASSERT_EQ(chdir(work.c_str()), 0);
  ToolOk("join " + Quote(served) + " " + Quote(kBase) + " " + Quote(kBase) + " " + Quote(kBase));
  EXPECT_EQ(PageSizes(store + "/d.dcx").size(), 3u);
  EXPECT_EQ(PageSizes(served).size(), 3u);
  ToolOk("insert " + Quote(served) + " 1 " + Quote(kInserted));
  ToolOk("delete " + Quote(served) + " 3");
  EXPECT_EQ(PageSizes(store + "/d.dcx"), (std::vector<std::string>{"33 x 17", "45 x 19", "45 x 19"}));
  // A missing module file is the module's failure, not a local file's.
  RunResult missing = Tool("delete " + Quote("zantest:" + store + "/none.dcx") + " 1");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err.find("No such file or directory"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("RC_OPEN_FAILED"), std::string::npos) << missing.err;
  RunResult image = Tool("render " + Quote(served) + " 1 " + Quote("zantest:" + store + "/p.png"));
  EXPECT_EQ(image.exitCode, 1);
  EXPECT_NE(image.err.find("served by the I/O module zanmod_folder"), std::string::npos) << image.err;
  EXPECT_TRUE(Names(work).empty());
  EXPECT_EQ(Names(store), std::vector<std::string>{"d.dcx"});
  ASSERT_EQ(chdir("/"), 0);
}

// Many pages: their temporary files are made ahead while earlier pages are written. A create
// that fails is told for its own page, only once the pages before it were written without a
// failure of their own, in the words a create made in turn uses; a signal mid-run removes
// every file made, ahead or not. Nothing is left either way.
TEST(ToolEditSafety, ExtractOfManyPagesTellsACreateFailureAtItsPage) {
  TempDir dir;
  const std::string dcx = MakeBaseDcx(dir / "d.dcx", 100);
  const std::string preload = std::string(ZAN_BIN_DIR) + "/libzanhost_test_create_faults.so";
  const char *asan = getenv("ASAN_OPTIONS");
  // The sanitizers' runtime need not come first: the preloaded module only wraps open64.
  const std::string env = "ASAN_OPTIONS=" + std::string(asan ? asan : "") + (asan ? ":" : "") +
                          "verify_asan_link_order=0 LD_PRELOAD=" + Quote(preload) + " ";
  struct Case {
    const char *faults;  // the environment's faults
    const char *told;    // the one failure told
  };
  const Case cases[] = {
      {"ZAN_CREATE_FAILS=40", "p-040.pcx: cannot make a temporary file beside the output: No space left on device"},
      {"ZAN_CREATE_FAILS=2", "p-002.pcx: cannot make a temporary file beside the output: No space left on device"},
      {"ZAN_CREATE_FAILS=1", "p-001.pcx: cannot make a temporary file beside the output: No space left on device"},
      {"ZAN_CREATE_FAILS=100", "p-100.pcx: cannot make a temporary file beside the output: No space left on device"},
      // page 35's close fails while page 40's create has already failed ahead: page 35 is told
      {"ZAN_CREATE_FAILS=40 ZAN_WRAPPED_DRIVER=close-fails@35", "p-035.pcx: cannot finish the file"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.faults);
    TempDir out;
    const RunResult r = Shell(env + c.faults + " " + Quote(ToolPath()) + " --driver " + Quote(kWrappedDriver) +
                              " extract " + Quote(dcx) + " 1- " + Quote(out / "p"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.find("zanhost: "), 0u) << r.err;
    EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(Names(out.path).empty());
  }
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    TempDir out;
    const std::string mark = dir / "writing";
    fs::remove(mark);
    pid_t extract = StartTool({"--driver", kWrappedDriver, "extract", dcx, "1-", out / "p"},
                              "ZAN_WRAPPED_DRIVER=stall-write@30=" + mark);
    ASSERT_TRUE(AppearsWithin(mark, 10000));
    EXPECT_GE(CountFilesStartingWith(out.path, ".zanhost-"), 31u);  // the lock and pages 1 to 30
    kill(extract, signal);
    const int status = WaitFor(extract);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_TRUE(Names(out.path).empty());
  }
}

// A command with more outputs than the process may hold descriptors (often 1024) writes them
// all: its waiting outputs hold none, and share one lock in their folder, also a folder whose
// name is not UTF-8 (which the driver reaches through a descriptor). A killed one leaves files
// that the next edit there removes.
TEST(ToolEditSafety, ManyOutputsNeedNoDescriptorEach) {
  TempDir dir;
  const std::string dcx = MakeBaseDcx(dir / "d.dcx", 80);
  for (const std::string folder : {"plain", "caf\xe9"}) {
    SCOPED_TRACE(folder);
    const fs::path into = dir / folder;
    fs::create_directory(into);
    const RunResult r = Shell("ulimit -n 40 && " + Quote(ToolPath()) + " -q extract " + Quote(dcx) + " 1- " +
                              Quote((into / "p").string()));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Names(into).size(), 80u);
    EXPECT_EQ(CountFilesStartingWith(into, ".zanhost-"), 0u);
  }

  TempDir out;
  const std::string mark = out / "writing";
  pid_t extract = StartTool({"--driver", kWrappedDriver, "extract", dcx, "1-", out / "q"},
                            "ZAN_WRAPPED_DRIVER=stall-write=" + mark);
  ASSERT_TRUE(AppearsWithin(mark, 10000));
  kill(extract, SIGKILL);
  WaitFor(extract);
  EXPECT_GE(CountFilesStartingWith(out.path, ".zanhost-"), 2u);  // the lock and a waiting output
  const std::string edited = MakeBaseDcx(out / "e.dcx", 3);
  ToolOk("delete " + Quote(edited) + " 1");
  EXPECT_EQ(CountFilesStartingWith(out.path, ".zanhost-"), 0u);
}

// extract puts no page in place until every page is written: a failure or a signal at the third
// of five pages leaves neither a page file nor a temporary file.
TEST(ToolEditSafety, ExtractWritesEveryPageOrNone) {
  TempDir dir, out;
  const std::string dcx = MakeBaseDcx(dir / "d.dcx", 5);
  const RunResult failed = Shell("ZAN_WRAPPED_DRIVER=close-fails@3 " + Quote(ToolPath()) + " --driver " +
                                 Quote(kWrappedDriver) + " extract " + Quote(dcx) + " 1- " + Quote(out / "p"));
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_NE(failed.err.find("p-3.pcx: cannot finish the file"), std::string::npos) << failed.err;
  EXPECT_TRUE(Names(out.path).empty());
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    const std::string mark = dir / "writing";
    fs::remove(mark);
    pid_t extract = StartTool({"--driver", kWrappedDriver, "extract", dcx, "1-", out / "p"},
                              "ZAN_WRAPPED_DRIVER=stall-write@3=" + mark);
    ASSERT_TRUE(AppearsWithin(mark, 10000));
    EXPECT_EQ(CountFilesStartingWith(out.path, ".zanhost-"), 4u);  // the lock, pages 1 and 2, and page 3
    kill(extract, signal);
    const int status = WaitFor(extract);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_TRUE(Names(out.path).empty());
  }
}
