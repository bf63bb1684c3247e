// GMime and GLib plumbing shared by the mail engine (not part of the public API).
#pragma once

#include <gmime/gmime.h>

#include <memory>
#include <string>
#include <string_view>

namespace vnt::mail::detail {

/// Initialises GMime once for the process; safe to call from every entry point.
void ensure_gmime();

struct GObjectUnref {
  void operator()(void* p) const noexcept {
    if (p) g_object_unref(p);
  }
};

/// Owning pointer to a GObject (GMime parts, streams, lists).
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

/// Owns a string allocated by GLib.
struct GFreeString {
  void operator()(char* p) const noexcept { g_free(p); }
};
using GString_ = std::unique_ptr<char, GFreeString>;

/// A GError's message (or a fallback), freeing the error.
std::string take_error(GError* error, const char* fallback);

/// Header text (a subject, a display name) that every reader shows exactly as given.
/// Text holding "=?" would be read as encoded words and decoded, so the whole of it becomes
/// UTF-8 base64 encoded words, which GMime writes as they are; other text is returned
/// unchanged, for GMime to encode as usual. `text` must be valid UTF-8. Cannot fail.
std::string literal_header_text(std::string_view text);

}  // namespace vnt::mail::detail
