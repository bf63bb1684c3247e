#include "cli/sent_mail.h"

#include "cli/module_calls.h"

namespace cli {

SentMailWatch::SentMailWatch(host::Host& host) : host_(host), before_(count_records(host, "$$", "JOURNAL_MAIL")) {}

int SentMailWatch::report(std::FILE* out) {
  long after = count_records(host_, "$$", "JOURNAL_MAIL");
  long n = after - before_;
  if (n <= 0) std::fprintf(out, "Aucun message envoyé.\n");
  return static_cast<int>(n);
}

}  // namespace cli
