// Header write-back: the header rebuilt from the page tags, its palettes, and its write.
#include <cstring>

#include "io/dispatch.h"
#include "pcx/directory.h"
#include "pcx/document_format.h"
#include "pcx/header.h"
#include "pcx/page.h"
#include "pcx/transfer.h"

namespace {

constexpr int32_t kWindowLimit = 32767;  // the window fields are signed 16-bit
constexpr int32_t kBlockEntries = 256;   // entries of a 256-colour palette block

bool InWindow(int64_t v) { return v >= -kWindowLimit && v <= kWindowLimit; }

// True when a header at offset ends at a 32-bit offset, where the page's data can begin.
bool HeaderFitsAt(int32_t offset) { return int64_t{offset} + kPcxHeaderSize <= INT32_MAX; }

// The first value of the page tag with this number: false when there is none.
bool PageValue(PcxPage *page, int32_t number, int32_t *value) {
  *value = 0;
  return TagGetValue(TagListFind(page->tags, number), value) == 0;
}

// The numerator of a resolution tag: false when there is none.
bool ResolutionValue(PcxPage *page, int32_t number, int32_t *numerator) {
  int32_t pair[2] = {0, 0};
  if (TagGetValues(TagListFind(page->tags, number), 0, ZANT_TYPE_RATIONAL, 1, pair) != 0) return false;
  *numerator = pair[0];
  return true;
}

// Stores v in a signed 16-bit header field when it differs: true on a change.
bool Update16(int16_t *field, int64_t v) {
  if (*field == v) return false;
  *field = static_cast<int16_t>(v);
  return true;
}

bool Update8(uint8_t *field, int32_t v) {
  if (static_cast<int32_t>(*field) == v) return false;
  *field = static_cast<uint8_t>(v);
  return true;
}

// The header's BitsPerPixel and NPlanes for the page's BitsPerSample and SamplesPerPixel
// (null: no such tag, the value the header stands for now), through the layout table.
// Values of no accepted layout go into the fields as they are, for the header check to refuse.
struct LayoutFields {
  int32_t bits, planes;
};
LayoutFields FieldsForTags(PcxPage *page, const PcxHeader &h, const int32_t *bitsPerSample,
                           const int32_t *samplesPerPixel) {
  const PageLayout *now = LayoutOfHeader(h);
  int32_t bps = bitsPerSample ? *bitsPerSample : now ? now->bitsPerSample : h.BitsPerPixel;
  int32_t spp = samplesPerPixel ? *samplesPerPixel : now ? now->samplesPerPixel : h.NPlanes;
  // The PlanarConfiguration tag is read only where it tells rows apart.
  int32_t planar = 0;
  if (TagsShareLayouts(bps, spp)) PageValue(page, TAG_PLANAR_CONFIG, &planar);
  const PageLayout *layout = TagLayout(bps, spp, planar);
  return layout ? LayoutFields{layout->bitsPerPixel, layout->planes} : LayoutFields{bps, spp};
}

// Fills the colour bytes of a palette block from the page's ColorMap: 0 or the core code.
int32_t ColorMapEntries(PcxPage *page, uint8_t *entries) {
  int32_t count = 0;
  int32_t rc = TagGetCount(page->colorMapTag, &count);
  if (rc != 0) return rc;
  int32_t n = count / 3;
  // A block holds 256 entries: more are not PCX, fewer would not be found at the file's end.
  int32_t used = n < kBlockEntries ? n : kBlockEntries;
  for (int32_t i = 0; i < used; ++i) {
    for (int32_t c = 0; c < 3; ++c) {
      uint16_t v = 0;
      rc = TagGetValues(page->colorMapTag, c * n + i, ZANT_TYPE_SHORT, 1, &v);
      if (rc != 0) return rc;
      entries[3 * i + c] = ColorToPaletteByte(v);
    }
  }
  return 0;
}

// Fills the colour bytes with a grey ramp of 1 << bits levels.
void GreyRamp(int32_t photometric, int32_t bits, uint8_t *entries) {
  int32_t levels = 1 << bits;
  for (int32_t i = 0; i < levels; ++i) {
    int32_t q = (255 * i) / (levels - 1);
    uint8_t v = static_cast<uint8_t>(photometric == 1 ? q : 255 - q);
    entries[3 * i] = entries[3 * i + 1] = entries[3 * i + 2] = v;
  }
}

}  // namespace

int32_t WindowRefusal(PcxDocument *doc, PcxPage *page) {
  const PcxHeader &h = *AsHeader(doc->header);
  int32_t v = 0, w = 0, l = 0;
  int32_t x = PageValue(page, TAG_X_POSITION, &v) ? v : h.Xmin;
  int32_t y = PageValue(page, TAG_Y_POSITION, &v) ? v : h.Ymin;
  TagGetValue(page->widthTag, &w);
  TagGetValue(page->lengthTag, &l);
  if (!InWindow(x) || !InWindow(int64_t{x} + w)) return RC_X_RANGE;
  if (!InWindow(y) || !InWindow(int64_t{y} + l)) return RC_Y_RANGE;
  return 0;
}

int32_t BuildHeaderFromTags(PcxDocument *doc, PcxPage *page) {
  PcxHeader &h = *AsHeader(doc->header);
  int32_t v = 0, bps = 0, spp = 0;
  bool haveBps = PageValue(page, TAG_BITS_PER_SAMPLE, &bps);
  bool haveSpp = PageValue(page, TAG_SAMPLES_PER_PIXEL, &spp);
  LayoutFields fields = FieldsForTags(page, h, haveBps ? &bps : nullptr, haveSpp ? &spp : nullptr);
  h.BitsPerPixel = static_cast<uint8_t>(fields.bits);
  h.NPlanes = static_cast<uint8_t>(fields.planes);
  if (PageValue(page, TAG_X_POSITION, &v)) {
    if (!InWindow(v)) return RC_X_RANGE;
    h.Xmin = static_cast<int16_t>(v);
  }
  if (PageValue(page, TAG_Y_POSITION, &v)) {
    if (!InWindow(v)) return RC_Y_RANGE;
    h.Ymin = static_cast<int16_t>(v);
  }
  if (PageValue(page, TAG_IMAGE_WIDTH, &v)) {
    int64_t s = int64_t{h.Xmin} + v;
    if (!InWindow(s)) return RC_X_RANGE;
    h.Xmax = static_cast<int16_t>(s);
    // Provisional: one more than the final span; the close puts the final value in.
    h.BytesPerLine = BytesPerLineRule(v, h.BitsPerPixel);
  }
  if (PageValue(page, TAG_IMAGE_LENGTH, &v)) {
    int64_t s = int64_t{h.Ymin} + v;
    if (!InWindow(s)) return RC_Y_RANGE;
    h.Ymax = static_cast<int16_t>(s);
  }
  if (ResolutionValue(page, TAG_X_RESOLUTION, &v)) h.HDpi = static_cast<int16_t>(v);
  if (ResolutionValue(page, TAG_Y_RESOLUTION, &v)) h.VDpi = static_cast<int16_t>(v);
  if (PageValue(page, TAG_PCX_VERSION, &v)) h.Version = static_cast<uint8_t>(v);
  return 0;
}

void FinishProvisionalHeader(PcxHeader *h, const PcxHeader &provisional) {
  *h = provisional;
  h->Xmax = static_cast<int16_t>(h->Xmax - 1);
  h->Ymax = static_cast<int16_t>(h->Ymax - 1);
  h->BytesPerLine = BytesPerLineRule(int32_t{h->Xmax} - h->Xmin, h->BitsPerPixel);
}

int32_t UpdateHeaderFromTags(PcxDocument *doc, PcxPage *page) {
  PcxHeader &h = *AsHeader(doc->header);
  int32_t b = 0, w = 0, l = 0, v = 0, spp = 0;
  TagGetValue(page->bitsTag, &b);
  TagGetValue(page->widthTag, &w);
  TagGetValue(page->lengthTag, &l);
  bool haveSpp = PageValue(page, TAG_SAMPLES_PER_PIXEL, &spp);
  LayoutFields fields = FieldsForTags(page, h, &b, haveSpp ? &spp : nullptr);
  bool changed = Update8(&h.BitsPerPixel, fields.bits);
  if (PageValue(page, TAG_X_POSITION, &v)) changed |= Update16(&h.Xmin, v);
  if (PageValue(page, TAG_Y_POSITION, &v)) changed |= Update16(&h.Ymin, v);
  changed |= Update16(&h.Xmax, int64_t{h.Xmin} + w - 1);
  changed |= Update16(&h.Ymax, int64_t{h.Ymin} + l - 1);
  // The final form; the bits as stored keep the rule in range for any tag value.
  h.BytesPerLine = BytesPerLineRule(int32_t{h.Xmax} - h.Xmin, h.BitsPerPixel);
  if (ResolutionValue(page, TAG_X_RESOLUTION, &v)) changed |= Update16(&h.HDpi, v);
  if (ResolutionValue(page, TAG_Y_RESOLUTION, &v)) changed |= Update16(&h.VDpi, v);
  changed |= Update8(&h.NPlanes, fields.planes);
  return changed ? 1 : 0;
}

void FillHeaderPalette(PcxDocument *doc, PcxPage *page) {
  PcxHeader &h = *AsHeader(doc->header);
  const PageLayout *layout = LayoutOfHeader(h);
  if (layout && layout->blackWhiteHeader) {
    // Readers take a bi-level page's polarity from entry 0: a white-is-zero page with
    // black there would read back with every pixel inverted.
    static const uint8_t kBlackWhite[6] = {0, 0, 0, 255, 255, 255};
    static const uint8_t kWhiteBlack[6] = {255, 255, 255, 0, 0, 0};
    int32_t photometric = 0;
    bool whiteIsZero = PageValue(page, TAG_PHOTOMETRIC, &photometric) && photometric == 0;
    memcpy(h.Palette16, whiteIsZero ? kWhiteBlack : kBlackWhite, sizeof kBlackWhite);
    return;
  }
  int32_t count = 0;
  if (TagGetCount(page->colorMapTag, &count) != 0) return;
  int32_t n = static_cast<int16_t>(count / 3);
  for (int32_t i = 0; i < n && i < 16; ++i) {
    for (int32_t c = 0; c < 3; ++c) {
      uint16_t v = 0;
      TagGetValues(page->colorMapTag, c * n + i, ZANT_TYPE_SHORT, 1, &v);
      h.Palette16[3 * i + c] = ColorToPaletteByte(v);
    }
  }
}

int32_t WritePalette256(int32_t photometric, PcxDocument *doc, PcxPage *page, int32_t bits) {
  bool grey = photometric == 0 || photometric == 1;
  // A ramp needs a bounded number of levels of at least two: 4 and 8 bits only.
  if (grey && bits != 4 && bits != 8) return 0;
  uint8_t block[kPalette256Size] = {kPalette256Marker};
  uint8_t *entries = block + 1;
  if (grey) {
    GreyRamp(photometric, bits, entries);
  } else {
    int32_t rc = ColorMapEntries(page, entries);
    if (rc != 0) {
      doc->lastError = rc;
      return rc;
    }
  }
  int32_t rc = DocWriteBytes(doc, block, sizeof block);
  if (rc != 0) doc->lastError = rc;
  return rc;
}

namespace {

// Gives the page of a failed first write the entry it had before it.
void UnplaceHeader(PcxPage *page, PcxDocument *doc, int32_t before) {
  TagSetValues(doc->pageOffsets, page->index, ZANT_TYPE_LONG, 1, &before);
  if (before != 0) ForgetDeletedOffset(doc, before);
}

// Finds the place of the page's header, enters it in the directory (a DCX first write)
// and brings the file to it: 0, or a negative code with the directory entry back at before.
// The file's table lists a new page only once it is whole, at its close: listed earlier,
// a failure or a crash would leave a page of a header and part of its data, or none.
int32_t PlaceHeader(PcxPage *page, PcxDocument *doc, bool rewrite, int32_t before) {
  const IOFns *io = &doc->io;
  if (DocumentFormat(doc) != FORMAT_DCX) {
    if (!SeekTo(doc, 0)) return RC_SEEK_FAILED;
    // The page is listed from its first header write, so a document closed with the page
    // still open does not take the file for one without a page.
    const int32_t zero = 0;
    if (!rewrite) TagSetValues(doc->pageOffsets, page->index, ZANT_TYPE_LONG, 1, &zero);
    return 0;
  }
  if (rewrite) {
    int32_t target = DirectoryEntry(doc->pageOffsets, page->index);
    return SeekTo(doc, target) && HeaderFitsAt(target) ? 0 : RC_SEEK_FAILED;
  }
  // A new page goes at the end of the file, wherever it stands in the table.
  int32_t target = IoSeek(io, doc->file, 0, FILE_END);
  doc->position = target;
  if (target < 0 || !HeaderFitsAt(target)) return RC_SEEK_FAILED;
  // A page written over (modes 3 to 7) leaves its bytes to the compaction, as a
  // replaced one does, and comes back when the new page is given up.
  if (before != 0) {
    if (RememberDeletedOffset(doc, before) != 0) return RC_NO_MEMORY;
    if (page->replacedOffset == 0) page->replacedOffset = before;
  }
  TagSetValues(doc->pageOffsets, page->index, ZANT_TYPE_LONG, 1, &target);
  return 0;
}

}  // namespace

int32_t WritePageHeader(PcxPage *page, PcxDocument *doc) {
  const IOFns *io = &doc->io;
  // The page's own record: the document's headerWritten is the last page opened for
  // writing's, and another page taken for this one would put its header at offset 0.
  bool rewrite = HeaderPlaced(page);
  int32_t saved = CurrentPosition(doc);
  const int32_t before = DirectoryEntry(doc->pageOffsets, page->index);
  const int32_t pagesBefore = DirectorySize(doc->pageOffsets) - 1;
  int32_t rc = PlaceHeader(page, doc, rewrite, before);
  if (rc != 0) return rc;

  FillHeaderPalette(doc, page);
  const int32_t at = doc->position;
  int32_t r = DocWriteBytes(doc, doc->header, kPcxHeaderSize);
  // A created PCX file whose first header did not go in has no page yet: the document
  // close then removes the file rather than leave one cut short inside its header.
  if (r < 0 && !rewrite && DocumentFormat(doc) != FORMAT_DCX && pagesBefore == 0) TagSetCount(doc->pageOffsets, 1);
  if (r < 0 && !rewrite && DocumentFormat(doc) == FORMAT_DCX) {
    // Part of the header may be at the file's end: left there, it would run on the
    // extent of the page before it, and a second try would go after it.
    EndFileAt(doc, at);
    // Never written: the entry the page had (a slot of 0 the close gives up).
    UnplaceHeader(page, doc, before);
  }
  // A rewrite puts the position back where it was; a first write leaves it where the data begins.
  if (rewrite && doc->position < saved) doc->position = IoSeek(io, doc->file, saved, FILE_BEGIN);
  return r;
}
