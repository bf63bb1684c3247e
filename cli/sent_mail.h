// What a run of the command sent: the journal entries written meanwhile.
#pragma once

#include <cstdio>

#include "host/runtime/host.h"

namespace cli {

class SentMailWatch {
 public:
  /// Notes how many messages the journal holds now.
  explicit SentMailWatch(host::Host& host);
  /// Prints one line per message handed over since, "Message envoyé..." or "Échec...";
  /// returns how many were sent.
  int report(std::FILE* out);

 private:
  host::Host& host_;
  long before_;
};

}  // namespace cli
