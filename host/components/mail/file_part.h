// A MIME part whose content is streamed from a file (not part of the public API).
#pragma once

#include <string>

#include "host/components/mail/errors.h"
#include "host/components/mail/gmime_support.h"

namespace vnt::mail::detail {

/// Opens `path` (a regular, readable file) as a base64 part typed by its extension, with
/// that disposition ("attachment" or "inline") and the file's name;
/// the file is read while the message is written, never loaded whole. A UTF-8 path also
/// finds a file whose name on disk is in Windows-1252 (the part then shows it in UTF-8).
/// Fails with `code` and a text naming the file.
Result make_file_part(const std::string& path, const char* disposition, ErrorCode code, GPtr<GMimePart>& out);

/// The file name part of a path ("/a/b/Facture été.pdf" -> "Facture été.pdf").
std::string base_name(const std::string& path);

}  // namespace vnt::mail::detail
