// Many threads on the driver at once, for a set time: each thread edits DCX documents of
// its own, on a local file and on a "mem:" file in turn (writes pages, reopens, reads every
// page back and compares it, replaces one, deletes one, closes so the file is compacted),
// and every thread also reads one shared DCX file that nobody writes. A plain program to
// run under the sanitizers or Valgrind's DRD, not a timed test: it prints the iterations
// and the failures of each kind, and exits 1 when anything failed.
// Usage: stress_threads [threads] [seconds]
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "znpcx.h"
#include "znramn.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<long> iterations{0}, failures{0}, readsOfShared{0};

void Failed(const char *what, const std::string &path, int32_t code) {
  if (++failures > 20) return;  // the first ones tell; the count tells the rest
  fprintf(stderr, "stress_threads: %s failed on %s (code %d)\n", what, path.c_str(), code);
}

// A document naming path (8-bit text) with format and open mode.
PcxDocument *Document(const std::string &path, int32_t mode) {
  PcxDocument *doc = nullptr;
  if (ZanPcxNew(&doc) != 0) return nullptr;
  ZantTagList *tags = ZanPcxDocTags(doc);
  ZantTag *name = TagListFind(tags, TAG_FILE_NAME);
  TagSetCount(name, static_cast<int32_t>(path.size()));
  TagSetValues(name, 0, ZANT_TYPE_ASCII, static_cast<int32_t>(path.size()), path.data());
  TagSetValue(TagListFind(tags, TAG_FILE_FORMAT), FORMAT_DCX);
  TagSetValue(TagListFind(tags, TAG_OPEN_MODE), mode);
  return doc;
}

// Stand-in coded bytes of page number seed; the driver never decodes them.
std::vector<uint8_t> PageBytes(int seed) {
  std::vector<uint8_t> bytes(300 + 37 * (seed % 11));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(seed * 7 + i * 13);
  return bytes;
}

int32_t WritePage(PcxDocument *doc, int32_t n, int32_t mode, int seed) {
  PcxPage *page = nullptr;
  int32_t rc = ZanPcxPageOpen(doc, &page, n, mode);
  if (rc != 0) return rc;
  ZantTagList *tags = ZanPcxPageTags(page);
  TagSetValue(TagListFind(tags, TAG_IMAGE_WIDTH), 64 + seed);
  TagSetValue(TagListFind(tags, TAG_IMAGE_LENGTH), 16);
  std::vector<uint8_t> bytes = PageBytes(seed);
  int32_t count = static_cast<int32_t>(bytes.size());
  if (ZanPcxPageWrite(page, bytes.data(), count) != count) rc = ZanPcxError(doc);
  int32_t closed = ZanPcxPageClose(page);
  return rc != 0 ? rc : closed;
}

// Reads page n whole and compares it with the bytes of seed (any seed when below 0).
int32_t ReadPage(PcxDocument *doc, int32_t n, int seed) {
  PcxPage *page = nullptr;
  int32_t rc = ZanPcxPageOpen(doc, &page, n, PAGE_READ);
  if (rc != 0) return rc;
  std::vector<uint8_t> got, piece(256);
  for (;;) {
    int32_t r = ZanPcxPageRead(page, piece.data(), static_cast<int32_t>(piece.size()));
    if (r < 0) break;
    got.insert(got.end(), piece.begin(), piece.begin() + r);
  }
  if (ZanPcxError(doc) != RC_READ_PAST_END) rc = ZanPcxError(doc);
  if (rc == 0 && seed >= 0 && got != PageBytes(seed)) rc = RC_BAD_FORMAT;
  ZanPcxPageClose(page);
  return rc;
}

// One round on path: a new file of four pages, read back, page 2 replaced, page 1 deleted,
// then the three that are left read back in their new order.
void EditRound(const std::string &path, int round) {
  int base = round * 4;
  if (path.compare(0, 4, "mem:") == 0) {
    ZnramnRemoveFile(std::basic_string<ZnramnChar>(path.begin(), path.end()).c_str());
  } else {
    std::remove(path.c_str());
  }
  PcxDocument *doc = Document(path, 0x10002);
  if (!doc) return Failed("new", path, RC_NO_MEMORY);
  int32_t rc = ZanPcxDocOpen(doc);
  for (int32_t n = 1; n <= 4 && rc == 0; ++n) rc = WritePage(doc, n, PAGE_INSERT, base + n);
  ZanPcxDocClose(doc);
  if (rc == 0) rc = ZanPcxError(doc);
  ZanPcxFree(doc);
  if (rc != 0) return Failed("writing", path, rc);

  doc = Document(path, 0x2);
  rc = ZanPcxDocOpen(doc);
  for (int32_t n = 1; n <= 4 && rc == 0; ++n) rc = ReadPage(doc, n, base + n);
  if (rc == 0) rc = WritePage(doc, 2, PAGE_REPLACE, base + 9);
  if (rc == 0) ZanPcxDocPageDelete(doc, 1, 1);
  ZanPcxDocClose(doc);
  if (rc == 0 && ZanPcxError(doc) != RC_READ_PAST_END) rc = ZanPcxError(doc);
  ZanPcxFree(doc);
  if (rc != 0) return Failed("editing", path, rc);

  doc = Document(path, 0x0);
  rc = ZanPcxDocOpen(doc);
  const int seeds[] = {base + 9, base + 3, base + 4};
  if (rc == 0 && ZanPcxDocPageCount(doc) != 3) rc = RC_PAGE_RANGE;
  for (int32_t n = 1; n <= 3 && rc == 0; ++n) rc = ReadPage(doc, n, seeds[n - 1]);
  ZanPcxDocClose(doc);
  ZanPcxFree(doc);
  if (rc != 0) return Failed("reading the edit", path, rc);
  ++iterations;
}

void ReadShared(const std::string &path) {
  PcxDocument *doc = Document(path, 0x0);
  int32_t rc = doc ? ZanPcxDocOpen(doc) : RC_NO_MEMORY;
  int32_t pages = rc == 0 ? ZanPcxDocPageCount(doc) : 0;
  for (int32_t n = 1; n <= pages && rc == 0; ++n) rc = ReadPage(doc, n, n);
  if (doc) {
    ZanPcxDocClose(doc);
    ZanPcxFree(doc);
  }
  if (rc != 0 || pages != 6) return Failed("reading the shared file", path, rc != 0 ? rc : RC_PAGE_RANGE);
  ++readsOfShared;
}

}  // namespace

int main(int argc, char **argv) {
  int threads = argc > 1 ? atoi(argv[1]) : 8;
  double seconds = argc > 2 ? atof(argv[2]) : 10;
  char folder[] = "/tmp/zan_stress_XXXXXX";
  if (!mkdtemp(folder)) return 2;
  const std::string shared = std::string(folder) + "/shared.dcx";
  {
    PcxDocument *doc = Document(shared, 0x10002);
    int32_t rc = ZanPcxDocOpen(doc);
    for (int32_t n = 1; n <= 6 && rc == 0; ++n) rc = WritePage(doc, n, PAGE_INSERT, n);
    ZanPcxDocClose(doc);
    ZanPcxFree(doc);
    if (rc != 0) Failed("writing the shared file", shared, rc);
  }
  const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(seconds));
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      const std::string local = std::string(folder) + "/own" + std::to_string(t) + ".dcx";
      const std::string memory = "mem:own" + std::to_string(t) + ".dcx";
      for (int round = 0; Clock::now() < end; ++round) {
        EditRound(round % 2 ? memory : local, round);
        ReadShared(shared);
      }
    });
  }
  for (std::thread &w : workers) w.join();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  printf("stress_threads: %d threads, %.0f s: %ld edit rounds, %ld reads of the shared file, %ld failures\n", threads,
         seconds, iterations.load(), readsOfShared.load(), failures.load());
  return failures.load() == 0 ? 0 : 1;
}
