// The sent-mail journal: one record of $$.JOURNAL_MAIL per message handed to a
// route, sent or not, so that a user can later show what left and what failed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/runtime/storage/status.h"

namespace host {

class Host;

/// One hand-over of a message. CODE 0 means the route accepted the message.
struct JournalEntry {
  std::string ident;        // "000000000001", increasing; given by write_journal_entry
  std::string date;         // "YYYY-MM-DD" (local time); filled when empty
  std::string time;         // "HH:MM:SS"; filled when empty
  std::string user;         // the host's user; filled when empty
  std::string route;        // "SMTP", "SENDMAIL" (the local program) or "BROUILLON" (draft opened)
  std::string sender;       // From address
  std::string recipients;   // every envelope recipient (To, Cc, Bcc), "; "-separated
  std::string subject;      // as given by the program
  std::string attachments;  // attached file names, "; "-separated
  long long size = 0;       // bytes of the written message, 0 when it was never written
  std::string message_id;   // Message-ID header, "" when the message was never written
  int code = 0;             // 0 = accepted, otherwise the mail error code
  std::string text;         // French text of the failure, "" on success
};

/// Appends `entry` with the next identifier (and date, time, user when empty); long
/// texts are cut to their field's width. Fails with the storage error (Busy, Failure).
storage::Status write_journal_entry(Host& host, JournalEntry entry);

/// The `last` newest entries, newest first. Fails with the storage error.
storage::Result<std::vector<JournalEntry>> read_journal(Host& host, std::size_t last);

/// How many entries the journal holds. Fails with the storage error.
storage::Result<long long> journal_size(Host& host);

}  // namespace host
