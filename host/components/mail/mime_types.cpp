/*
 * Maps a file name to a MIME content type through a fixed table of 36 lower-case extensions,
 * searched in order with the lower-cased extension of the last path component. Anything unmatched
 * falls back to application/octet-stream.
 */
#include "host/components/mail/mime_types.h"

#include <array>
#include <utility>

#include "host/runtime/text/utf8.h"

namespace vnt::mail {

std::string content_type_for(std::string_view file_name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 36> types{{
      {"pdf", "application/pdf"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"bmp", "image/bmp"},
      {"svg", "image/svg+xml"},
      {"webp", "image/webp"},
      {"tif", "image/tiff"},
      {"tiff", "image/tiff"},
      {"txt", "text/plain"},
      {"htm", "text/html"},
      {"html", "text/html"},
      {"csv", "text/csv"},
      {"xml", "application/xml"},
      {"json", "application/json"},
      {"zip", "application/zip"},
      {"gz", "application/gzip"},
      {"7z", "application/x-7z-compressed"},
      {"rtf", "application/rtf"},
      {"eml", "message/rfc822"},
      {"doc", "application/msword"},
      {"dot", "application/msword"},
      {"xls", "application/vnd.ms-excel"},
      {"ppt", "application/vnd.ms-powerpoint"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"odt", "application/vnd.oasis.opendocument.text"},
      {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
      {"odp", "application/vnd.oasis.opendocument.presentation"},
      {"odg", "application/vnd.oasis.opendocument.graphics"},
      {"ics", "text/calendar"},
      {"vcf", "text/vcard"},
      {"mp3", "audio/mpeg"},
      {"mp4", "video/mp4"},
  }};
  // Both separators count, so "C:\docs\a.pdf" and "docs/a.pdf" both give the base "a.pdf".
  const auto slash = file_name.find_last_of("/\\");
  const std::string_view base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  const auto dot = base.rfind('.');
  // A name without a dot, or with its only dot at the start such as ".profile", has no extension.
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  // Only the text after the last dot is used: "Rapport.Final.PDF" gives "pdf" and so
  // application/pdf, "site.tar.gz" gives "gz", and "notes." gives "", which matches nothing.
  const std::string ext = host::text::lower(base.substr(dot + 1));
  for (const auto& [e, type] : types)
    if (ext == e) return std::string(type);
  return "application/octet-stream";
}

}  // namespace vnt::mail
