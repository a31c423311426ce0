/*
 * Decodes stored text for display first, then walks the resulting UTF-8 byte by byte, replacing
 * control characters with visible escapes and copying everything else.
 */
#include "cli/TextShow.h"

#include <cstdio>

#include "platform/TextCodec.h"

namespace plova::cli {

std::string ShownText(const std::string& stored) {
  std::string text = DisplayText(stored);
  std::string out;
  out.reserve(text.size());
  char buf[8];
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned char>(text[++i]));
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace plova::cli
