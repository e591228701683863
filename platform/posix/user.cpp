// User services: bounded formatting, message boxes on standard error, and
// character steps through ANSI (UTF-8) text.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "message_box_capture.h"
#include "win32.h"

namespace {

constexpr size_t kFormatLimit = 1024;  // wsprintfA writes at most this, NUL included

std::atomic<MessageBoxCapture> capture{nullptr};

// Output of one wsprintfA call, which drops what passes the limit.
struct Sink {
  char *out;
  size_t used = 0;
  void Put(char c) {
    if (used < kFormatLimit - 1) out[used++] = c;
  }
  void Put(const char *text, size_t n) {
    for (size_t i = 0; i < n; ++i) Put(text[i]);
  }
  void Pad(size_t n, char c) {
    for (size_t i = 0; i < n; ++i) Put(c);
  }
};

// One directive: %[-][#][0][width][.precision][h|l]type.
struct Spec {
  bool left = false, alternate = false, zero = false, wide = false;
  size_t width = 0;
  long precision = -1;
};

// A piece of text to write: 8-bit bytes, or UTF-16 units written as UTF-8.
struct Text {
  const char *bytes = nullptr;
  const char16_t *units = nullptr;
  size_t length = 0;  // bytes or units

  // Encodes unit i (a surrogate becomes '?'); returns its UTF-8 length.
  static size_t Encode(char16_t unit, char (&out)[3]) {
    uint32_t cp = (unit >= 0xD800 && unit <= 0xDFFF) ? '?' : unit;
    if (cp < 0x80) {
      out[0] = static_cast<char>(cp);
      return 1;
    }
    if (cp < 0x800) {
      out[0] = static_cast<char>(0xC0 | (cp >> 6));
      out[1] = static_cast<char>(0x80 | (cp & 0x3F));
      return 2;
    }
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  size_t Size() const {
    if (bytes) return length;
    size_t n = 0;
    char buffer[3];
    for (size_t i = 0; i < length; ++i) n += Encode(units[i], buffer);
    return n;
  }
  void WriteTo(Sink &sink) const {
    if (bytes) return sink.Put(bytes, length);
    char buffer[3];
    for (size_t i = 0; i < length; ++i) sink.Put(buffer, Encode(units[i], buffer));
  }
};

Text Bytes(const char *text, size_t length) {
  Text t;
  t.bytes = text;
  t.length = length;
  return t;
}

// Writes prefix and body padded to the directive's width; a zero pad goes after the prefix.
void Emit(Sink &sink, const Spec &spec, const char *prefix, const Text &body) {
  size_t prefixLength = strlen(prefix);
  size_t length = prefixLength + body.Size();
  size_t pad = spec.width > length ? spec.width - length : 0;
  if (!spec.left && !spec.zero) sink.Pad(pad, ' ');
  sink.Put(prefix, prefixLength);
  if (spec.zero) sink.Pad(pad, '0');
  body.WriteTo(sink);
  if (spec.left) sink.Pad(pad, ' ');
}

// Writes a number in base 10 or 16 with at least `precision` digits.
void EmitNumber(Sink &sink, const Spec &spec, const char *prefix, uint32_t value, unsigned base,
                bool upper) {
  const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char buffer[kFormatLimit + 16];
  size_t end = sizeof buffer, at = end;
  do {
    buffer[--at] = digits[value % base];
    value /= base;
  } while (value != 0);
  size_t wanted = spec.precision < 0 ? 0 : static_cast<size_t>(spec.precision);
  if (wanted > kFormatLimit) wanted = kFormatLimit;  // the rest could never be written
  while (end - at < wanted) buffer[--at] = '0';
  Spec padded = spec;
  if (spec.precision >= 0) padded.zero = false;
  Emit(sink, padded, prefix, Bytes(buffer + at, end - at));
}

// The units of a NUL-terminated UTF-16 text, at most limit of them (limit < 0: all).
size_t UnitCount(const char16_t *text, long limit) {
  size_t n = 0;
  while (text[n] && (limit < 0 || n < static_cast<size_t>(limit))) ++n;
  return n;
}

int Format(char *out, const char *format, va_list args) {
  Sink sink{out};
  for (const char *p = format; *p; ++p) {
    if (*p != '%') {
      sink.Put(*p);
      continue;
    }
    Spec spec;
    for (++p;; ++p) {
      if (*p == '-') spec.left = true;
      else if (*p == '#') spec.alternate = true;
      else if (*p == '0') spec.zero = true;
      else break;
    }
    for (; *p >= '0' && *p <= '9'; ++p) {
      if (spec.width < kFormatLimit) spec.width = spec.width * 10 + static_cast<size_t>(*p - '0');
    }
    if (*p == '.') {
      spec.precision = 0;
      for (++p; *p >= '0' && *p <= '9'; ++p) {
        if (spec.precision < static_cast<long>(kFormatLimit)) spec.precision = spec.precision * 10 + (*p - '0');
      }
    }
    if (*p == 'l') {
      spec.wide = true;
      ++p;
    } else if (*p == 'h') {
      ++p;
    }
    if (spec.left) spec.zero = false;
    switch (*p) {
      case '\0':
        --p;  // a lone '%' at the end writes nothing
        break;
      case 'd':
      case 'i': {
        int32_t v = va_arg(args, int32_t);
        uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        EmitNumber(sink, spec, v < 0 ? "-" : "", magnitude, 10, false);
        break;
      }
      case 'u':
        EmitNumber(sink, spec, "", va_arg(args, uint32_t), 10, false);
        break;
      case 'x':
      case 'X':
        EmitNumber(sink, spec, spec.alternate ? (*p == 'x' ? "0x" : "0X") : "", va_arg(args, uint32_t),
                   16, *p == 'X');
        break;
      case 'c':
      case 'C': {
        int c = va_arg(args, int);
        spec.zero = false;
        char16_t unit = static_cast<char16_t>(c);
        char byte = static_cast<char>(c);
        Text body = Bytes(&byte, 1);
        if (spec.wide || *p == 'C') {
          body = Text();
          body.units = &unit;
          body.length = 1;
        }
        Emit(sink, spec, "", body);
        break;
      }
      case 's':
      case 'S': {
        spec.zero = false;
        Text body;
        if (spec.wide || *p == 'S') {
          const char16_t *text = va_arg(args, const char16_t *);
          if (text) {
            body.units = text;
            body.length = UnitCount(text, spec.precision);
          } else {
            body = Bytes("(null)", 6);
          }
        } else {
          const char *text = va_arg(args, const char *);
          if (!text) text = "(null)";
          size_t n = 0;
          while (text[n] && (spec.precision < 0 || n < static_cast<size_t>(spec.precision))) ++n;
          body = Bytes(text, n);
        }
        Emit(sink, spec, "", body);
        break;
      }
      default:
        sink.Put(*p);  // "%%" and unknown directives write the character itself
        break;
    }
  }
  out[sink.used] = '\0';
  return static_cast<int>(sink.used);
}

}  // namespace

MessageBoxCapture SetMessageBoxCapture(MessageBoxCapture next) { return capture.exchange(next); }

extern "C" int wsprintfA(LPSTR out, LPCSTR format, ...) {
  if (!out || !format) return 0;
  va_list args;
  va_start(args, format);
  int n = Format(out, format, args);
  va_end(args);
  return n;
}

extern "C" int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT style) {
  if (!caption) caption = "Error";  // the caption Win32 shows for a null one
  if (!text) text = "";
  if (MessageBoxCapture hook = capture.load()) return hook(text, caption, style);
  // Nobody can press a button here: the box is shown and answered as OK.
  fprintf(stderr, "[%s]\n%s\n", caption, text);
  fflush(stderr);
  return IDOK;
}

extern "C" LPSTR WINAPI CharNextA(LPCSTR text) {
  auto *p = reinterpret_cast<const unsigned char *>(text);
  if (!p || *p == 0) return const_cast<LPSTR>(text);
  size_t extra = *p < 0xC2 ? 0 : *p < 0xE0 ? 1 : *p < 0xF0 ? 2 : *p < 0xF5 ? 3 : 0;
  for (size_t k = 1; k <= extra; ++k) {
    if ((p[k] & 0xC0) != 0x80) return const_cast<LPSTR>(text + 1);  // malformed: one byte
  }
  return const_cast<LPSTR>(text + 1 + extra);
}
