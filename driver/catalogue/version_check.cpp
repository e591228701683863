// The core library version check and its warning box.
#include "version_check.h"

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "io/global_memory.h"
#include "platform/win32.h"
#include "znloc.h"
#include "znpcx.h"

int32_t coreMajor = -1;
int32_t coreMinor = -1;
std::once_flag coreVersionOnce;

namespace {

constexpr size_t kPathSize = MAX_PATH;            // the first try at the module's path
constexpr size_t kLongestModulePath = 1u << 16;   // no module path is longer
constexpr size_t kQuerySize = 64;                 // "\\StringFileInfo\\xxxxxxxx\\FileVersion"
constexpr size_t kPhraseSize = 40;    // the version phrase, NUL included
constexpr size_t kWarningSize = 260;  // the warning text, NUL included
constexpr size_t kFormatSize = 1024;  // the most wsprintfA writes

constexpr char kCoreModule[] = "zntiffn.dll";
constexpr char kNoVersionPhrase[] = "has no version information";
constexpr char kVersionPhrase[] = "is version %d.%d";
constexpr char kLine1[] = "Couldn't load file driver for %s files.";
constexpr char kLine2[] = "It requires a ZANTIFF library of version %d.%d or newer.";
constexpr char kLine3[] = "The loaded version of ZANTIFF %s.";
constexpr char kLine4[] = "You may receive this warning for other file drivers also.";
constexpr char kCaption[] = "Can't load file driver";

// A block of global memory, freed when the holder goes.
struct GlobalBlock {
  void *data;
  explicit GlobalBlock(uint32_t size) : data(GlobalBlockAlloc(size, 1)) {}
  ~GlobalBlock() {
    if (data) GlobalBlockFree(data);
  }
  GlobalBlock(const GlobalBlock &) = delete;
  GlobalBlock &operator=(const GlobalBlock &) = delete;
};

// The module's file path, read again into a larger buffer while the name fills the
// buffer (a cut path would name no file, and the check would pass unseen); "" when
// there is none.
std::string ModulePath(HMODULE module) {
  std::string path(kPathSize, '\0');
  for (;;) {
    DWORD length = GetModuleFileNameA(module, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0) return "";
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    if (path.size() >= kLongestModulePath) return "";
    path.assign(path.size() * 2, '\0');
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One number of a version text: the digits from text[i] on, up to the first other
// character; a number past 2^31 - 1 counts as 2^31 - 1.
int32_t ReadNumber(const char *text, size_t length, size_t &i) {
  int64_t value = 0;
  for (; i < length && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT32_MAX) value = INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

// Reads major and minor from a FileVersion text, "51.180.0.0" or in the resource
// style "52, 0, 0, 0": digits, with '.' or ',' and any spaces after it between them.
// A text without any digit gives 0.0, as an empty one does.
void ReadVersionText(const char *text, size_t length, int32_t &major, int32_t &minor) {
  size_t i = 0;
  major = ReadNumber(text, length, i);
  if (i < length && (text[i] == '.' || text[i] == ',')) {
    ++i;
    while (i < length && text[i] == ' ') ++i;
    minor = ReadNumber(text, length, i);
  }
}

// Reads the version into major and minor (minor -1: none obtainable).
void ReadVersionInto(int32_t &major, int32_t &minor) {
  major = minor = 0;
  HMODULE core = GetModuleHandleA(kCoreModule);
  if (!core) {
    minor = -1;
    return;
  }
  const std::string path = ModulePath(core);
  if (path.empty()) {
    minor = -1;
    return;
  }
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  if (size == 0) {
    minor = -1;
    return;
  }
  GlobalBlock block(size);
  if (!block.data) {
    minor = -1;
    return;
  }
  if (!GetFileVersionInfoA(path.c_str(), handle, size, block.data)) return;  // unreadable: 0.0

  void *value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data, "\\VarFileInfo\\Translation", &value, &length)) {
    minor = -1;
    return;
  }
  if (length < 4 || !value) return;  // no translation entry: 0.0
  uint16_t translation[2];
  memcpy(translation, value, sizeof translation);
  char query[kQuerySize];
  wsprintfA(query, "\\StringFileInfo\\%04x%04x\\FileVersion", translation[0], translation[1]);
  if (!VerQueryValueA(block.data, query, &value, &length)) {
    minor = -1;
    return;
  }
  if (length == 0 || !value) return;  // empty: 0.0
  ReadVersionText(static_cast<const char *>(value), length, major, minor);
}

// The kinds of argument a format text consumes, in order: 'n' a 32-bit number
// or character, 's' an 8-bit text, 'S' a UTF-16 text. Parsed as wsprintfA parses.
void ArgumentKinds(const char *format, char (&kinds)[16], size_t &count) {
  count = 0;
  for (const char *p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    while (*p == '-' || *p == '#' || *p == '0') ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    bool wide = false;
    if (*p == 'l') {
      wide = true;
      ++p;
    } else if (*p == 'h') {
      ++p;
    }
    char kind = 0;
    switch (*p) {
      case '\0': return;
      case 'd': case 'i': case 'u': case 'x': case 'X': case 'c': case 'C': kind = 'n'; break;
      case 's': kind = wide ? 'S' : 's'; break;
      case 'S': kind = 'S'; break;
      default: break;
    }
    if (kind) {
      if (count == sizeof kinds) {
        kinds[0] = '?';  // more than any built-in text takes: never matches
        return;
      }
      kinds[count++] = kind;
    }
  }
}

// True when a translated format text takes the same arguments as the built-in one,
// so that formatting it reads exactly the arguments given.
bool SameArguments(const char *translated, const char *builtin) {
  char a[16], b[16];
  size_t na = 0, nb = 0;
  ArgumentKinds(translated, a, na);
  ArgumentKinds(builtin, b, nb);
  return na == nb && memcmp(a, b, na) == 0;
}

// A built-in text in its localised form, held in a scratch buffer of its own.
// A translated format text that would take other arguments is not used.
class LocalisedText {
 public:
  LocalisedText(const char *builtin, bool isFormat) : text_(builtin) {
    int32_t size = 0;
    LocHandle handle = LocLookup(builtin, &size);
    if (size < 1) return;
    scratch_.reset(new (std::nothrow) char[static_cast<size_t>(size)]);
    if (!scratch_) return;  // without memory the built-in text serves
    char *scratch = scratch_.get();
    if (handle) {
      if (!LocConvert(scratch, handle, size)) return;
    } else {
      strncpy(scratch, builtin, static_cast<size_t>(size));
    }
    scratch[size - 1] = '\0';
    if (!isFormat || SameArguments(scratch, builtin)) text_ = scratch;
  }
  const char *get() const { return text_; }

 private:
  std::unique_ptr<char[]> scratch_;
  const char *text_;
};

// Bytes of text that fit in room bytes (NUL not counted), ending at a character boundary.
size_t FittingBytes(const char *text, size_t room) {
  const char *end = text;
  for (;;) {
    const char *next = CharNextA(end);
    if (next == end || static_cast<size_t>(next - text) > room) break;
    end = next;
  }
  return static_cast<size_t>(end - text);
}

// Text built up to a fixed size; a piece that does not fit whole is cut at a
// character boundary and ends the text.
template <size_t N>
class BoundedText {
 public:
  void Append(const char *piece) {
    if (full_) return;
    size_t length = strlen(piece);
    size_t fit = FittingBytes(piece, N - 1 - used_);
    memcpy(buffer_ + used_, piece, fit);
    used_ += fit;
    buffer_[used_] = '\0';
    if (fit < length) full_ = true;
  }
  const char *get() const { return buffer_; }

 private:
  char buffer_[N] = {};
  size_t used_ = 0;
  bool full_ = false;
};

// Shows the warning for a core library that is too old; versionKnown selects the
// phrase that names the version.
void Warn(const char *driverName, bool versionKnown, int32_t major, int32_t minor) {
  char formatted[kFormatSize];
  BoundedText<kPhraseSize> phrase;
  if (versionKnown) {
    LocalisedText format(kVersionPhrase, true);
    wsprintfA(formatted, format.get(), major, minor);
  } else {
    LocalisedText format(kNoVersionPhrase, true);
    wsprintfA(formatted, format.get());
  }
  phrase.Append(formatted);

  BoundedText<kWarningSize> warning;
  LocalisedText line1(kLine1, true);
  wsprintfA(formatted, line1.get(), driverName ? driverName : "");
  warning.Append(formatted);
  warning.Append("\n");
  LocalisedText line2(kLine2, true);
  wsprintfA(formatted, line2.get(), kCoreMinimumMajor, kCoreMinimumMinor);
  warning.Append(formatted);
  warning.Append("\n");
  LocalisedText line3(kLine3, true);
  wsprintfA(formatted, line3.get(), phrase.get());
  warning.Append(formatted);
  warning.Append("\n");
  LocalisedText line4(kLine4, true);
  wsprintfA(formatted, line4.get());
  warning.Append(formatted);

  LocalisedText caption(kCaption, false);
  MessageBoxA(nullptr, warning.get(), caption.get(), MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

void ReadCoreVersion() { ReadVersionInto(coreMajor, coreMinor); }

int32_t CheckCoreVersion(const char *driverName) {
  // Callers that arrive while the first one reads wait for it: none acts on half a version.
  std::call_once(coreVersionOnce, ReadCoreVersion);
  const int32_t major = coreMajor;
  const int32_t minor = coreMinor;
  if (minor == -1) return RC_OK;
  if (major == 0 && minor == 0) {
    Warn(driverName, false, 0, 0);
    return RC_CORE_TOO_OLD;
  }
  if (major > kCoreMinimumMajor || (major == kCoreMinimumMajor && minor >= kCoreMinimumMinor)) {
    return RC_OK;
  }
  Warn(driverName, true, major, minor);
  return RC_CORE_TOO_OLD;
}
