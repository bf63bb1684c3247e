/*
 * Reads back, after a command, every hand-over the mail component recorded and prints one French
 * line per message. Each line says whether the message was sent, uncertain or failed, followed by
 * the fate of its journal record. exit_status turns the last hand-over's mail code into the
 * process status.
 */
#include "cli/sent_mail.h"

#include <string>

#include "cli/printable.h"
#include "host/components/sysmail.h"

namespace cli {

namespace {

void print_journal_fate(std::FILE* out, const host::JournalRecord& j) {
  // A record that was Written prints nothing here. Spooled names the waiting file, and Lost asks
  // the user to keep the printed lines.
  if (j.where == host::JournalWrite::Spooled)
    std::fprintf(out,
                 "  Le journal des envois n'a pas pu être complété (%s) : l'envoi est noté dans « %s » et sera "
                 "ajouté au journal au prochain lancement.\n",
                 j.error.c_str(), j.spool_file.c_str());
  else if (j.where == host::JournalWrite::Lost)
    std::fprintf(out, "  Cet envoi n'est gardé nulle part (%s) : notez le relevé affiché plus haut.\n",
                 j.error.c_str());
}

}  // namespace

SentMailWatch::SentMailWatch(host::Host& host)
    : mail_(host::install_sysmail(host, host::SysmailOptions{})) {}

int SentMailWatch::report(std::FILE* out) {
  const auto& all = mail_->hand_overs();
  if (all.empty()) {
    std::fprintf(out, "Aucun message envoyé.\n");
    return 0;
  }
  int sent = 0;
  for (const auto& hand_over : all) {
    const host::JournalEntry& e = hand_over.entry;
    // The recipients are escaped once and then reused by all three cases.
    const std::string to = printable(e.recipients);
    switch (e.state) {
      case host::SendState::Sent:
        ++sent;
        std::fprintf(out, "Message envoyé (%s%s%s) à %s : %s\n", e.route.c_str(), e.server.empty() ? "" : " ",
                     printable(e.server).c_str(), to.c_str(), printable(e.subject).c_str());
        // This reassurance comes before print_journal_fate explains why the record is missing, so
        // a journal problem is not mistaken for a failed send.
        if (hand_over.journal.where != host::JournalWrite::Written)
          std::fprintf(out, "  Le message est bien parti.\n");
        // A failed copy of a sent message gets its own escaped line.
        if (e.copy == "ECHEC") std::fprintf(out, "  %s\n", printable(e.copy_text).c_str());
        break;
      case host::SendState::Uncertain:
        std::fprintf(out, "Envoi incertain à %s : %s\n", to.c_str(), printable(e.text).c_str());
        break;
      case host::SendState::Failed:
        std::fprintf(out, "Échec de l'envoi à %s : %s\n", to.c_str(), printable(e.text).c_str());
        break;
    }
    print_journal_fate(out, hand_over.journal);
  }
  // Only Sent hand-overs are counted; uncertain and failed ones are not.
  return sent;
}

int SentMailWatch::exit_status() const {
  const auto& all = mail_->hand_overs();
  if (all.empty()) return 1;
  // Only the last hand-over decides the status. Codes outside 1..125 become 1, so 130 or -5 gives
  // 1 and the status stays clear of the values from 126 up that the shell reserves.
  const int code = all.back().entry.code;
  if (code == 0) return 0;
  return code > 0 && code <= 125 ? code : 1;
}

}  // namespace cli
