/*
 * Reads a stored message with GMime and reduces it to what a terminal summary shows.
 * read_received_message parses the file, copies the address lists and a few headers, then walks
 * every MIME part with visit, which keeps the first inline plain text, notes HTML parts and lists
 * the other leaves as attachments, measuring each by decoding it into a discarding stream.
 * format_received_message then lays the filled ReceivedMessage out as labelled French lines.
 */
#include "cli/eml_summary.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gmime/gmime.h>
#include <unistd.h>

#include "host/components/mail/gmime_support.h"

namespace cli {

namespace {

std::string header(GMimeMessage* message, const char* name) {
  const char* raw = g_mime_object_get_header(GMIME_OBJECT(message), name);
  if (raw == nullptr) return {};
  // Decodes encoded words in the header; when decoding gives null, the raw text is kept.
  char* decoded = g_mime_utils_header_decode_text(nullptr, raw);
  std::string out = decoded ? decoded : raw;
  g_free(decoded);
  // Folded headers read as one line.
  std::string flat;
  // "a\r\n b" becomes "a  b": the line feed turns into a space and the fold's own space stays.
  for (char c : out) {
    if (c == '\r') continue;
    if (c == '\n') c = ' ';
    flat.push_back(c);
  }
  return flat;
}

std::string addresses(InternetAddressList* list) {
  if (list == nullptr) return {};
  // FALSE asks for the display form rather than the encoded one; the returned string is owned here
  // and freed below.
  char* text = internet_address_list_to_string(list, nullptr, FALSE);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// Decoded content of a part: its text, or only its size when `keep` is false.
std::string decoded(GMimePart* part, bool keep, std::uint64_t* size) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (content == nullptr) return {};
  // With keep false the null stream drops the bytes but the write still returns their count, so
  // the size is known without holding the content.
  vnt::mail::detail::GPtr<GMimeStream> sink(keep ? g_mime_stream_mem_new() : g_mime_stream_null_new());
  gint64 written = g_mime_data_wrapper_write_to_stream(content, sink.get());
  std::string out;
  if (keep) {
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(sink.get()));
    out.assign(reinterpret_cast<const char*>(bytes->data), bytes->len);
  }
  // A negative count from a failed write is reported as size 0.
  if (size) *size = written > 0 ? static_cast<std::uint64_t>(written) : 0;
  return out;
}

struct Walk {
  ReceivedMessage* out;
  std::string html_text;
};

// Called for each part of the message; multipart containers are skipped, so only leaf parts are
// classified.
void visit(GMimeObject*, GMimeObject* part, gpointer data) {
  auto* walk = static_cast<Walk*>(data);
  if (!GMIME_IS_PART(part)) return;
  GMimePart* leaf = GMIME_PART(part);
  GMimeContentType* type = g_mime_object_get_content_type(part);
  char* mime = g_mime_content_type_get_mime_type(type);
  std::string content_type = mime ? mime : "";
  g_free(mime);
  const char* filename = g_mime_part_get_filename(leaf);
  // A part with a file name or an attachment disposition is an attachment even when its type is
  // text.
  bool attachment = filename != nullptr || g_mime_part_is_attachment(leaf);
  // Only the first inline plain text becomes the body; a later one falls through and is listed as
  // an attachment, named "(sans nom)" when it has no file name.
  if (!attachment && content_type == "text/plain" && walk->out->text.empty()) {
    walk->out->text = decoded(leaf, true, nullptr);
    return;
  }
  if (!attachment && content_type == "text/html") {
    walk->out->html = true;
    // Every inline HTML part sets the flag, but only the first one's source is kept, as fallback
    // body.
    if (walk->html_text.empty()) walk->html_text = decoded(leaf, true, nullptr);
    return;
  }
  ReceivedAttachment a;
  a.name = filename ? filename : "(sans nom)";
  a.content_type = content_type;
  decoded(leaf, false, &a.size);
  walk->out->attachments.push_back(std::move(a));
}

std::string size_text(std::uint64_t n) {
  if (n < 1024) return fmt::format("{} octets", n);
  // 1023 gives "1023 octets"; 1536 gives "1.5 Ko", then "1,5 Ko" after the loop; 1048576 gives
  // "1,0 Mo".
  std::string text = n < 1024 * 1024 ? fmt::format("{:.1f} Ko", n / 1024.0) : fmt::format("{:.1f} Mo", n / (1024.0 * 1024.0));
  for (char& c : text)
    if (c == '.') c = ',';  // French decimal comma
  return text;
}

}  // namespace

bool read_received_message(const std::string& path, ReceivedMessage& out, std::string& error) {
  using vnt::mail::detail::GPtr;
  vnt::mail::detail::ensure_gmime();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "Message introuvable : " + path;
    return false;
  }
  GPtr<GMimeStream> stream(g_mime_stream_fs_new(fd));  // owns fd
  GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  // A null message means the parse failed; the stream and parser are still released by their GPtr
  // owners.
  GPtr<GMimeMessage> owned(g_mime_parser_construct_message(parser.get(), nullptr));
  GMimeMessage* message = owned.get();
  if (message == nullptr) {
    error = "Message illisible : " + path;
    return false;
  }
  out.from = addresses(g_mime_message_get_from(message));
  out.to = addresses(g_mime_message_get_to(message));
  out.cc = addresses(g_mime_message_get_cc(message));
  const char* subject = g_mime_message_get_subject(message);
  out.subject = subject ? subject : "";
  out.date = header(message, "Date");
  out.message_id = header(message, "Message-ID");
  Walk walk{&out, {}};
  g_mime_message_foreach(message, visit, &walk);
  // With no plain text part the HTML source stands in as the body.
  if (out.text.empty()) out.text = walk.html_text;
  return true;
}

std::string format_received_message(const ReceivedMessage& m) {
  std::string out;
  out += fmt::format("De           : {}\n", m.from);
  out += fmt::format("À            : {}\n", m.to);
  if (!m.cc.empty()) out += fmt::format("Cc           : {}\n", m.cc);
  out += fmt::format("Objet        : {}\n", m.subject);
  out += fmt::format("Date         : {}\n", m.date);
  if (!m.message_id.empty()) out += fmt::format("Message-ID   : {}\n", m.message_id);
  out += "\n";
  std::string text;
  // Carriage returns are removed and trailing newlines dropped, so exactly one blank line
  // separates the text from the attachment lines.
  for (char c : m.text)
    if (c != '\r') text.push_back(c);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  out += text + "\n\n";
  if (m.html) out += "(le message a aussi une version HTML)\n";
  out += fmt::format("Pièces jointes : {}\n", m.attachments.size());
  for (const ReceivedAttachment& a : m.attachments)
    out += fmt::format("  - {} ({}, {})\n", a.name, a.content_type, size_text(a.size));
  return out;
}

}  // namespace cli
