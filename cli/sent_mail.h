// What a run of the command sent: the hand-overs of the mail component, as the
// server or mail program answered them, whatever became of their journal records.
#pragma once

#include <cstdio>
#include <memory>

#include "host/runtime/host.h"

namespace host {
class MailComponent;
}

namespace cli {

class SentMailWatch {
 public:
  /// Watches the hand-overs of the host's mail component from now on (the component is
  /// installed afresh, with the default limits, to reach its state: every hand-over it
  /// holds is one of this run).
  explicit SentMailWatch(host::Host& host);
  /// Prints one line per message handed over since, "Message envoyé...", "Envoi incertain..."
  /// or "Échec...", saying when a record could not reach the journal; returns how many the
  /// route accepted.
  int report(std::FILE* out);
  /// The exit status of the run: 0 when the last hand-over was accepted, the mail error code
  /// of the last one when it failed or is uncertain, 1 when nothing was handed over.
  int exit_status() const;

 private:
  std::shared_ptr<host::MailComponent> mail_;
};

}  // namespace cli
