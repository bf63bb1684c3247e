// HTML bodies: the HTML text (given, or read from an "f:" file), its local images
// embedded as related parts, and a plain-text alternative.
#pragma once

#include <string>
#include <string_view>

#include "host/components/mail/errors.h"
#include "host/components/mail/gmime_support.h"

namespace vnt::mail::detail {

/// Builds multipart/alternative (text/plain, then text/html or multipart/related
/// with the images). `body` is HTML text or "f:" + path of an HTML file (UTF-8, or
/// Windows-1252 when not valid UTF-8). Only images whose real path (symlinks resolved)
/// lies in that file's folder or below are read and embedded; any other reference, and
/// every reference of an inline body, stays as written. The HTML is scanned in linear
/// time, whatever its size. Fails with body_file_unreadable naming the file; an image
/// that cannot be read is left as it was written.
Result make_html_body(std::string_view body, GPtr<GMimeObject>& out);

/// A readable plain-text rendering of HTML: tags removed, script/style/head blocks dropped,
/// breaks kept, common entities decoded. Linear in the size of `html`; never fails.
std::string html_to_text(std::string_view html);

/// A text/plain UTF-8 part, encoded so that long lines and non-ASCII text survive transport.
GPtr<GMimeObject> make_text_part(const std::string& text, const char* subtype);

}  // namespace vnt::mail::detail
