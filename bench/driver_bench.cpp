// Times the driver through its entry points on a DCX of 1-bit fax pages (1728 x 2200), once on a
// local file in a temporary folder and once on a "mem:" file of the memory module: writing every
// page, opening the file and reading every page's data in 64 KiB pieces, and deleting every second
// page (the close compacts the file). Prints one line per measurement: MB/s of coded bytes, the
// time per page of the first and the last tenth of the pages (a cost that grows with the page
// count shows there), and the OS calls of the platform layer by family.
// "growth" runs the same steps on a local file of small pages (the page's first 30 text lines)
// at 1000, 4000 and 16000 pages and prints the time per page of each: a step whose time per page
// rises with the page count has a cost that grows faster than the file.
// "open" writes one large page of 8 bits (kPhotoWidth x kPhotoHeight, noisy bands that code
// about as large as they are) on a local file and a "mem:" file and prints the time of its page
// open (which counts the coded data to find where its palette block stands) beside the time of
// reading its data once.
// "edits" times the two single edits of a large file, deleting page 1 and replacing page 100 (each
// ended by the close's compaction), at 1000, 4000 and 16000 small pages, on a local file through the
// built-in table, on a local file through a host's own table, and on a "mem:" file; it prints one
// line per measurement, "edit IO STEP PAGES SECONDS", which bench/run_benchmarks.py compares with a
// copy of the file; "edits IO..." runs only the named tables (local, host, mem:), for a profile.
// "profile IO STEP PAGES RUNS" writes the file once and runs one of those edits (delete1 or
// replace100) RUNS times, each on a fresh copy, printing each run's time and its user and system
// time: the process then spends nearly all its time in that edit, for perf, callgrind or strace.
// Usage: bench_driver [pages | growth | open | edits [IO...] | profile IO STEP PAGES RUNS]
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/fault_injection.h"
#include "znpcx.h"
#include "znramn.h"
#include "zntiffn_codec.h"

namespace {

constexpr int32_t kWidth = 1728;
constexpr int32_t kHeight = 2200;
constexpr int32_t kPiece = 64 * 1024;
constexpr int32_t kHeaderBytes = 128;
constexpr int32_t kDefaultCapacity = 1024;  // the table capacity of a new DCX file
constexpr int32_t kMaxCapacity = 16382;
constexpr int32_t kSmallHeight = 30;  // lines of a small page of the growth check
constexpr int32_t kGrowthPages[] = {1000, 4000, 16000};
constexpr int32_t kPhotoWidth = 5100;  // 8.5 x 11 inches at 600 dpi, 8 bits a pixel
constexpr int32_t kPhotoHeight = 6600;
constexpr int32_t kPageOpens = 10;

using Clock = std::chrono::steady_clock;

// The temporary folder of the local file, removed at exit whichever way the program ends.
std::string scratchFolder;

void RemoveScratchFolder() {
  std::error_code ignored;
  if (!scratchFolder.empty()) std::filesystem::remove_all(scratchFolder, ignored);
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

[[noreturn]] void Fail(const char *what, const std::string &path, int32_t code) {
  fprintf(stderr, "bench_driver: %s failed on %s (code %" PRId32 ")\n", what, path.c_str(), code);
  exit(1);
}

// The coded scan lines of layout, each line filled by fill(line, y, rng) before it is coded.
template <typename Fill>
std::vector<uint8_t> CodedLines(const PcxRleLayout &layout, uint32_t seed, Fill fill) {
  const int32_t lineSize = PcxRleLineSize(&layout);
  std::vector<uint8_t> line(static_cast<size_t>(lineSize)), out(static_cast<size_t>(PcxRleEncodeBound(&layout)));
  std::vector<uint8_t> coded;
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < layout.height; ++y) {
    fill(line, y, rng);
    int32_t written = 0;
    if (PcxRleEncodeLine(&layout, line.data(), lineSize, out.data(), static_cast<int32_t>(out.size()), &written) != 0)
      Fail("coding the page", "the synthetic page", -1);
    coded.insert(coded.end(), out.begin(), out.begin() + written);
  }
  return coded;
}

// The coded scan lines of the first height lines of a typed fax page: white, with bands of
// short black strokes as text lines.
std::vector<uint8_t> CodedFaxPage(int32_t height = kHeight) {
  PcxRleLayout layout{kWidth, height, 1, 1, PcxRleBytesPerLine(kWidth, 1)};
  return CodedLines(layout, 11, [height](std::vector<uint8_t> &line, int32_t y, std::mt19937 &rng) {
    const int32_t lineSize = static_cast<int32_t>(line.size());
    std::fill(line.begin(), line.end(), 0xFF);
    bool text = height < kHeight ? (y / 12) % 3 != 0 : y >= 150 && y < kHeight - 150 && (y / 12) % 3 != 0;  // 24 lines of text, 12 of leading
    for (int32_t x = 30; text && x < lineSize - 30; x += 4 + static_cast<int32_t>(rng() % 16))
      line[static_cast<size_t>(x)] = static_cast<uint8_t>(rng() | 0x81);  // a stroke or two inside white
  });
}

// The coded scan lines of a large 8-bit page: bands of grey with noise, so that runs are short.
std::vector<uint8_t> CodedPhotoPage() {
  PcxRleLayout layout{kPhotoWidth, kPhotoHeight, 8, 1, PcxRleBytesPerLine(kPhotoWidth, 8)};
  return CodedLines(layout, 5, [](std::vector<uint8_t> &line, int32_t y, std::mt19937 &rng) {
    for (size_t x = 0; x < line.size(); ++x) line[x] = static_cast<uint8_t>((static_cast<int32_t>(x) + y) / 40 + rng() % 6);
  });
}

// Counts of the platform layer's calls, by family.
struct Calls {
  uint64_t open, close, read, write, seek, memory;

  static Calls Now() {
    return {PlatformCallCount(PlatformCall::Open), PlatformCallCount(PlatformCall::Close),
            PlatformCallCount(PlatformCall::Read), PlatformCallCount(PlatformCall::Write),
            PlatformCallCount(PlatformCall::Seek), PlatformCallCount(PlatformCall::Memory)};
  }
  Calls Since(const Calls &a) const {
    return {open - a.open, close - a.close, read - a.read, write - a.write, seek - a.seek, memory - a.memory};
  }
};

// One measured step: its total time, the bytes it moved, the OS calls it made, and a detail of its own.
struct Measure {
  double seconds = 0;
  double bytes = 0;
  Calls calls{};
  char detail[96] = "";
};

void Print(const char *file, const char *step, const Measure &m) {
  printf("%-5s %-34s %7.3f s %8.1f MB/s  %-48s calls: read %" PRIu64 " write %" PRIu64 " seek %" PRIu64
         " open %" PRIu64 " close %" PRIu64 " memory %" PRIu64 "\n",
         file, step, m.seconds, m.bytes / 1e6 / m.seconds, m.detail, m.calls.read, m.calls.write, m.calls.seek,
         m.calls.open, m.calls.close, m.calls.memory);
}

// Times per page of the first and the last tenth of the pages: a cost that grows with the page count shows here.
struct Tenths {
  int32_t pages;
  double first = 0, last = 0;

  void Add(int32_t index, double seconds) {
    if (index < Size()) first += seconds;
    if (index >= pages - Size()) last += seconds;
  }
  int32_t Size() const { return std::max(pages / 10, 1); }
  void Describe(Measure &m) const {
    snprintf(m.detail, sizeof m.detail, "per page: first tenth %.1f us, last %.1f us", first / Size() * 1e6,
             last / Size() * 1e6);
  }
};

// When set, every document opened by OpenDocument gets the built-in table back as a host table of its
// own: the driver then sees every call as a host's (no built-in shortcuts).
bool useHostTable = false;

// Sets a LONG tag of a list, adding it when the list lacks it.
void SetLong(ZantTagList *list, int32_t number, int32_t value) {
  ZantTag *tag = TagListFind(list, number);
  if (!tag && TagListAdd(list, TagCreate(number, ZANT_TYPE_LONG, 0)) == 0) tag = TagListFind(list, number);
  if (!tag || TagSetValue(tag, value) != 0) Fail("setting a tag", "a tag list", number);
}

// A new document on path (8-bit text) with the given open mode, opened; the program ends when the open fails.
PcxDocument *OpenDocument(const std::string &path, int32_t openMode, int32_t capacity) {
  PcxDocument *doc = nullptr;
  if (int32_t rc = ZanPcxNew(&doc)) Fail("ZanPcxNew", path, rc);
  ZantTagList *tags = ZanPcxDocTags(doc);
  ZantTag *name = TagListFind(tags, TAG_FILE_NAME);
  TagSetCount(name, static_cast<int32_t>(path.size()));
  TagSetValues(name, 0, ZANT_TYPE_ASCII, static_cast<int32_t>(path.size()), path.data());
  SetLong(tags, TAG_FILE_FORMAT, FORMAT_DCX);
  SetLong(tags, TAG_OPEN_MODE, openMode);
  if (capacity > kDefaultCapacity) SetLong(tags, TAG_MAX_PAGES, capacity);
  if (useHostTable) {
    IOFns table{};
    ZanPcxGetIOFnsW(doc, &table);
    ZanPcxSetIOFns(doc, &table);
  }
  if (int32_t rc = ZanPcxDocOpen(doc)) Fail("ZanPcxDocOpen", path, rc);
  return doc;
}

// Closes and frees a document; the program ends when the close reports a failure.
void CloseDocument(PcxDocument *doc, const std::string &path) {
  ZanPcxDocClose(doc);
  int32_t rc = ZanPcxError(doc);
  ZanPcxFree(doc);
  if (rc != 0 && rc != RC_READ_PAST_END) Fail("ZanPcxDocClose", path, rc);
}

Measure WritePages(const std::string &path, int32_t pages, const std::vector<uint8_t> &coded, int32_t height) {
  Measure m;
  Tenths tenths{pages};
  Calls before = Calls::Now();
  auto start = Clock::now();
  PcxDocument *doc = OpenDocument(path, OPEN_CREATE | OPEN_REPLACE | 2, pages);
  for (int32_t i = 0; i < pages; ++i) {
    auto pageStart = Clock::now();
    PcxPage *page = nullptr;
    if (int32_t rc = ZanPcxPageOpen(doc, &page, i + 1, PAGE_INSERT)) Fail("ZanPcxPageOpen (insert)", path, rc);
    ZantTagList *tags = ZanPcxPageTags(page);
    SetLong(tags, TAG_IMAGE_WIDTH, kWidth);
    SetLong(tags, TAG_IMAGE_LENGTH, height);
    SetLong(tags, TAG_BITS_PER_SAMPLE, 1);
    for (size_t at = 0; at < coded.size(); at += kPiece) {
      int32_t n = static_cast<int32_t>(std::min<size_t>(kPiece, coded.size() - at));
      if (ZanPcxPageWrite(page, coded.data() + at, n) != n) Fail("ZanPcxPageWrite", path, ZanPcxError(doc));
    }
    if (int32_t rc = ZanPcxPageClose(page)) Fail("ZanPcxPageClose", path, rc);
    tenths.Add(i, Seconds(pageStart));
  }
  CloseDocument(doc, path);
  m.seconds = Seconds(start);
  m.calls = Calls::Now().Since(before);
  m.bytes = double(pages) * double(coded.size());
  tenths.Describe(m);
  return m;
}

Measure ReadPages(const std::string &path, int32_t pages, const std::vector<uint8_t> &coded) {
  Measure m;
  Tenths tenths{pages};
  std::vector<uint8_t> buffer(kPiece), data;
  data.reserve(coded.size());
  Calls before = Calls::Now();
  auto start = Clock::now();
  PcxDocument *doc = OpenDocument(path, 0, pages);
  if (ZanPcxDocPageCount(doc) != pages) Fail("counting the pages written", path, ZanPcxDocPageCount(doc));
  for (int32_t i = 0; i < pages; ++i) {
    auto pageStart = Clock::now();
    PcxPage *page = nullptr;
    if (int32_t rc = ZanPcxPageOpen(doc, &page, i + 1, PAGE_READ)) Fail("ZanPcxPageOpen (read)", path, rc);
    data.clear();
    int32_t n;
    while ((n = ZanPcxPageRead(page, buffer.data(), kPiece)) >= 0) data.insert(data.end(), buffer.begin(), buffer.begin() + n);
    if (ZanPcxError(doc) != RC_READ_PAST_END) Fail("ZanPcxPageRead", path, ZanPcxError(doc));
    if (int32_t rc = ZanPcxPageClose(page)) Fail("ZanPcxPageClose", path, rc);
    tenths.Add(i, Seconds(pageStart));
    if (data != coded) Fail("reading back a page's coded bytes unchanged", path, i + 1);
  }
  CloseDocument(doc, path);
  m.seconds = Seconds(start);
  m.calls = Calls::Now().Since(before);
  m.bytes = double(pages) * double(coded.size());
  tenths.Describe(m);
  return m;
}

// Deletes pages 2, 4, 6, ... and closes; bytes are those the compaction moves: every page kept after page 1.
Measure DeleteEverySecondPage(const std::string &path, int32_t pages, const std::vector<uint8_t> &coded) {
  Measure m;
  Calls before = Calls::Now();
  auto start = Clock::now();
  PcxDocument *doc = OpenDocument(path, 2, pages);
  auto deleting = Clock::now();
  // Each deletion renumbers the later pages: the old page 2k is page k + 1 when its turn comes.
  for (int32_t k = 1; 2 * k <= pages; ++k) ZanPcxDocPageDelete(doc, k + 1, k + 1);
  double deletes = Seconds(deleting);
  auto closing = Clock::now();
  CloseDocument(doc, path);
  double close = Seconds(closing);
  m.seconds = Seconds(start);
  snprintf(m.detail, sizeof m.detail, "deletions %.1f ms, close (compaction) %.1f ms", deletes * 1e3, close * 1e3);
  m.calls = Calls::Now().Since(before);
  int32_t moved = std::max((pages + 1) / 2 - 1, 0);
  m.bytes = double(moved) * double(kHeaderBytes + coded.size());

  PcxDocument *check = OpenDocument(path, 0, pages);
  if (ZanPcxDocPageCount(check) != (pages + 1) / 2) Fail("counting the pages kept", path, ZanPcxDocPageCount(check));
  CloseDocument(check, path);
  return m;
}

void Run(const char *label, const std::string &path, int32_t pages, const std::vector<uint8_t> &coded) {
  int32_t deleted = pages / 2;
  char step[64];
  snprintf(step, sizeof step, "write %" PRId32 " pages", pages);
  Print(label, step, WritePages(path, pages, coded, kHeight));
  snprintf(step, sizeof step, "open and read %" PRId32 " pages (64 KiB)", pages);
  Print(label, step, ReadPages(path, pages, coded));
  snprintf(step, sizeof step, "delete %" PRId32 " pages and compact", deleted);
  Print(label, step, DeleteEverySecondPage(path, pages, coded));
}

// Writes the large page alone into path, then times its page open (kPageOpens times) and one
// reading of its data.
void RunPageOpen(const char *label, const std::string &path, const std::vector<uint8_t> &coded) {
  PcxDocument *doc = OpenDocument(path, OPEN_CREATE | OPEN_REPLACE | 2, 1);
  PcxPage *page = nullptr;
  if (int32_t rc = ZanPcxPageOpen(doc, &page, 1, PAGE_INSERT)) Fail("ZanPcxPageOpen (insert)", path, rc);
  ZantTagList *tags = ZanPcxPageTags(page);
  SetLong(tags, TAG_IMAGE_WIDTH, kPhotoWidth);
  SetLong(tags, TAG_IMAGE_LENGTH, kPhotoHeight);
  SetLong(tags, TAG_BITS_PER_SAMPLE, 8);
  if (ZanPcxPageWrite(page, coded.data(), static_cast<int32_t>(coded.size())) != static_cast<int32_t>(coded.size()))
    Fail("ZanPcxPageWrite", path, ZanPcxError(doc));
  if (int32_t rc = ZanPcxPageClose(page)) Fail("ZanPcxPageClose", path, rc);
  CloseDocument(doc, path);

  doc = OpenDocument(path, 0, 1);
  Measure open;
  Calls before = Calls::Now();
  auto start = Clock::now();
  for (int32_t i = 0; i < kPageOpens; ++i) {
    if (int32_t rc = ZanPcxPageOpen(doc, &page, 1, PAGE_READ)) Fail("ZanPcxPageOpen (read)", path, rc);
    ZanPcxPageClose(page);
  }
  open.seconds = Seconds(start) / kPageOpens;
  open.calls = Calls::Now().Since(before);
  open.bytes = double(coded.size());
  snprintf(open.detail, sizeof open.detail, "%.1f ms a page open (calls of %d opens)", open.seconds * 1e3,
           static_cast<int>(kPageOpens));
  Print(label, "open the page", open);

  Measure read;
  std::vector<uint8_t> buffer(kPiece);
  if (int32_t rc = ZanPcxPageOpen(doc, &page, 1, PAGE_READ)) Fail("ZanPcxPageOpen (read)", path, rc);
  before = Calls::Now();
  start = Clock::now();
  size_t got = 0;
  int32_t n;
  while ((n = ZanPcxPageRead(page, buffer.data(), kPiece)) >= 0) got += static_cast<size_t>(n);
  read.seconds = Seconds(start);
  read.calls = Calls::Now().Since(before);
  read.bytes = double(got);
  snprintf(read.detail, sizeof read.detail, "%.1f ms for the data (64 KiB pieces)", read.seconds * 1e3);
  ZanPcxPageClose(page);
  CloseDocument(doc, path);
  if (got != coded.size()) Fail("reading back the page's coded bytes", path, static_cast<int32_t>(got));
  Print(label, "read the page's data", read);
}

void MakeScratchFolder() {
  std::error_code ignored;
  std::string base = std::filesystem::temp_directory_path(ignored).string() + "/zan_bench_XXXXXX";
  std::vector<char> folder(base.begin(), base.end());
  folder.push_back('\0');
  if (!mkdtemp(folder.data())) Fail("making a temporary folder", base, -1);
  scratchFolder = folder.data();
  atexit(RemoveScratchFolder);
}

// Time per page of each step at each page count, and how much it grew from the first count to the last.
int RunGrowth() {
  std::vector<uint8_t> coded = CodedFaxPage(kSmallHeight);
  printf("growth: pages of %" PRId32 "x%" PRId32 " at 1 bit, %zu coded bytes each, on a local file\n", kWidth,
         kSmallHeight, coded.size());
  MakeScratchFolder();
  const char *steps[] = {"write", "open and read", "delete every second page and compact"};
  double perPage[3][std::size(kGrowthPages)];
  for (size_t k = 0; k < std::size(kGrowthPages); ++k) {
    int32_t pages = kGrowthPages[k];
    std::string path = scratchFolder + "/growth.dcx";
    Measure m[3] = {WritePages(path, pages, coded, kSmallHeight), ReadPages(path, pages, coded),
                    DeleteEverySecondPage(path, pages, coded)};
    for (int step = 0; step < 3; ++step) perPage[step][k] = m[step].seconds / pages;
    printf("%6" PRId32 " pages: %s\n", pages, m[2].detail);
    std::filesystem::remove(path);
  }
  for (int step = 0; step < 3; ++step) {
    printf("%-38s", steps[step]);
    for (size_t k = 0; k < std::size(kGrowthPages); ++k)
      printf("  %6" PRId32 " pages %8.2f us/page", kGrowthPages[k], perPage[step][k] * 1e6);
    printf("  growth x%.2f\n", perPage[step][std::size(kGrowthPages) - 1] / perPage[step][0]);
  }
  return 0;
}

// Copies a file's bytes (local or "mem:") untimed, so that each timed edit starts from the same file.
void CopyFile(const std::string &from, const std::string &to) {
  if (from.compare(0, 4, "mem:") == 0) {
    std::u16string a(from.begin(), from.end()), b(to.begin(), to.end());
    std::vector<char> bytes(static_cast<size_t>(ZnramnGetFile(a.c_str(), nullptr, 0)));
    ZnramnGetFile(a.c_str(), bytes.data(), static_cast<int32_t>(bytes.size()));
    if (ZnramnPutFile(b.c_str(), bytes.data(), static_cast<int32_t>(bytes.size())) < 0) Fail("copying", to, -1);
    return;
  }
  std::error_code error;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
  if (error) Fail("copying", to, error.value());
}

// Deletes page 1 and closes, which compacts every later page toward the table.
double DeletePageOne(const std::string &path, int32_t pages) {
  auto start = Clock::now();
  PcxDocument *doc = OpenDocument(path, 2, pages);
  ZanPcxDocPageDelete(doc, 1, 1);
  CloseDocument(doc, path);
  return Seconds(start);
}

// Replaces page 100 with a page of the same bytes and closes: the old page's bytes leave the file.
double ReplacePage100(const std::string &path, int32_t pages, const std::vector<uint8_t> &coded) {
  auto start = Clock::now();
  PcxDocument *doc = OpenDocument(path, 2, pages);
  PcxPage *page = nullptr;
  if (int32_t rc = ZanPcxPageOpen(doc, &page, 100, PAGE_REPLACE)) Fail("ZanPcxPageOpen (replace)", path, rc);
  ZantTagList *tags = ZanPcxPageTags(page);
  SetLong(tags, TAG_IMAGE_WIDTH, kWidth);
  SetLong(tags, TAG_IMAGE_LENGTH, kSmallHeight);
  SetLong(tags, TAG_BITS_PER_SAMPLE, 1);
  if (ZanPcxPageWrite(page, coded.data(), static_cast<int32_t>(coded.size())) < 0)
    Fail("ZanPcxPageWrite", path, ZanPcxError(doc));
  if (int32_t rc = ZanPcxPageClose(page)) Fail("ZanPcxPageClose", path, rc);
  CloseDocument(doc, path);
  return Seconds(start);
}

// The median of runs of one edit, each on a fresh copy of the file.
template <typename Edit>
double MedianOf(const std::string &original, const std::string &work, Edit edit) {
  std::vector<double> times;
  for (int run = 0; run < 5; ++run) {
    CopyFile(original, work);
    times.push_back(edit(work));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

int RunEdits(const std::vector<std::string> &only) {
  std::vector<uint8_t> coded = CodedFaxPage(kSmallHeight);
  MakeScratchFolder();
  struct Io {
    const char *name;
    bool host;
    std::string folder;
  } ios[] = {{"local", false, scratchFolder + "/"}, {"host", true, scratchFolder + "/"}, {"mem:", false, "mem:"}};
  for (const Io &io : ios) {
    if (!only.empty() && std::find(only.begin(), only.end(), io.name) == only.end()) continue;
    for (int32_t pages : kGrowthPages) {
      const std::string original = io.folder + "edits.dcx", work = io.folder + "work.dcx";
      useHostTable = false;
      WritePages(original, pages, coded, kSmallHeight);
      useHostTable = io.host;
      const double deleted = MedianOf(original, work, [&](const std::string &p) { return DeletePageOne(p, pages); });
      const double replaced =
          MedianOf(original, work, [&](const std::string &p) { return ReplacePage100(p, pages, coded); });
      printf("edit %s delete1 %" PRId32 " %.6f\n", io.name, pages, deleted);
      printf("edit %s replace100 %" PRId32 " %.6f\n", io.name, pages, replaced);
      fflush(stdout);
    }
  }
  useHostTable = false;
  ZnramnRemoveFile(u"mem:edits.dcx");
  ZnramnRemoveFile(u"mem:work.dcx");
  return 0;
}

// User and system seconds of the process so far.
std::pair<double, double> CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

int RunProfile(const std::string &ioName, const std::string &step, int32_t pages, int32_t runs) {
  std::vector<uint8_t> coded = CodedFaxPage(kSmallHeight);
  MakeScratchFolder();
  const std::string folder = ioName == "mem:" ? "mem:" : scratchFolder + "/";
  const std::string original = folder + "edits.dcx", work = folder + "work.dcx";
  WritePages(original, pages, coded, kSmallHeight);
  useHostTable = ioName == "host";
  for (int32_t run = 0; run < runs; ++run) {
    CopyFile(original, work);
    const auto before = CpuSeconds();
    const double seconds = step == "delete1" ? DeletePageOne(work, pages) : ReplacePage100(work, pages, coded);
    const auto after = CpuSeconds();
    printf("%s %s %" PRId32 " %.6f s user %.6f system %.6f\n", ioName.c_str(), step.c_str(), pages, seconds,
           after.first - before.first, after.second - before.second);
  }
  useHostTable = false;
  ZnramnRemoveFile(u"mem:edits.dcx");
  ZnramnRemoveFile(u"mem:work.dcx");
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 6 && strcmp(argv[1], "profile") == 0)
    return RunProfile(argv[2], argv[3], std::clamp(atoi(argv[4]), 100, kMaxCapacity), std::max(atoi(argv[5]), 1));
  if (argc > 1 && strcmp(argv[1], "growth") == 0) return RunGrowth();
  if (argc > 1 && strcmp(argv[1], "open") == 0) {
    std::vector<uint8_t> coded = CodedPhotoPage();
    printf("one page of %" PRId32 "x%" PRId32 " at 8 bits, %zu coded bytes\n", kPhotoWidth, kPhotoHeight, coded.size());
    MakeScratchFolder();
    RunPageOpen("local", scratchFolder + "/open.dcx", coded);
    RemoveScratchFolder();
    RunPageOpen("mem:", "mem:open.dcx", coded);
    ZnramnRemoveFile(u"mem:open.dcx");
    return 0;
  }
  if (argc > 1 && strcmp(argv[1], "edits") == 0) return RunEdits(std::vector<std::string>(argv + 2, argv + argc));
  int32_t pages = argc > 1 ? atoi(argv[1]) : 1000;
  pages = std::clamp(pages, 1, kMaxCapacity);
  std::vector<uint8_t> coded = CodedFaxPage();
  printf("%" PRId32 " pages of %" PRId32 "x%" PRId32 " at 1 bit, %zu coded bytes each\n", pages, kWidth, kHeight,
         coded.size());

  MakeScratchFolder();
  Run("local", scratchFolder + "/bench.dcx", pages, coded);
  RemoveScratchFolder();

  Run("mem:", "mem:bench.dcx", pages, coded);
  ZnramnRemoveFile(u"mem:bench.dcx");
  return 0;
}
