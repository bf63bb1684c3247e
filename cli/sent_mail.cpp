#include "cli/sent_mail.h"

#include "host/components/mail_journal.h"

namespace cli {

namespace {
long long size_of(host::Host& host) {
  auto n = host::journal_size(host);
  if (!n) leverException("table", n.error().message, n.error().detail);
  return *n;
}
}  // namespace

SentMailWatch::SentMailWatch(host::Host& host) : host_(host), before_(static_cast<long>(size_of(host))) {}

int SentMailWatch::report(std::FILE* out) {
  long long added = size_of(host_) - before_;
  if (added <= 0) {
    std::fprintf(out, "Aucun message envoyé.\n");
    return 0;
  }
  auto entries = host::read_journal(host_, static_cast<std::size_t>(added));
  if (!entries) leverException("table", entries.error().message, entries.error().detail);
  int sent = 0;
  // Oldest first, as they happened.
  for (auto e = entries->rbegin(); e != entries->rend(); ++e) {
    if (e->code == 0) {
      ++sent;
      std::fprintf(out, "Message envoyé (%s) à %s : %s\n", e->route.c_str(), e->recipients.c_str(), e->subject.c_str());
    } else {
      std::fprintf(out, "Échec de l'envoi à %s : %s\n", e->recipients.c_str(), e->text.c_str());
    }
  }
  return sent;
}

}  // namespace cli
