/*
 * Reads and rewrites UTF-8 text one character at a time. sequence_length accepts only well-formed
 * sequences, and any byte it rejects is read as Windows-1252 by cp1252 and encoded again by
 * append_utf8, both in to_valid_utf8 and in map_chars. The positional functions count characters
 * by their lead bytes and turn 1-based character positions into byte offsets through byte_offset,
 * so they assume valid input. upper, lower and iequals take a byte loop while the text is ASCII
 * and otherwise map each code point through to_upper or to_lower, which cover Latin-1 and Latin
 * Extended-A.
 */
#include "host/runtime/text/utf8.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace host::text {
namespace {

// Windows-1252 code points of bytes 0x80..0x9F; the five undefined bytes map to
// their C1 control code point, as most decoders do.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t cp1252(unsigned char b) {
  // Any byte outside 0x80..0x9F has the same value as its Latin-1 code point, so only that range
  // goes through the table.
  if (b >= 0x80 && b <= 0x9F) return kCp1252High[b - 0x80];
  return b;
}

// Length of the well-formed sequence starting at s[i], 0 when it is not one.
std::size_t sequence_length(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char c = b(0);
  std::size_t left = s.size() - i;
  if (c < 0x80) return 1;
  // cont checks that the byte lies within the text, so a sequence cut short at the end returns 0
  // instead of reading past it.
  auto cont = [&](std::size_t k) { return k < left && (b(k) & 0xC0) == 0x80; };
  // C0 and C1 could only start overlong two-byte forms, so two-byte leads start at C2.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(1) > 0x9F) return 0;   // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;   // overlong
    if (c == 0xF4 && b(1) > 0x8F) return 0;   // above U+10FFFF
    return 4;
  }
  // A stray continuation byte (0x80..0xBF), C0, C1, or F5 and above is never a lead.
  return 0;
}

// n must come from sequence_length; for "é", C3 A9 gives (3 << 6) | 0x29 = 0xE9.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t n) {
  auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k])); };
  switch (n) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

// Trusts the lead byte without checking what follows; a continuation byte counts as one character.
std::size_t lead_length(unsigned char c) {
  if (c < 0x80) return 1;
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}

char32_t to_upper(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c < 0x80) return c;
  // Latin-1 small letters 0xE0..0xFE, except the division sign 0xF7, are 32 above their capitals:
  // 0xE9 "é" becomes 0xC9 "É".
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
  if (c == 0xFF) return 0x178;
  if (c == 0xB5) return c;  // micro sign keeps its form
  // In Latin Extended-A, capitals are mostly even and small letters odd (0x153 "œ" becomes 0x152
  // "Œ"); in 0x139..0x148 and 0x179..0x17E the pairing is reversed.
  if (c >= 0x100 && c <= 0x17F) {
    // Dotless i upper-cases to ASCII I; the four code points on the next line are returned
    // unchanged.
    if (c == 0x131) return 'I';
    if (c == 0x130 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    bool odd_upper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_upper) return (c % 2 == 0) ? c - 1 : c;
    return (c % 2 == 1) ? c - 1 : c;
  }
  return c;
}

char32_t to_lower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0x80) return c;
  // Latin-1 capitals 0xC0..0xDE, except the multiplication sign 0xD7, are 32 below their small
  // letters.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x178) return 0xFF;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130) return 'i';
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    bool odd_upper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_upper) return (c % 2 == 1) ? c + 1 : c;
    return (c % 2 == 0) ? c + 1 : c;
  }
  return c;
}

template <class Map>
std::string map_chars(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = sequence_length(s, i);
    if (n == 0) {  // not expected on valid text: keep the byte's Windows-1252 reading
      // Invalid bytes still go through the map, so the result is valid UTF-8 even from invalid
      // input.
      append_utf8(out, map(cp1252(static_cast<unsigned char>(s[i]))));
      ++i;
      continue;
    }
    if (n == 1) {
      // to_upper and to_lower return ASCII for ASCII, so one byte holds the result.
      out.push_back(static_cast<char>(map(static_cast<unsigned char>(s[i]))));
    } else {
      append_utf8(out, map(decode_at(s, i, n)));
    }
    i += n;
  }
  return out;
}

}  // namespace

// For 0xE9, 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    // Most texts are plain ASCII: step over eight such bytes at a time.
    if (i + 8 <= s.size()) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, sizeof word);
      // The mask keeps the top bit of each of the eight bytes; zero means all eight are ASCII.
      if ((word & 0x8080808080808080ULL) == 0) { i += 8; continue; }
    }
    if (static_cast<unsigned char>(s[i]) < 0x80) { ++i; continue; }
    std::size_t n = sequence_length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string to_valid_utf8(std::string_view s) {
  // Valid text is copied unchanged; the extra quarter reserved allows for replaced bytes growing
  // when encoded.
  if (is_valid_utf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + s.size() / 4);
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = sequence_length(s, i);
    if (n == 0) {
      append_utf8(out, cp1252(static_cast<unsigned char>(s[i])));
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string from_windows1252(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 4);
  // Every byte is decoded, including those that would have been valid UTF-8.
  for (unsigned char b : s) append_utf8(out, cp1252(b));
  return out;
}

std::size_t length(std::string_view s) {
  std::size_t n = 0;
  // Counts every byte that is not a continuation byte: "é" is two bytes and one character.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::size_t byte_offset(std::string_view s, std::size_t chars) {
  std::size_t i = 0;
  while (chars > 0 && i < s.size()) {
    i += lead_length(static_cast<unsigned char>(s[i]));
    --chars;
  }
  // Clamps an offset that went past the end: in "aé", 2 characters give offsets 1 then 3, which is
  // s.size().
  return i < s.size() ? i : s.size();
}

std::string substring(std::string_view s, long start, long end) {
  // A start below 1 becomes 1; for "Bonjour", start 2 and end 4 give byte offset 1, then 3
  // characters of "onjour", which is "onj".
  if (start < 1) start = 1;
  std::size_t from = byte_offset(s, static_cast<std::size_t>(start - 1));
  if (from >= s.size()) return {};
  if (end == 0) return std::string(s.substr(from));
  // Checked after end 0, which means "to the end" rather than an end before the start.
  if (end < start) return {};
  std::string_view rest = s.substr(from);
  std::size_t to = byte_offset(rest, static_cast<std::size_t>(end - start + 1));
  return std::string(rest.substr(0, to));
}

std::size_t position(std::string_view s, std::string_view needle, std::size_t from) {
  if (needle.empty()) return 0;
  if (from < 1) from = 1;
  std::size_t start = byte_offset(s, from - 1);
  // Searches bytes and turns the hit back into a character count: in "aébé", from 3 starts at byte
  // 3, "é" is found at byte 4, "aéb" is 3 characters, and the result is 4.
  std::size_t hit = s.find(needle, start);
  if (hit == std::string_view::npos) return 0;
  return length(s.substr(0, hit)) + 1;
}

std::size_t last_position(std::string_view s, std::string_view needle) {
  if (needle.empty()) return 0;
  // The last byte match, converted to a 1-based character position as in position.
  std::size_t hit = s.rfind(needle);
  if (hit == std::string_view::npos) return 0;
  return length(s.substr(0, hit)) + 1;
}

std::string right(std::string_view s, std::size_t n) {
  std::size_t len = length(s);
  if (n >= len) return std::string(s);
  // The first len - n characters are skipped: right("aébé", 2) starts at character 2, byte 3, and
  // gives "bé".
  return std::string(s.substr(byte_offset(s, len - n)));
}

namespace {

// Names and codes are nearly always ASCII: they take a byte loop, not the character map.
// `first`..`last` are the ASCII letters to change; flipping bit 0x20 changes their case.
template <class Map>
std::string map_case(std::string_view s, char first, char last, Map map) {
  std::string out(s);
  for (char& c : out) {
    // At the first non-ASCII byte, the partial result is dropped and the whole of s is mapped
    // character by character.
    if (static_cast<unsigned char>(c) >= 0x80) return map_chars(s, map);
    // Flipping 0x20 turns 'a' (0x61) into 'A' (0x41) and back.
    if (c >= first && c <= last) c = static_cast<char>(c ^ 0x20);
  }
  return out;
}

}  // namespace

bool is_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

std::string upper(std::string_view s) { return map_case(s, 'a', 'z', to_upper); }
std::string lower(std::string_view s) { return map_case(s, 'A', 'Z', to_lower); }

bool iequals(std::string_view a, std::string_view b) {
  bool ascii = true;
  // Equal-length ASCII texts are compared byte by byte with ASCII folding; the first non-ASCII
  // byte leaves the loop for the full comparison.
  if (a.size() == b.size()) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      unsigned char x = a[i], y = b[i];
      if (x >= 0x80 || y >= 0x80) { ascii = false; break; }
      if (x >= 'a' && x <= 'z') x -= 32;
      if (y >= 'a' && y <= 'z') y -= 32;
      if (x != y) return false;
    }
    if (ascii) return true;
  } else {
    // Upper-casing keeps the length of ASCII texts: two of different lengths differ.
    if (is_ascii(a) && is_ascii(b)) return false;
  }
  // Non-ASCII texts are compared by their upper() forms, whose lengths may differ from those of
  // the inputs.
  return upper(a) == upper(b);
}

}  // namespace host::text
