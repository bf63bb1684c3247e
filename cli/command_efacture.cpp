// `vntemail efacture`: one invoice's PDF sent to the e-invoicing platform as
// other modules send it (program SENDEFAC), and `efacture status`.
#include <filesystem>

#include "cli/command.h"
#include "host/components/document_check.h"
#include "host/runtime/calls.h"
#include "host/runtime/terminal_dialogs.h"
#include "host/runtime/text/utf8.h"

namespace cli {

namespace {

// The send path reads component, ident and pdf; the `status` and `encaissee` subcommands fill
// their own fields. All of them live in one struct because a single callback on `efacture` decides
// which path runs.
struct EfactureOptions {
  std::string component;
  std::string ident;
  std::string pdf;
  std::string status_ident;
  bool status_json = false;
  std::string cashed_ident, cashed_date, cashed_amount;
};

// Checks the PDF before opening a session, so a wrong path fails with exit 1 without touching the
// data. The component is then checked, and the PDF is handed to the SENDEFAC module through the
// same event parameters other modules use.
int send_invoice(Context& context, const EfactureOptions& o) {
  std::error_code ec;
  // The error_code overloads keep a bad path from throwing. A directory or any other non-regular
  // file is refused like a missing one.
  std::filesystem::path path = std::filesystem::absolute(o.pdf, ec);
  if (ec || !std::filesystem::is_regular_file(path, ec)) {
    std::fprintf(stderr, "Erreur : fichier introuvable : %s\n", o.pdf.c_str());
    return 1;
  }
  // SENDEFAC asks nothing: its messages and the wait line go to the terminal as they come.
  host::TerminalDialogs dialogs({/*interactive=*/false, /*assume_yes=*/false, /*colour=*/false}, stdout, stdin,
                                stderr);
  // The session gets the non-interactive dialogs, so whatever SENDEFAC shows goes through them to
  // stdout and stderr.
  Session session(context.global, &dialogs);
  return session.guarded([&]() -> int {
    host::Host& host = session.host();
    // Upper-cased once and used both for the check and for the module. A user typing "vntefac"
    // reaches both as "VNTEFAC".
    std::string upper_code = host::text::upper(o.component);
    // A typo or a missing document is refused before anything reaches the platform.
    if (std::string refused = host::check_document(host, upper_code, o.ident); !refused.empty()) {
      std::fprintf(stderr, "Erreur : %s\nAucune facture envoyée ; le PDF reste où il est.\n", refused.c_str());
      return 1;
    }
    // The absolute path is split in two for the module. For example, "/home/u/F 12.pdf" gives
    // folder "/home/u" and file "F 12.pdf". These locals must outlive run_module, because evt
    // holds only their addresses.
    Chaine folder(path.parent_path().string()), file(path.filename().string()), comp(upper_code), id(o.ident);
    EvtParamRef evt{&folder, &file, &comp, &id};
    int code = host::run_module(host, nullptr, "VNTEMAIL", "SENDEFAC", &evt);
    // Any non-zero module code goes through exit_status_of, and the success line is printed only
    // when the code is 0.
    if (code != 0) return exit_status_of(code);
    std::printf("Facture envoyée à la plateforme de facturation électronique.\n");
    return 0;
  });
}

}  // namespace

void add_efacture_command(CLI::App& app, Context& context) {
  // Held by shared_ptr so the parsed values outlive this function. The callback keeps its own copy
  // of the pointer.
  auto o = std::make_shared<EfactureOptions>();
  auto* cmd = app.add_subcommand("efacture", "Envoie une facture à la plateforme de facturation électronique");
  cmd->add_option("component", o->component, "Composant du document : VNTEFAC (facture de vente)");
  cmd->add_option("ident", o->ident, "Identifiant de la facture");
  cmd->add_option("pdf", o->pdf, "Fichier PDF de la facture");
  auto* status = cmd->add_subcommand("status", "Demande à la plateforme l'état des factures envoyées");
  status->add_option("ident", o->status_ident, "Identifiant d'une facture (toutes par défaut)");
  status->add_flag("--json", o->status_json, "En JSON");
  auto* cashed = cmd->add_subcommand("encaissee", "Déclare une facture encaissée (statut 212) auprès de la plateforme");
  cashed->add_option("ident", o->cashed_ident, "Identifiant de la facture")->required();
  cashed->add_option("--date", o->cashed_date, "Date de l'encaissement, AAAA-MM-JJ (aujourd'hui par défaut)");
  cashed->add_option("--montant", o->cashed_amount, "Montant encaissé (le total de la facture par défaut)");
  // Registered by its own file, which returns the subcommand so that this callback can tell
  // whether it ran.
  auto* directory = add_efacture_directory_command(*cmd, context);
  cmd->footer("vntemail efacture COMPOSANT IDENT PDF : l'adresse du destinataire vient du modèle de mail du\n"
              "document ; après un envoi accepté, le PDF est classé ou supprimé selon les réglages de la société,\n"
              "sinon il reste où il est.\n"
              "Code de sortie : 0 quand la plateforme a accepté la facture, 1 sinon.");
  cmd->callback([&context, o, cmd, status, cashed, directory] {
    // `annuaire` has its own callback that sets exit_status, so nothing more is done here. Without
    // this return, the empty component would be reported as a usage error with status 2.
    if (directory->parsed()) return;
    // Checked before `status`. At most one of these subcommands is expected on a command line; if
    // both were given, only `encaissee` would run.
    if (cashed->parsed()) {
      context.exit_status = efacture_cashed(context, o->cashed_ident, o->cashed_date, o->cashed_amount);
      return;
    }
    if (status->parsed()) {
      context.exit_status = efacture_status(context, o->status_ident, o->status_json);
      return;
    }
    // All three positionals are needed together. A partial line prints the help and exits with 2,
    // apart from the 1 used for a failed send.
    if (o->component.empty() || o->ident.empty() || o->pdf.empty()) {
      std::fprintf(stderr, "Erreur : il faut le composant, l'identifiant et le PDF de la facture.\n%s",
                   cmd->help().c_str());
      context.exit_status = 2;
      return;
    }
    context.exit_status = send_invoice(context, *o);
  });
}

}  // namespace cli
