// The localisation library: looks built-in texts up in the host's translation table.
#include "znloc.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The registered translations. A handle names a row and the table's generation,
// so that a handle kept across LocSetTranslations is refused, never misread.
struct Store {
  std::mutex lock;
  std::vector<std::string> translations;
  std::unordered_map<std::string, size_t> rows;  // built-in text -> row
  uint32_t generation = 1;
};

constexpr size_t kMaxRows = 0xFFFF;

Store &TheStore() {
  static Store store;
  return store;
}

LocHandle MakeHandle(uint32_t generation, size_t row) {
  uintptr_t bits = (static_cast<uintptr_t>(generation & 0xFFFF) << 16) | (row + 1);
  return reinterpret_cast<LocHandle>(bits);
}

// The row a handle names in the current table, or false.
bool RowOf(const Store &store, LocHandle handle, size_t &row) {
  auto bits = reinterpret_cast<uintptr_t>(handle);
  if ((bits >> 16) != (store.generation & 0xFFFF) || (bits & 0xFFFF) == 0) return false;
  row = (bits & 0xFFFF) - 1;
  return row < store.translations.size();
}

// The longest prefix of text[0, length) that ends at a UTF-8 character boundary.
size_t CharBoundary(const char *text, size_t length) {
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return length;
}

// Copies text into buffer of size bytes (size >= 1), cut at a character boundary.
void CopyCut(char *buffer, const std::string &text, size_t size) {
  size_t n = text.size() < size ? text.size() : CharBoundary(text.c_str(), size - 1);
  memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// The localised form of one string: its translation, or the string itself.
std::string Localise(Store &store, const char *text) {
  auto found = store.rows.find(text);
  return found == store.rows.end() ? std::string(text) : store.translations[found->second];
}

// The localised form of a text list, every string followed by its NUL, without
// the list's closing NUL.
std::string LocaliseList(const char *list) {
  Store &store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  std::string out;
  for (const char *p = list; *p; p += strlen(p) + 1) {
    out += Localise(store, p);
    out.push_back('\0');
  }
  return out;
}

}  // namespace

extern "C" int32_t ZNLOC_CALL LocSetTranslations(const LocTranslation *table, int32_t count) {
  if (count < 0 || static_cast<size_t>(count) > kMaxRows || (count > 0 && !table)) return -1;
  try {
    std::vector<std::string> translations;
    std::unordered_map<std::string, size_t> rows;
    for (int32_t i = 0; i < count; ++i) {
      if (!table[i].text || !table[i].translation) continue;
      if (rows.emplace(table[i].text, translations.size()).second) {
        translations.emplace_back(table[i].translation);
      }
    }
    Store &store = TheStore();
    std::lock_guard<std::mutex> guard(store.lock);
    store.translations.swap(translations);
    store.rows.swap(rows);
    ++store.generation;
    return 0;
  } catch (const std::bad_alloc &) {
    return -1;
  }
}

extern "C" int32_t ZNLOC_CALL LocStringLength(const char *list) {
  if (!list) return 0;
  try {
    std::string text = LocaliseList(list);
    return text.size() > INT32_MAX - 1 ? 0 : static_cast<int32_t>(text.size());
  } catch (const std::bad_alloc &) {
    return 0;
  }
}

extern "C" char *ZNLOC_CALL LocStringCopy(char *buffer, const char *list, int32_t size) {
  if (!buffer) return nullptr;
  if (size < 1) return buffer;
  std::string text;
  try {
    if (list) text = LocaliseList(list);
  } catch (const std::bad_alloc &) {
    text.clear();
  }
  size_t room = static_cast<size_t>(size);
  if (text.size() < room) {
    memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
  } else if (room == 1) {
    buffer[0] = '\0';
  } else {
    // Cut short: the last string kept ends in its NUL, then the list's NUL.
    size_t n = CharBoundary(text.c_str(), room - 2);
    memcpy(buffer, text.data(), n);
    buffer[n] = buffer[n + 1] = '\0';
  }
  return buffer;
}

extern "C" LocHandle ZNLOC_CALL LocLookup(const char *text, int32_t *size) {
  size_t bytes = 1;
  LocHandle handle = nullptr;
  if (text) {
    bytes = strlen(text) + 1;
    try {
      Store &store = TheStore();
      std::lock_guard<std::mutex> guard(store.lock);
      auto found = store.rows.find(text);
      if (found != store.rows.end()) {
        bytes = store.translations[found->second].size() + 1;
        handle = MakeHandle(store.generation, found->second);
      }
    } catch (const std::bad_alloc &) {
      // Without memory to look the text up, it stays untranslated.
    }
  }
  if (size) *size = bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
  return handle;
}

extern "C" char *ZNLOC_CALL LocConvert(char *buffer, LocHandle handle, int32_t size) {
  if (!buffer || size < 1) return nullptr;
  Store &store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  size_t row = 0;
  if (!RowOf(store, handle, row)) {
    buffer[0] = '\0';
    return nullptr;
  }
  CopyCut(buffer, store.translations[row], static_cast<size_t>(size));
  return buffer;
}
