// `vntemail send`: the send dialog of a document's PDF, on the terminal.
#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "cli/command.h"
#include "cli/module_calls.h"
#include "cli/send_dialogs.h"
#include "cli/sent_mail.h"
#include "host/components/document_check.h"
#include "host/components/efacture_journal.h"
#include "host/components/training_documents.h"
#include "host/runtime/text/utf8.h"

namespace cli {

namespace {

struct SendOptions {
  std::string component;
  std::string ident;
  std::string pdf;
  std::string trainer;  // --animateur, for training documents
  bool yes = false;
  bool no_colour = false;
};

bool colour_wanted(bool refused) {
  if (refused || std::getenv("NO_COLOR") != nullptr) return false;
  const char* term = std::getenv("TERM");
  return isatty(fileno(stdout)) != 0 && term != nullptr && std::string(term) != "dumb";
}

// Submissions of `invoice` the platform accepted, as the e-invoice journal holds them (0 when
// it cannot be read).
long accepted_submissions(host::Host& host, const std::string& invoice) {
  auto entries = host::efacture_entries(host, invoice);
  if (!entries.ok()) return 0;
  long n = 0;
  for (const host::EfactureEntry& e : entries.value())
    if (host::is_accepted(e)) ++n;
  return n;
}

}  // namespace

// A sales or purchasing document, or a training document (with its trainer, when it has one).
int send_any_document(Context& context, const std::string& component, const std::string& ident,
                      const std::string& pdf, bool assume_yes, bool no_colour, const std::string& trainer) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(pdf, ec);
  if (ec || !std::filesystem::is_regular_file(path, ec)) {
    std::fprintf(stderr, "Erreur : fichier introuvable : %s\n", pdf.c_str());
    return 1;
  }
  SendDialogs dialogs({assume_yes, colour_wanted(no_colour)});
  Session session(context.global, &dialogs);
  return session.guarded([&]() -> int {
    host::Host& host = session.host();
    // Component codes are upper case; a typo or a missing document is refused before the
    // dialog opens, so nothing is sent to a template's fixed addresses and the PDF stays.
    std::string upper_code = host::text::upper(component);
    const bool training = host::is_training_document(upper_code);
    if (!training && !trainer.empty()) {
      std::fprintf(stderr, "Erreur : --animateur ne vaut que pour les documents de formation (CONVENTION, LETTRE...).\n");
      return 1;
    }
    if (training) {
      if (std::string refused = host::check_training_document(host, upper_code, ident, trainer); !refused.empty()) {
        std::fprintf(stderr, "Erreur : %s\nAucun message envoyé ; le PDF reste où il est.\n", refused.c_str());
        return 1;
      }
      SentMailWatch watch(host);
      Chaine folder(path.parent_path().string()), file(path.filename().string()), kind(upper_code), key(ident),
          ani(trainer);
      int code = call_interface(host, "ENVOYER_MAIL_DIDACTIS", {&folder, &file, &kind, &key, &ani});
      watch.report(stdout);
      if (code != 0) return exit_status_of(code);
      return watch.exit_status();
    }
    if (std::string refused = host::check_document(host, upper_code, ident); !refused.empty()) {
      std::fprintf(stderr, "Erreur : %s\nAucun message envoyé ; le PDF reste où il est.\n", refused.c_str());
      return 1;
    }
    SentMailWatch watch(host);
    const long accepted_before = accepted_submissions(host, ident);
    Chaine folder(path.parent_path().string()), file(path.filename().string()), comp(upper_code), id(ident);
    Entier pui;
    int code = call_interface(host, "ENVOYER_MAIL", {&folder, &file, &comp, &id, &pui});
    // An invoice sent to the e-invoicing platform leaves no mail: the platform's acceptance,
    // recorded in the e-invoice journal during this run, decides.
    if (auto screen = host.screens().find("VNTEMAIL-SENDMAIL");
        screen != host.screens().end() && screen->second.screen == "SENDEFAC") {
      if (accepted_submissions(host, ident) > accepted_before) {
        std::printf("Facture envoyée à la plateforme de facturation électronique.\n");
        return 0;
      }
      std::printf("Aucune facture envoyée à la plateforme de facturation électronique.\n");
      return 1;
    }
    watch.report(stdout);
    if (code != 0) return exit_status_of(code);
    // The server's answer decides, not the journal: a mail that left is a success even when
    // its record had to wait in a spool file.
    return watch.exit_status();
  });
}

int send_document(Context& context, const std::string& component, const std::string& ident, const std::string& pdf,
                  bool assume_yes, bool no_colour) {
  return send_any_document(context, component, ident, pdf, assume_yes, no_colour, "");
}

void add_send_command(CLI::App& app, Context& context) {
  auto o = std::make_shared<SendOptions>();
  auto* cmd = app.add_subcommand("send", "Envoie le PDF d'un document par e-mail (fenêtre d'envoi sur le terminal)");
  cmd->add_option("component", o->component,
                  "Composant du document : VNTEFAC (facture), VNTECOM, QPRECOM... ou document de formation : "
                  "CONVENTION, PRESENCE, SIGNALETIQUE, ATTESTATION, INVITATION, QUESTIONNAIRE, QUESTIONNAIRE2, "
                  "LETTRE, QUESTANI")
      ->required();
  cmd->add_option("ident", o->ident,
                  "Identifiant du document (formation : code de la session, ou ligne de stagiaire)")
      ->required();
  cmd->add_option("pdf", o->pdf, "Fichier PDF du document")->required();
  cmd->add_option("--animateur", o->trainer, "Code de l'animateur (LETTRE, QUESTANI)");
  cmd->add_flag("--yes,-y", o->yes, "Envoie sans rien demander (répond « Oui » à la confirmation)");
  cmd->add_flag("--no-colour,--no-color", o->no_colour, "Sans couleurs");
  cmd->footer("Code de sortie : 0 quand le serveur a accepté le message (même si le journal n'a pas pu être\n"
              "écrit sur le moment), le code d'erreur de messagerie quand le dernier envoi a échoué (18 : envoi\n"
              "incertain, le message est peut-être arrivé), 1 sinon (composant inconnu, document introuvable,\n"
              "fenêtre fermée sans envoi). Sans terminal et sans --yes, rien n'est demandé : la fenêtre se\n"
              "ferme sans envoi.\n"
              "Après un envoi réussi, le PDF est classé ou supprimé selon les réglages de la société.");
  cmd->callback([&context, o] {
    context.exit_status = send_any_document(context, o->component, o->ident, o->pdf, o->yes, o->no_colour, o->trainer);
  });
}

}  // namespace cli
