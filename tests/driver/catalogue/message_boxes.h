// message_boxes.h: collects the message boxes a test makes the driver show.
#ifndef ZAN_TESTS_CATALOGUE_MESSAGE_BOXES_H
#define ZAN_TESTS_CATALOGUE_MESSAGE_BOXES_H

#include <string>
#include <vector>

#include "platform/message_box_capture.h"

// One box as MessageBoxA received it.
struct ShownBox {
  std::string text;
  std::string caption;
  UINT style;
};

inline std::vector<ShownBox> &ShownBoxes() {
  static std::vector<ShownBox> boxes;
  return boxes;
}

inline int RecordBox(LPCSTR text, LPCSTR caption, UINT style) {
  ShownBoxes().push_back({text, caption, style});
  return IDOK;
}

// Captures every box shown while it lives.
struct CapturedBoxes {
  CapturedBoxes() {
    ShownBoxes().clear();
    SetMessageBoxCapture(RecordBox);
  }
  ~CapturedBoxes() { SetMessageBoxCapture(nullptr); }
  const std::vector<ShownBox> &boxes() const { return ShownBoxes(); }
};

// The lines of a warning text, split at "\n".
inline std::vector<std::string> LinesOf(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

// True when text is well-formed UTF-8: nothing was cut inside a character.
inline bool IsWholeUtf8(const std::string &text) {
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    size_t extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 9;
    if (extra == 9 || text.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

#endif  // ZAN_TESTS_CATALOGUE_MESSAGE_BOXES_H
