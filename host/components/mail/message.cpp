/*
 * Builds an outgoing message as GMime objects and serializes it. Addresses are validated and filed
 * into the From, To and Cc headers, while Bcc goes into a separate list; the recipient vectors
 * record every envelope address in order, each with its kind. The body and attachments stay apart
 * until write_to_fd assembles them, creating a Message-ID on the first write and stamping the date
 * on each one. write_to_file wraps that write with a temporary file, fsync and rename, and
 * draft-only headers exist just for an unsent write.
 */
#include "host/components/mail/message.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/components/mail/address_list.h"
#include "host/components/mail/file_part.h"
#include "host/components/mail/gmime_support.h"
#include "host/components/mail/html_body.h"
#include "host/runtime/text/utf8.h"

namespace vnt::mail {

using detail::GPtr;

// The GMime objects behind the pointer; each GPtr releases its reference when the message is
// destroyed.
struct Message::Parts {
  GPtr<GMimeMessage> message;
  GPtr<GMimeObject> body;
  std::vector<GPtr<GMimePart>> attachments;
  // Bcc recipients: written only into drafts, whose mail program removes the header when it sends.
  GPtr<InternetAddressList> bcc{internet_address_list_new()};
};

namespace {

// unknown stands for anything other than the four names, compared in lower case.
enum class Kind { from, to, cc, bcc, unknown };

Kind kind_of(std::string_view kind) {
  const std::string k = host::text::lower(kind);
  if (k == "from") return Kind::from;
  if (k == "to") return Kind::to;
  if (k == "cc") return Kind::cc;
  if (k == "bcc") return Kind::bcc;
  return Kind::unknown;
}

Result bad_kind(std::string_view kind) {
  return failure(unknown_kind, "Type d'adresse inconnu : « " + host::text::to_valid_utf8(kind) +
                                   " » (From, To, Cc ou Bcc attendu).");
}

// Header text on one line: every control character becomes a space.
std::string one_line(std::string_view text) {
  std::string out = host::text::to_valid_utf8(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // A CRLF pair is first reduced to its CR so it becomes one space, not two: "a\r\nb" gives
    // "a\rb" and then "a b".
    if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') out.erase(i + 1, 1);
    // Tabs and DEL become spaces too; bytes from 0x80 up, which valid UTF-8 needs, are kept.
    if (static_cast<unsigned char>(out[i]) < 0x20 || out[i] == 0x7f) out[i] = ' ';
  }
  return out;
}

}  // namespace

Message::Message(std::string_view subject) : parts_(std::make_unique<Parts>()) {
  detail::ensure_gmime();
  parts_->message.reset(g_mime_message_new(FALSE));
  GMimeObject* obj = GMIME_OBJECT(parts_->message.get());
  g_mime_object_set_header(obj, "MIME-Version", "1.0", nullptr);
  g_mime_message_set_subject(parts_->message.get(), detail::literal_header_text(one_line(subject)).c_str(), "utf-8");
  // An empty plain-text body from the start, so a message written without set_body still has a
  // MIME part.
  parts_->body = detail::make_text_part("", "plain");
}

Message::Message(Message&&) noexcept = default;
Message& Message::operator=(Message&&) noexcept = default;
Message::~Message() = default;

Result Message::add_address(std::string_view kind, std::string_view address, std::string_view display_name) {
  const Kind k = kind_of(kind);
  if (k == Kind::unknown) return bad_kind(kind);
  Mailbox box;
  if (Result r = parse_mailbox(address, box); !r.succeeded()) return r;
  if (Result r = check_mailbox(box.address, display_name); !r.succeeded()) return r;
  // A given display name replaces any name parsed from the address text; an empty one keeps the
  // parsed name.
  if (!display_name.empty()) box.name = host::text::to_valid_utf8(display_name);

  GMimeMessage* msg = parts_->message.get();
  const std::string header_name = detail::literal_header_text(box.name);
  // A null pointer for an empty name, so the mailbox is created without a display name.
  const char* name = header_name.empty() ? nullptr : header_name.c_str();
  if (k == Kind::from) {
    InternetAddressList* from = g_mime_message_get_from(msg);
    // From is cleared before adding, so a second From replaces the first and sender_ follows it;
    // From never enters seen_ or recipients_.
    internet_address_list_clear(from);
    GPtr<InternetAddress> ia(internet_address_mailbox_new(name, box.address.c_str()));
    internet_address_list_add(from, ia.get());
    sender_ = box.address;
    return {};
  }
  if (!seen_.insert(host::text::lower(box.address)).second) return {};
  recipients_.push_back(box.address);
  // recipient_kinds_ grows with recipients_, one entry at the same index; recipients_of relies on
  // that pairing.
  recipient_kinds_.push_back(k == Kind::to ? 't' : k == Kind::cc ? 'c' : 'b');
  // Bcc is envelope only on the wire (a header would show the address to everyone): it is
  // kept aside, for drafts alone.
  InternetAddressList* list = k == Kind::bcc  ? parts_->bcc.get()
                              : k == Kind::to ? g_mime_message_get_to(msg)
                                              : g_mime_message_get_cc(msg);
  GPtr<InternetAddress> ia(internet_address_mailbox_new(name, box.address.c_str()));
  internet_address_list_add(list, ia.get());
  return {};
}

Result Message::add_addresses(std::string_view kind, std::string_view list) {
  // The kind is checked before parsing, so a bad kind fails even with an empty list.
  if (kind_of(kind) == Kind::unknown) return bad_kind(kind);
  std::vector<Mailbox> boxes;
  if (Result r = parse_address_list(list, boxes); !r.succeeded()) return r;
  for (const Mailbox& box : boxes)
    if (Result r = add_address(kind, box.address, box.name); !r.succeeded()) return r;
  return {};
}

Result Message::set_body(std::string_view text, bool html) {
  if (!html) {
    parts_->body = detail::make_text_part(host::text::to_valid_utf8(text), "plain");
    return {};
  }
  GPtr<GMimeObject> body;
  // On failure the local body is dropped and parts_->body keeps the previous body.
  if (Result r = detail::make_html_body(text, body); !r.succeeded()) return r;
  parts_->body = std::move(body);
  return {};
}

Result Message::attach(const std::string& path) {
  GPtr<GMimePart> part;
  if (Result r = detail::make_file_part(path, "attachment", attachment_unreadable, part); !r.succeeded()) return r;
  parts_->attachments.push_back(std::move(part));
  return {};
}

const std::string& Message::sender() const { return sender_; }
const std::vector<std::string>& Message::recipients() const { return recipients_; }

std::vector<std::string> Message::recipients_of(std::string_view kind) const {
  const Kind k = kind_of(kind);
  // Any other kind maps to 0, which stops the loop before its first pass and gives an empty
  // vector.
  const char wanted = k == Kind::to ? 't' : k == Kind::cc ? 'c' : k == Kind::bcc ? 'b' : 0;
  std::vector<std::string> out;
  for (std::size_t i = 0; wanted != 0 && i < recipients_.size(); ++i)
    if (recipient_kinds_[i] == wanted) out.push_back(recipients_[i]);
  return out;
}

std::string Message::message_id() const {
  const char* id = g_mime_message_get_message_id(parts_->message.get());
  return id ? id : "";
}

Result Message::write_to_fd(int fd, LineEnding ending, bool unsent) {
  GMimeMessage* msg = parts_->message.get();
  GMimeObject* obj = GMIME_OBJECT(msg);
  if (!g_mime_message_get_message_id(msg)) {
    const auto at = sender_.find('@');
    const std::string domain = at == std::string::npos ? "localhost.localdomain" : sender_.substr(at + 1);
    detail::GString_ id(g_mime_utils_generate_message_id(domain.c_str()));
    g_mime_message_set_message_id(msg, id.get());
  }
  {
    // Unlike the ID, the date is reset on every write to the current local time.
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(msg, now);
    g_date_time_unref(now);
  }

  GPtr<GMimeMultipart> mixed;
  // Without attachments the body is the whole message; with them, a new multipart/mixed is built
  // on each write, holding the body first and then each attachment in order.
  if (parts_->attachments.empty()) {
    g_mime_message_set_mime_part(msg, parts_->body.get());
  } else {
    mixed.reset(g_mime_multipart_new_with_subtype("mixed"));
    g_mime_multipart_add(mixed.get(), parts_->body.get());
    for (auto& part : parts_->attachments) g_mime_multipart_add(mixed.get(), GMIME_OBJECT(part.get()));
    g_mime_message_set_mime_part(msg, GMIME_OBJECT(mixed.get()));
  }
  // The X-Unsent header and the Bcc header exist only for this write; both are removed below
  // whatever the outcome, so a later write for the wire carries neither.
  if (unsent) {
    g_mime_object_set_header(obj, "X-Unsent", "1", nullptr);
    // A draft is sent later by the user's mail program: without its Bcc line those
    // recipients would be dropped silently.
    internet_address_list_append(g_mime_message_get_bcc(msg), parts_->bcc.get());
  }

  GMimeFormatOptions* options = g_mime_format_options_new();
  g_mime_format_options_set_newline_format(
      options, ending == LineEnding::crlf ? GMIME_NEWLINE_FORMAT_DOS : GMIME_NEWLINE_FORMAT_UNIX);
  GPtr<GMimeStream> file(g_mime_stream_fs_new(fd));
  // The stream does not own fd, so the caller's descriptor stays open.
  g_mime_stream_fs_set_owner(GMIME_STREAM_FS(file.get()), FALSE);
  // Writes go out in blocks; the explicit flush below pushes the last block and reports its
  // failure.
  GPtr<GMimeStream> buffered(g_mime_stream_buffer_new(file.get(), GMIME_STREAM_BUFFER_BLOCK_WRITE));
  // errno is cleared before the write and saved right after the flush, so the error text reflects
  // this write and not the cleanup that follows.
  errno = 0;
  const gint64 written = g_mime_object_write_to_stream(obj, options, buffered.get());
  const int flushed = g_mime_stream_flush(buffered.get());
  const int err = errno;
  g_mime_format_options_free(options);
  if (unsent) {
    g_mime_object_remove_header(obj, "X-Unsent");
    internet_address_list_clear(g_mime_message_get_bcc(msg));
  }
  if (written < 0 || flushed != 0)
    return failure(write_failed, std::string("Écriture du message impossible (") +
                                     (err ? std::strerror(err) : "erreur d'écriture") + ").");
  // Only a complete write updates the size; a failed one keeps the previous value.
  written_size_ = written;
  return {};
}

Result Message::write_to_file(const std::string& path, LineEnding ending, bool unsent) {
  const std::string shown = host::text::to_valid_utf8(path);
  // Written beside the target and renamed, so a failed write never leaves half a file.
  const std::string temp = path + ".tmp";
  // O_TRUNC empties a temporary left by an earlier run; the 0644 mode passes to the target with
  // the rename.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return failure(write_failed, "Écriture impossible : « " + shown + " » (" + std::strerror(errno) + ").");
  std::string reason;
  // Each step runs only while no reason is set, except close, which always runs to release the
  // descriptor; the first failure's text is the one kept.
  if (Result r = write_to_fd(fd, ending, unsent); !r.succeeded()) reason = r.text;
  // fsync before rename, so the renamed file's bytes have reached the disk.
  if (reason.empty() && ::fsync(fd) != 0) reason = std::strerror(errno);
  if (::close(fd) != 0 && reason.empty()) reason = std::strerror(errno);
  if (reason.empty() && ::rename(temp.c_str(), path.c_str()) != 0) reason = std::strerror(errno);
  // On any failure the temporary is removed and an existing target is left as it was.
  if (!reason.empty()) {
    ::unlink(temp.c_str());
    return failure(write_failed, "Écriture impossible : « " + shown + " » (" + reason + ").");
  }
  return {};
}

}  // namespace vnt::mail
