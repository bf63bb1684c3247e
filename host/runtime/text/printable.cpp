#include "host/runtime/text/printable.h"

#include <cstdio>
#include <utility>

namespace host::text {

namespace {

std::string hex_escape(unsigned char byte) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02X", byte);
  return buf;
}

// Length of the valid UTF-8 sequence starting at text[i], 0 when it is not one.
std::size_t sequence_length(std::string_view text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (n == 0 || i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  const auto b1 = static_cast<unsigned char>(text[i + 1]);
  // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
  if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 >= 0xA0) || (b == 0xF0 && b1 < 0x90) || (b == 0xF4 && b1 >= 0x90))
    return 0;
  return n;
}

// The escape of the character at text[i] and its length in bytes; an empty escape when the
// character is printable as it stands.
std::pair<std::string, std::size_t> escape_at(std::string_view text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) {
    switch (b) {
      case '\r': return {"\\r", 1};
      case '\n': return {"\\n", 1};
      case '\t': return {"\\t", 1};
      case 0x1B: return {"\\e", 1};
      case '\\': return {"\\\\", 1};
      default: return {b < 0x20 || b == 0x7F ? hex_escape(b) : std::string(), 1};
    }
  }
  const std::size_t n = sequence_length(text, i);
  if (n == 0) return {hex_escape(b), 1};
  // U+0080..U+009F (C1 controls, CSI among them) are C2 80..C2 9F.
  if (n == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0)
    return {hex_escape(static_cast<unsigned char>(text[i + 1])), 2};
  return {std::string(), n};
}

std::string escaped(std::string_view text, bool keep_lines) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (keep_lines && text[i] == '\n') {
      out += '\n';
      ++i;
      continue;
    }
    if (keep_lines && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += '\n';
      i += 2;
      continue;
    }
    auto [escape, n] = escape_at(text, i);
    if (escape.empty()) {
      out.append(text.substr(i, n));
    } else {
      out += escape;
    }
    i += n;
  }
  return out;
}

}  // namespace

std::string printable(std::string_view text) { return escaped(text, false); }

std::string printable_lines(std::string_view text) { return escaped(text, true); }

std::string forbidden_character(std::string_view text, bool multi_line) {
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (multi_line && (c == '\n' || c == '\r' || c == '\t')) {
      ++i;
      continue;
    }
    auto [escape, n] = escape_at(text, i);
    if (!escape.empty() && c != '\\') return escape;
    i += n;
  }
  return {};
}

}  // namespace host::text
