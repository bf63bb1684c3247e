// The user's own mail software: a draft file it opens, or the local sendmail program.
#pragma once

#include <string>

#include "host/components/mail/message.h"

namespace vnt::mail {

/// Writes `message` to `path` as a draft .eml (CRLF, "X-Unsent: 1") for the user's mail
/// program to open; the caller opens it with the desktop opener. Fails with write_failed.
Result write_draft(Message& message, const std::string& path);

/// Hands `message` to `sendmail -i -- <recipients>` found on PATH, run without a shell,
/// with the message on standard input. Recipients go on the command line (not -t) so
/// Bcc addresses are delivered without ever being written in a header.
/// Fails with sendmail_missing, or sendmail_failed with its exit status and error output.
Result send_with_sendmail(Message& message);

}  // namespace vnt::mail
