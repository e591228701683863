// Opening, creating and deleting the document's file from its tags. The tag-reading
// steps throw; these three are where their failures become result codes.
#include "pcx/document_files.h"

#include <new>

#include "io/dispatch.h"
#include "pcx/directory.h"
#include "pcx/tag_text.h"

namespace {

constexpr int32_t kDocumentModeBits = OPEN_CREATE | OPEN_REPLACE;  // the document layer's own

}  // namespace

int32_t OpenDocumentFile(const IOFns *io, ZantTagList *list) {
  try {
    // A create that replaces the file (every output of a run of thousands) reads the tags here
    // only for their failures: the name's text is not made twice. The mode is looked at first,
    // then read again in turn with the rest.
    int32_t mode = 0;
    const bool replacing = TagGetValue(TagListFind(list, TAG_OPEN_MODE), &mode) == 0 && (mode & OPEN_REPLACE);
    OpenParameters p = replacing ? ReadOpenParametersWithoutName(list) : ReadOpenParameters(list);
    // OPEN_REPLACE: an existing file is not opened, so that it is created anew.
    if (p.mode & OPEN_REPLACE) return RC_OPEN_FAILED;
    return IoOpen(io, p.name.c_str(), p.format, p.typeCode, BaseUrlText(p.baseUrl), p.mode & ~kDocumentModeBits);
  } catch (const ZanException &failure) {
    return failure.code();
  } catch (const std::bad_alloc &) {
    return RC_NO_MEMORY;
  }
}

int32_t CreateDocumentFile(const IOFns *io, ZantTagList *list, int32_t format, int32_t openResult,
                           int32_t tableCapacity) {
  try {
    OpenParameters p = ReadOpenParameters(list);
    if (!(p.mode & OPEN_CREATE) && openResult != 0) return openResult;
    if (p.format != format) return RC_BAD_FORMAT;
    if (format == FORMAT_DCX && (tableCapacity < 1 || tableCapacity > kMaxTableCapacity)) return RC_BAD_PARAMETER;
    // Only OPEN_REPLACE may replace a file of that name. Without it, an open that failed
    // for any other reason than a missing file (a passing fault, no memory for the
    // stream) must not let the create empty the existing file, which the close would
    // then delete as pageless: the create fails when the file exists.
    int32_t flags = (p.mode & OPEN_REPLACE) ? 0 : IO_CREATE_NEW;
    return IoCreate(io, p.name.c_str(), p.format, p.typeCode, BaseUrlText(p.baseUrl), flags);
  } catch (const ZanException &failure) {
    return failure.code();
  } catch (const std::bad_alloc &) {
    return RC_NO_MEMORY;
  }
}

int32_t RemoveDocumentFile(const IOFns *io, ZantTagList *list) {
  try {
    WideString name = ReadFileNameTag(list);
    return IoRemove(io, name.c_str(), 0);
  } catch (const ZanException &failure) {
    return failure.code();
  } catch (const std::bad_alloc &) {
    return RC_NO_MEMORY;
  }
}
