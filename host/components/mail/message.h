// One outgoing message: subject, addresses, body and attachments, held as MIME
// objects until it is written for a transport (SMTP, draft file, sendmail).
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/components/mail/errors.h"

namespace vnt::mail {

/// Line endings of a written message: CRLF for the wire and drafts, LF for local programs.
enum class LineEnding { crlf, lf };

/// A message under construction. Move-only; every operation that can fail returns a
/// Result and leaves the message as it was before the call.
class Message {
 public:
  /// A new message with that subject (any text; line breaks and NUL become spaces,
  /// non-ASCII is encoded in the header, so the subject can never add a header; it reaches
  /// the reader as typed, even text that looks like an encoded word).
  explicit Message(std::string_view subject);
  Message(Message&&) noexcept;
  Message& operator=(Message&&) noexcept;
  ~Message();

  /// Adds one address of kind "From", "To", "Cc" or "Bcc" (any case). A second From
  /// replaces the first. A recipient already on the message (any kind, any case) is
  /// skipped. Fails with unknown_kind, or invalid_address naming the bad address or name.
  Result add_address(std::string_view kind, std::string_view address, std::string_view display_name = {});

  /// Adds every entry of a list separated by ";" or "," ("a@b.fr" or "Name <a@b.fr>"; a
  /// separator inside a quoted name or a comment does not split); blanks and empty entries are ignored. On a bad entry nothing of the list is added
  /// (invalid_address naming the entry).
  Result add_addresses(std::string_view kind, std::string_view list);

  /// Sets the body: plain text, or HTML (text, or "f:" + path of an HTML file whose local
  /// images are embedded). An HTML body also carries a text alternative.
  /// Fails with body_file_unreadable naming the file; the previous body then stays.
  Result set_body(std::string_view text, bool html);

  /// Attaches a file, streamed from disk when the message is written. Fails at once
  /// with attachment_unreadable naming the file when it is missing or unreadable.
  Result attach(const std::string& path);

  /// The From address ("" when none).
  const std::string& sender() const;
  /// Every envelope recipient in order: To, Cc and Bcc as added (Bcc never appears in a header).
  const std::vector<std::string>& recipients() const;
  /// The envelope recipients of one kind ("To", "Cc", "Bcc", any case), in order; empty
  /// for any other kind.
  std::vector<std::string> recipients_of(std::string_view kind) const;
  /// The Message-ID header ("" until the message is first written; kept by later writes).
  std::string message_id() const;
  /// Bytes of the last complete write (0 before the first one).
  long long written_size() const { return written_size_; }

  /// Writes the whole message to an open file descriptor (not closed). `unsent` adds
  /// the "X-Unsent: 1" header that makes a mail program open it as a draft.
  /// Fails with write_failed.
  Result write_to_fd(int fd, LineEnding ending, bool unsent = false);

  /// Writes the message to a file (created or replaced). Fails with write_failed naming the file.
  Result write_to_file(const std::string& path, LineEnding ending, bool unsent = false);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
  std::string sender_;
  std::vector<std::string> recipients_;
  std::vector<char> recipient_kinds_;  // 't', 'c' or 'b' for each of recipients_
  std::set<std::string> seen_;  // recipients, lower-cased, for duplicate removal
  long long written_size_ = 0;  // bytes of the last complete write
};

}  // namespace vnt::mail
