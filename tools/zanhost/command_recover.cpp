// recover: a new DCX from every page a scan finds in a damaged file, whatever its table says.
#include <algorithm>
#include <sys/stat.h>

#include <cstdio>
#include <map>

#include "commands.h"
#include "failure.h"
#include "messages.h"
#include "raw_file.h"
#include "stored_layout.h"
#include "znramn.h"

namespace zanhost {

namespace {

// Where each page comes from, in words, and what was done to it.
struct Recovered {
  StoredPage page;
  std::string source;
  std::vector<std::string> warnings;
};

void RefuseSameFile(const std::string &in, const std::string &out) {
  const Location a = Classify(in), b = Classify(out);
  struct stat sa, sb;
  if (a.disk.empty() || b.disk.empty() || stat(a.disk.c_str(), &sa) != 0 || stat(b.disk.c_str(), &sb) != 0) return;
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
    FailPlain("the output names the input file, which recover never changes", out);
}

// "table entry 2", "table entries 2 and 5", with hidden entries named as such.
std::string TableSource(const std::vector<size_t> &listed, const std::vector<size_t> &hidden) {
  std::string text;
  auto list = [](const std::vector<size_t> &n) {
    std::string s = n.size() == 1 ? "table entry " : "table entries ";
    for (size_t i = 0; i < n.size(); ++i) s += (i ? i + 1 == n.size() ? " and " : ", " : "") + std::to_string(n[i]);
    return s;
  };
  if (!listed.empty()) text = list(listed);
  if (!hidden.empty()) text += (text.empty() ? "" : "; ") + list(hidden) + ", hidden by the 0 entry";
  return text.empty() ? "found only by the scan" : text;
}

void PutLittle16(uint8_t *p, int32_t v) {
  p[0] = uint8_t(v & 0xFF);
  p[1] = uint8_t((v >> 8) & 0xFF);
}

// The page as a PCX file of its own, which the driver then reads from the memory module: its
// header (a page cut short keeps its whole lines), its coded bytes as stored, and for a page
// of 4 or more bits a palette block, without which the driver would take data for colours.
Bytes PageAsPcx(const Bytes &file, Recovered *r) {
  const StoredPage &p = r->page;
  Bytes pcx(file.begin() + long(p.offset), file.begin() + long(p.offset + kHeaderSize));
  size_t data = p.coded.bytes;
  if (!p.coded.complete) {
    data = p.coded.bytesForLines;
    PutLittle16(pcx.data() + 10, p.header.ymin + p.coded.lines - 1);
    r->warnings.push_back("its coded data ends after " + std::to_string(p.coded.lines) + " of " +
                          CountOf(size_t(p.header.height()), "scan line", "scan lines") + "; the " +
                          CountOf(size_t(p.coded.lines), "whole line is", "whole lines are") + " kept");
  }
  const size_t start = p.offset + kHeaderSize;
  pcx.insert(pcx.end(), file.begin() + long(start), file.begin() + long(start + data));
  if (!p.header.carriesPalette()) return pcx;
  if (p.paletteAt != 0 && p.paletteSize == kPaletteBlockSize) {
    pcx.insert(pcx.end(), file.begin() + long(p.paletteAt), file.begin() + long(p.paletteAt + kPaletteBlockSize));
    return pcx;
  }
  if (p.header.takesColoursFromBlock())
    r->warnings.push_back("it has no 256-colour palette block; its colours are the header's 16, the rest black");
  Bytes block(kPaletteBlockSize, 0);
  block[0] = kPaletteMarker;
  std::copy(pcx.begin() + 16, pcx.begin() + 64, block.begin() + 1);
  pcx.insert(pcx.end(), block.begin(), block.end());
  return pcx;
}

ReadPage ReadThroughDriver(const Driver &driver, const Bytes &pcx, const std::string &shown) {
  static const char kName[] = "mem:zanhost-recovered-page.pcx";
  const std::u16string name(kName, kName + sizeof kName - 1);
  int32_t rc = ZnramnPutFile(name.c_str(), pcx.data(), int32_t(pcx.size()));
  if (rc < 0) Fail("cannot hand the page to the memory module", rc, shown);
  try {
    Document doc(driver, kName, shown);
    doc.OpenExisting(false);
    ReadPage page = ReadOnePage(doc, 1);
    doc.Close();
    ZnramnRemoveFile(name.c_str());
    return page;
  } catch (...) {
    ZnramnRemoveFile(name.c_str());
    throw;
  }
}

std::vector<Recovered> FindPages(const Bytes &file) {
  const bool dcx = IsDcx(file);
  std::vector<Recovered> found;
  for (const StoredPage &p : ScanForPages(file, dcx ? 4 : 0, file.size(), TablePageStarts(file)))
    found.push_back({p, "", {}});
  if (!dcx) {
    for (Recovered &r : found) r.source = r.page.offset == 0 ? "the PCX file's page" : "found only by the scan";
    return found;
  }
  const StoredTable table = ReadStoredTable(file, found.empty() ? file.size() : found[0].page.offset);
  std::map<size_t, std::vector<size_t>> listed, hidden;
  for (size_t i = 0; i < table.entries.size(); ++i)
    if (table.entries[i] > 0) listed[size_t(table.entries[i])].push_back(i + 1);
  for (const auto &[k, v] : table.hidden)
    if (v > 0) hidden[size_t(v)].push_back(k);
  for (Recovered &r : found) r.source = TableSource(listed[r.page.offset], hidden[r.page.offset]);
  return found;
}

// The bytes of the new file's pages as ranges of the input: header and kept data, and a palette
// block where the page carries one.
std::vector<std::pair<size_t, size_t>> KeptRanges(const Recovered &r) {
  const StoredPage &p = r.page;
  const size_t data = p.offset + kHeaderSize + (p.coded.complete ? p.coded.bytes : p.coded.bytesForLines);
  std::vector<std::pair<size_t, size_t>> kept = {{p.offset, data}};
  if (p.paletteAt != 0 && p.paletteSize == kPaletteBlockSize && p.header.carriesPalette())
    kept.emplace_back(p.paletteAt, p.paletteAt + p.paletteSize);
  return kept;
}

void PrintLeftOut(const Bytes &file, const std::vector<Recovered> &pages) {
  size_t at = 0;
  auto leftOut = [&](size_t to) {
    if (to > at)
      printf("  left out: %s%s\n", ByteRange(at, to).c_str(), at == 0 && IsDcx(file) ? ", the magic and the page table" : "");
  };
  for (const Recovered &r : pages) {
    for (const auto &[from, to] : KeptRanges(r)) {
      leftOut(from);
      at = to;
    }
  }
  leftOut(file.size());
}

int RunRecover(const Driver &driver, const Invocation &call) {
  const std::string &in = call.args[0], &outName = call.args[1];
  RefuseSameFile(in, outName);
  const Bytes file = ReadRawFile(driver, in);
  std::vector<Recovered> pages = FindPages(file);
  if (pages.empty()) FailPlain("no page that the driver reads was found", in);

  Output out(driver, Classify(outName), false);
  // The new table holds 1024 entries unless more are found; a larger find gets a table with
  // room for its pages and the closing 0 that other readers stop at.
  if (pages.size() + 1 > size_t(kLargestDcxTable))
    FailPlain("a DCX file holds at most " + std::to_string(kLargestDcxTable - 1) + " recovered pages", in);
  out.doc.Create(FORMAT_DCX, std::max<int32_t>(kDefaultDcxTable, int32_t(pages.size() + 1)));
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::string shown = "the page at offset " + std::to_string(pages[i].page.offset) + " of " + in;
    const Bytes pcx = PageAsPcx(file, &pages[i]);
    ReadPage page = ReadThroughDriver(driver, pcx, shown);
    CarryPage(out.doc, int32_t(i + 1), PAGE_INSERT, page.info, page.data, shown);
  }
  out.Finish();
  if (Quiet()) return 0;

  printf("recovered %s from %s into %s\n", CountOf(pages.size(), "page", "pages").c_str(), in.c_str(),
         outName.c_str());
  for (size_t i = 0; i < pages.size(); ++i) {
    const Recovered &r = pages[i];
    const HeaderView &h = r.page.header;
    printf("  page %zu: offset %zu, %d x %d, %s x %d, %s\n", i + 1, r.page.offset, h.width(), h.height(),
           CountOf(h.bits, "bit", "bits").c_str(), h.planes, r.source.c_str());
    for (const std::string &w : r.warnings) printf("  warning: page %zu: %s\n", i + 1, w.c_str());
  }
  PrintLeftOut(file, pages);
  return 0;
}

}  // namespace

extern const Command kRecoverCommand{
    "recover", "recover IN.dcx OUT.dcx",
    "every page a scan finds in IN, whatever its table says, written\n"
    "in file order as a new DCX; IN is never changed",
    "Finds every page in IN by scanning it for PCX headers that the driver reads (manufacturer\n"
    "byte 10, run-length encoding, a depth and planes it reads, a window that holds pixels) whose\n"
    "coded data decodes from there, whatever the page table says, and writes them in file order\n"
    "as a new DCX file OUT, their coded bytes unchanged where the driver can carry them. Tells\n"
    "which pages the table lists and which only the scan found, and which bytes were left out.\n"
    "A page whose data is cut short keeps its whole lines, with a warning. IN is never changed.",
    {}, 2, false, RunRecover};

}  // namespace zanhost
