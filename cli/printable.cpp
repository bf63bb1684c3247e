/*
 * Escapes text for a terminal. ASCII controls, DEL and the backslash become backslash escapes, and
 * bytes that start no valid UTF-8 sequence become \xNN. C1 controls, encoded as C2 80..C2 9F,
 * become \xNN of their second byte, and every other valid sequence is copied as it stands.
 * sequence_length decides, byte by byte, whether the main loop copies a sequence or escapes its
 * lead byte.
 */
#include "cli/printable.h"

#include <cstdio>

namespace cli {

namespace {

std::string hex_escape(unsigned char byte) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02X", byte);
  return buf;
}

// Length of the valid UTF-8 sequence starting at text[i], 0 when it is not one.
std::size_t sequence_length(std::string_view text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  // Lead bytes C2..DF give 2, E0..EF give 3 and F0..F4 give 4. Bytes 80..C1, which are
  // continuation bytes and the overlong leads C0 and C1, give 0.
  std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  // Without this line the chain gives F5..FF a length of 3, because they are at least E0.
  if (b >= 0xF5) n = 0;
  // A sequence cut off by the end of the text counts as invalid, so only its lead byte is escaped.
  if (n == 0 || i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      switch (b) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case 0x1B: out += "\\e"; break;
        case '\\': out += "\\\\"; break;
        default: out += b < 0x20 || b == 0x7F ? hex_escape(b) : std::string(1, static_cast<char>(b));
      }
      ++i;
      continue;
    }
    const std::size_t n = sequence_length(text, i);
    if (n == 0) {
      out += hex_escape(b);
      ++i;
      continue;
    }
    // U+0080..U+009F (C1 controls, CSI among them) are C2 80..C2 9F.
    if (n == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      // C2 9B (CSI) becomes "\x9B", and i then skips both bytes.
      out += hex_escape(static_cast<unsigned char>(text[i + 1]));
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

}  // namespace cli
