// Results that are true: a failed close fails the command, no command writes over its own inputs,
// info tells every file and page it can, extract names sort in page order, DCX tables fit what is
// written, and written files get the modes a user expects.
#include <sys/stat.h>


#include "tool_runner.h"

using namespace tooltest;

namespace {

std::string MakeDcx(const std::string &dcx, int pages) {
  std::string args = "make " + Quote(dcx);
  const char *pngs[] = {"tool_bilevel.png", "tool_grey.png", "tool_palette16.png", "tool_rgb.png"};
  for (int i = 0; i < pages; ++i) args += " " + Quote(Fixture(std::string("tool/") + pngs[i % 4]));
  ToolOk(args);
  return dcx;
}

uint32_t Word(const Bytes &b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

std::string WrappedDriver() { return std::string(ZAN_BIN_DIR) + "/libzanhost_test_driver.so"; }

}  // namespace

// The driver's close always returns 0 and tells a failed compaction, table rewrite or close only
// through ZanPcxError: every command must look there, fail, and leave its files as they were.
// The commands come from the tool's own list, so that a new one needs its line here.
TEST(ToolResults, AFailedCloseFailsEveryCommand) {
  TempDir dir;
  const std::string dcx = MakeDcx(dir / "three.dcx", 3), pcx = Fixture("tool/pillow_rgb.pcx");
  const Bytes before = ReadBytes(dcx);
  const std::map<std::string, const char *> examples = {
      {"info", "info {DCX}"},
      {"extract", "extract {DCX} 2 {DIR}/out"},
      {"join", "join {DIR}/out.dcx {PCX}"},
      {"delete", "delete {DCX} 2"},
      {"insert", "insert {DCX} 1 {PCX}"},
      {"replace", "replace {DCX} 1 {PCX}"},
      {"render", "render {DCX} 1 {DIR}/out.png"},
      {"make", "make {DIR}/out.dcx {PNG}"},
      {"check", "check {DCX}"},  // its report tells the failed close on the standard output
      {"recover", "recover {DCX} {DIR}/out.dcx"},
  };
  for (const std::string &name : ToolCommands()) {
    SCOPED_TRACE(name);
    auto example = examples.find(name);
    if (example == examples.end()) {
      ADD_FAILURE() << "no example of the command " << name << " here";
      continue;
    }
    RunResult r = Shell("ZAN_WRAPPED_DRIVER=close-fails " + Quote(ToolPath()) + " --driver " + Quote(WrappedDriver()) +
                        " " +
                        Substitute(example->second, {{"DCX", dcx}, {"PCX", pcx}, {"DIR", dir.path.string()},
                                                     {"PNG", Fixture("tool/tool_rgb.png")}}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(LineCount(r.err), name == "check" ? 0 : 1) << r.err;
    EXPECT_NE((r.err + r.out).find("cannot finish the file: RC_CLOSE_FAILED (-4507)"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(dcx), before);
    EXPECT_FALSE(fs::exists(dir / "out.dcx") || fs::exists(dir / "out-2.pcx") || fs::exists(dir / "out.png"));
    EXPECT_EQ(CountFilesStartingWith(dir.path, ".zanhost-"), 0u);
  }
}

// Same file by device and inode: the name as given, a hard link, a "mem:" name of it.
TEST(ToolResults, NoCommandWritesOverItsOwnInputs) {
  TempDir dir;
  const std::string dcx = MakeDcx(dir / "d.dcx", 2), png = dir / "in.png", pcx = dir / "p.pcx";
  fs::copy_file(Fixture("tool/tool_rgb.png"), png);
  fs::copy_file(Fixture("tool/pillow_1bit.pcx"), pcx);
  fs::create_hard_link(dcx, dir / "link.dcx");
  fs::create_hard_link(dcx, dir / "link.png");
  fs::create_hard_link(dcx, dir / "link.1");
  const Bytes dcxBefore = ReadBytes(dcx), pngBefore = ReadBytes(png);
  const char *const commands[] = {
      "render {DCX} 1 {DIR}/link.png", "render {DCX} 1 mem:{DIR}/link.png", "join {DIR}/link.dcx {PCX} {DCX}",
      "join mem:{DCX} {DCX}",      "make {DIR}/d.dcx {PNG} mem:{DCX}", "extract {DCX} 1 {DIR}/link.%d",
      "extract {DCX} 1 mem:{DIR}/link.%d",
  };
  for (const char *c : commands) {
    SCOPED_TRACE(c);
    RunResult r = Tool(Substitute(c, {{"DCX", dcx}, {"PNG", png}, {"PCX", pcx}, {"DIR", dir.path.string()}}));
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.err.find("is also an input of this command"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(dcx), dcxBefore);
    EXPECT_EQ(ReadBytes(png), pngBefore);
  }
}

// Many pages, their folder listed once rather than each name looked up: a name among them that
// reaches the input, by a hard link or a symbolic one, still stops the command before it writes.
TEST(ToolResults, ExtractOfManyPagesFindsTheInputAmongItsNames) {
  TempDir dir;
  const std::string dcx = MakeDcx(dir / "many.dcx", 70);
  const Bytes before = ReadBytes(dcx);
  fs::create_directory(dir / "hard");
  fs::create_hard_link(dcx, dir / "hard/p-70.pcx");
  fs::create_directory(dir / "soft");
  fs::create_symlink(dcx, dir / "soft/p-05.pcx");
  for (const char *folder : {"hard", "soft"}) {
    SCOPED_TRACE(folder);
    const std::string out = (dir / folder) + "/";
    RunResult r = Tool("extract " + Quote(dcx) + " 1- " + Quote(out + "p"));
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.err.find("is also an input of this command"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(dcx), before);
    EXPECT_FALSE(fs::exists(out + "p-01.pcx"));
  }
}

// info reads on past a file or page that fails, and says which; the JSON stays valid.
TEST(ToolResults, InfoTellsEveryFileAndPageItCan) {
  TempDir dir;
  const std::string good = MakeDcx(dir / "good.dcx", 2), damaged = MakeDcx(dir / "damaged.dcx", 3);
  Bytes b = ReadBytes(damaged);
  b[Word(b, 8) + 2] = 7;  // page 2's encoding byte
  WriteBytes(damaged, b);
  const std::string odd = dir / "caf\xe9\".dcx";  // neither UTF-8 nor free of JSON's quote
  fs::copy_file(good, odd);
  const std::string files = Quote(good) + " " + Quote(dir / "missing.dcx") + " " + Quote(damaged) + " " + Quote(odd);

  RunResult text = Tool("info " + files);
  EXPECT_EQ(text.exitCode, 1);
  EXPECT_NE(text.out.find("good.dcx: DCX, 2 pages"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("damaged.dcx: DCX, 3 pages\n  page 1: 45 x 19"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("  page 2: cannot be read\n  page 3: 29 x 13"), std::string::npos) << text.out;
  EXPECT_EQ(LineCount(text.err), 2) << text.err;
  EXPECT_NE(text.err.find("missing.dcx: cannot open: No such file or directory"), std::string::npos) << text.err;
  EXPECT_NE(text.err.find("damaged.dcx: cannot open page 2: an unknown PCX encoding 7"), std::string::npos) << text.err;

  RunResult json = Shell(Quote(ToolPath()) + " info --json " + files + " | " + Python() +
                         " -c 'import json, sys; d = json.load(sys.stdin); "
                         "print([(f[\"file\"].split(\"/\")[-1], \"error\" in f, [(\"error\" in p) for p in f.get(\"pages\", [])]) "
                         "for f in d[\"files\"]])'");
  EXPECT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(json.out,
            "[('good.dcx', False, [False, False]), ('missing.dcx', True, []), ('damaged.dcx', False, [False, True, False]), "
            "('caf\xef\xbf\xbd\".dcx', False, [False, False])]\n");
}

// A file whose close fails after its pages were read: info has told its pages as it read them,
// and tells the failure too (in the JSON as the file's "error", beside its pages).
TEST(ToolResults, InfoTellsAFailedCloseAfterThePages) {
  TempDir dir;
  const std::string dcx = MakeDcx(dir / "two.dcx", 2);
  const std::string info =
      "ZAN_WRAPPED_DRIVER=close-fails " + Quote(ToolPath()) + " --driver " + Quote(WrappedDriver()) + " info ";
  RunResult text = Shell(info + Quote(dcx));
  EXPECT_EQ(text.exitCode, 1);
  EXPECT_NE(text.out.find("two.dcx: DCX, 2 pages\n  page 1: 45 x 19"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\n  page 2: "), std::string::npos) << text.out;
  EXPECT_EQ(LineCount(text.err), 1) << text.err;
  EXPECT_NE(text.err.find("two.dcx: cannot finish the file: RC_CLOSE_FAILED (-4507)"), std::string::npos) << text.err;

  RunResult json = Shell(info + "--json " + Quote(dcx) + " " + Quote(dcx) + " | " + Python() +
                         " -c 'import json, sys; d = json.load(sys.stdin); "
                         "print([(f[\"page_count\"], len(f[\"pages\"]), f[\"error\"].split(\"/\")[-1]) for f in d[\"files\"]])'");
  EXPECT_EQ(json.exitCode, 0) << json.err;
  const std::string told = "(2, 2, 'two.dcx: cannot finish the file: RC_CLOSE_FAILED (-4507): closing a file failed')";
  EXPECT_EQ(json.out, "[" + told + ", " + told + "]\n");
}

// The names extract writes list in page order, so that joining them by a glob gives the document.
TEST(ToolResults, ExtractNamesSortInPageOrder) {
  TempDir dir;
  const std::string dcx = MakeDcx(dir / "twelve.dcx", 12);
  ToolOk("extract " + Quote(dcx) + " 1- " + Quote(dir / "pg"));
  EXPECT_TRUE(fs::exists(dir / "pg-01.pcx") && fs::exists(dir / "pg-12.pcx"));
  ToolOk("join " + Quote(dir / "joined.dcx") + " " + Quote(dir.path.string()) + "/pg-*.pcx");
  EXPECT_EQ(DcxPages(dir / "joined.dcx"), DcxPages(dcx));

  ToolOk("extract " + Quote(dcx) + " 3,11 " + Quote(dir / "scan%%-%04d.pcx"));
  EXPECT_EQ(ReadBytes(dir / "scan%-0003.pcx"), ReadBytes(dir / "pg-03.pcx"));
  EXPECT_TRUE(fs::exists(dir / "scan%-0011.pcx"));
  for (const char *pattern : {"x-%s.pcx", "x-%d-%d.pcx", "x-%-4d.pcx", "x-%n.pcx", "x-%0100d.pcx", "x-%"}) {
    RunResult r = Tool("extract " + Quote(dcx) + " 1 " + Quote(dir / pattern));
    EXPECT_EQ(r.exitCode, 2) << pattern;
    EXPECT_NE(r.err.find("a name pattern holds one %d"), std::string::npos) << r.err;
  }
}

// check calls sound what the tool writes; a full table, which has no 0 entry, is sound.
void ExpectSound(const std::string &dcx, size_t pages) {
  EXPECT_EQ(ToolOk("check " + Quote(dcx)).out,
            dcx + ": sound (DCX, " + std::to_string(pages) + (pages == 1 ? " listed page)\n" : " listed pages)\n"));
}

// A DCX written by the tool gets a table for all its pages; a full table is said to be full.
TEST(ToolResults, DcxTablesHoldWhatIsWritten) {
  TempDir dir;
  const std::string pcx = Fixture("tool/pillow_1bit.pcx"), big = dir / "big.dcx", small = dir / "small.dcx";
  auto times = [](const std::string &file, int n) {
    std::string list;
    for (int i = 0; i < n; ++i) list += " " + Quote(file);
    return list;
  };
  const std::string many = times(pcx, 1100);
  // Every table size the tool writes: a full default table, from join and make ...
  ToolOk("join " + Quote(dir / "1024.dcx") + times(pcx, 1024));
  ExpectSound(dir / "1024.dcx", 1024);
  ToolOk("make " + Quote(dir / "1024.dcx") + times(Fixture("tool/tool_bilevel.png"), 1024));
  ExpectSound(dir / "1024.dcx", 1024);
  // ... a full table of --max-pages ...
  ToolOk("join --max-pages 2 " + Quote(small) + " " + Quote(pcx) + " " + Quote(pcx));
  ExpectSound(small, 2);
  // ... and one as large as its pages.
  ToolOk("join " + Quote(big) + many);
  ExpectSound(big, 1100);
  EXPECT_EQ(DcxPages(big).size(), 1100u);
  EXPECT_EQ(Word(ReadBytes(big), 4), 4u * 1101u);  // the first page right after a 1100-entry table
  const Bytes before = ReadBytes(big);
  RunResult full = Tool("insert " + Quote(big) + " 1 " + Quote(pcx));
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_NE(full.err.find("big.dcx: the DCX page table is full (1100 pages)"), std::string::npos) << full.err;
  EXPECT_EQ(ReadBytes(big), before);

  ToolOk("join --max-pages 3 " + Quote(small) + " " + Quote(pcx) + " " + Quote(pcx));
  EXPECT_EQ(Word(ReadBytes(small), 4), 16u);
  ExpectSound(small, 2);
  ToolOk("insert " + Quote(small) + " 3 " + Quote(pcx));
  ExpectSound(small, 3);
  EXPECT_NE(Tool("insert " + Quote(small) + " 1 " + Quote(pcx)).err.find("is full (3 pages)"), std::string::npos);
  ToolOk("make --max-pages 16382 " + Quote(small) + " " + Quote(Fixture("tool/tool_grey.png")));
  EXPECT_EQ(Word(ReadBytes(small), 4), 4u * 16383u);
  ExpectSound(small, 1);
  for (const char *bad : {"0", "16383", "x", "99999999999"}) {
    RunResult r = Tool("join --max-pages " + std::string(bad) + " " + Quote(dir / "no.dcx") + " " + Quote(pcx));
    EXPECT_NE(r.err.find("--max-pages takes a number from 1 to 16382"), std::string::npos) << bad << r.err;
  }
  RunResult few = Tool("join --max-pages 1 " + Quote(dir / "no.dcx") + " " + Quote(pcx) + " " + Quote(pcx));
  EXPECT_NE(few.err.find("--max-pages 1 leaves no room for the 2 pages"), std::string::npos) << few.err;
  EXPECT_FALSE(fs::exists(dir / "no.dcx"));
}

// What the user sees with ls -l: new files as the umask makes them, edited ones as they were.
TEST(ToolResults, WrittenFilesGetTheModesAUserExpects) {
  TempDir dir;
  const std::string dcx = dir / "d.dcx", pcx = Fixture("tool/pillow_1bit.pcx");
  auto modeOf = [](const std::string &p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
  };
  const std::string umask027 = "umask 027; " + Quote(ToolPath()) + " ";
  for (const std::string &command : {"join " + Quote(dcx) + " " + Quote(pcx) + " " + Quote(pcx),
                                     "extract " + Quote(dcx) + " 1 " + Quote(dir / "x"),
                                     "make " + Quote("mem:" + (dir / "m.pcx")) + " " + Quote(Fixture("tool/tool_grey.png")),
                                     "render " + Quote(dcx) + " 1 " + Quote(dir / "r.png")}) {
    EXPECT_EQ(Shell(umask027 + command).exitCode, 0) << command;
  }
  for (const char *name : {"d.dcx", "x-1.pcx", "m.pcx", "r.png"}) EXPECT_EQ(modeOf(dir / name), 0640) << name;

  // An edit keeps the file's mode and, where the system lets us give it, its owner.
  chmod(dcx.c_str(), 0604);
  if (geteuid() == 0) {
    EXPECT_EQ(chown(dcx.c_str(), 65534, 65534), 0);
  }
  struct stat before;
  stat(dcx.c_str(), &before);
  for (const std::string &command : {"delete " + Quote(dcx) + " 1", "insert " + Quote("mem:" + dcx) + " 1 " + Quote(pcx)}) {
    EXPECT_EQ(Shell(umask027 + command).exitCode, 0) << command;
    struct stat after;
    stat(dcx.c_str(), &after);
    EXPECT_EQ(after.st_mode & 07777, 0604u) << command;
    EXPECT_EQ(after.st_uid, before.st_uid) << command;
    EXPECT_EQ(after.st_gid, before.st_gid) << command;
  }
}

// A file its user may not write is not edited through a copy (the edit would replace it), and
// the command says so instead of reporting success.
TEST(ToolResults, AReadOnlyFileIsNotEdited) {
  TempDir dir;
  const std::string dcx = MakeDcx(dir / "d.dcx", 2);
  // Root may write any file: the edit runs as nobody, who owns the file and may write the folder.
  std::string as;
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root without setpriv";
    as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
    ASSERT_EQ(chown(dcx.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chmod(dcx.c_str(), 0444), 0);
  const Bytes before = ReadBytes(dcx);
  for (const std::string &command : {"delete " + Quote(dcx) + " 1", "replace " + Quote("mem:" + dcx) + " 1 " + Quote(Fixture("tool/pillow_1bit.pcx"))}) {
    RunResult r = Shell(as + Quote(ToolPath()) + " " + command);
    EXPECT_EQ(r.exitCode, 1) << command;
    EXPECT_NE(r.err.find("d.dcx: cannot edit: Permission denied"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(dcx), before);
    EXPECT_EQ(CountFilesStartingWith(dir.path, ".zanhost-"), 0u);
  }
}
