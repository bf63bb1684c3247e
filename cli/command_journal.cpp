// `vntemail journal`: the messages handed to a mail server or program, newest first.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "cli/command.h"
#include "host/components/mail_journal.h"

namespace cli {

namespace {

struct JournalOptions {
  std::size_t last = 20;
  bool json = false;
};

int journal(host::Host& host, const JournalOptions& o) {
  auto entries = host::read_journal(host, o.last);
  if (!entries) leverException("table", entries.error().message, entries.error().detail);
  if (o.json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const host::JournalEntry& e : *entries)
      list.push_back({{"ident", e.ident}, {"date", e.date}, {"heure", e.time}, {"utilisateur", e.user},
                      {"voie", e.route}, {"expediteur", e.sender}, {"destinataires", e.recipients},
                      {"objet", e.subject}, {"pieces", e.attachments}, {"taille", e.size},
                      {"message_id", e.message_id}, {"code", e.code}, {"message", e.text}});
    fmt::print("{}\n", list.dump(2));
    return 0;
  }
  if (entries->empty()) {
    fmt::print("Le journal des envois est vide.\n");
    return 0;
  }
  for (const host::JournalEntry& e : *entries) {
    fmt::print("{} {} {:<9} {} {}\n", e.date, e.time, e.route, e.code == 0 ? "envoyé " : "ÉCHEC  ", e.subject);
    fmt::print("    à {}\n", e.recipients);
    if (!e.attachments.empty()) fmt::print("    pièces : {} (message de {} octets)\n", e.attachments, e.size);
    if (!e.message_id.empty()) fmt::print("    Message-ID : {}\n", e.message_id);
    if (e.code != 0) fmt::print("    erreur {} : {}\n", e.code, e.text);
  }
  return 0;
}

}  // namespace

void add_journal_command(CLI::App& app, Context& context) {
  auto o = std::make_shared<JournalOptions>();
  auto* cmd = app.add_subcommand("journal", "Journal des envois : ce qui est parti, quand, vers qui, avec quel résultat");
  cmd->add_option("-n,--last", o->last, "Nombre d'envois affichés, les plus récents d'abord")->capture_default_str();
  cmd->add_flag("--json", o->json, "En JSON");
  cmd->callback([&context, o] {
    Session session(context.global);
    context.exit_status = session.guarded([&] { return journal(session.host(), *o); });
  });
}

}  // namespace cli
