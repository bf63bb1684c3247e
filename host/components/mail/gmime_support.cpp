#include "host/components/mail/gmime_support.h"

namespace vnt::mail::detail {

void ensure_gmime() {
  static const bool initialised = [] {
    g_mime_init();
    return true;
  }();
  (void)initialised;
}

std::string take_error(GError* error, const char* fallback) {
  if (!error) return fallback;
  std::string text = error->message ? error->message : fallback;
  g_error_free(error);
  return text;
}

std::string literal_header_text(std::string_view text) {
  if (text.find("=?") == std::string_view::npos) return std::string(text);
  // An encoded word holds at most 75 characters: 45 bytes of text in base64 and its 12 marks.
  constexpr std::size_t chunk = 45;
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = std::min(text.size(), start + chunk);
    // Never cut a character in two: a reader decodes each word on its own.
    while (end < text.size() && end > start + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    GString_ encoded(g_base64_encode(reinterpret_cast<const guchar*>(text.data() + start), end - start));
    if (!out.empty()) out += ' ';
    out += "=?UTF-8?B?";
    out += encoded.get();
    out += "?=";
    start = end;
  }
  return out;
}

}  // namespace vnt::mail::detail
