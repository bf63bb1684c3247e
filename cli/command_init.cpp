// `vntemail init`: the data folder, its schema and the default templates;
// with --demo, a coherent demonstration data set and the invoice's PDF.
#include <fmt/format.h>

#include <filesystem>

#include "cli/command.h"
#include "cli/demo_pdf.h"
#include "cli/init_data.h"
#include "cli/init_training.h"
#include "cli/module_calls.h"
#include "host/components/component_catalogue.h"
#include "host/components/demo_data.h"
#include "host/components/printed_documents.h"
#include "host/components/training_demo.h"

namespace cli {

// Built by plain concatenation, so a relative data folder gives a relative path. For example,
// "/tmp/d" gives "/tmp/d/demo/Facture " followed by the invoice number and ".pdf". The demo
// command uses the same path to find the PDF it sends.
std::string demo_pdf_path(const std::string& data_dir) {
  return data_dir + "/demo/Facture " + host::demo::kInvoiceNumber + ".pdf";
}

namespace {

// Same layout as the invoice, in the same demo folder, named after the credit note's number.
std::string demo_credit_note_path(const std::string& data_dir) {
  return data_dir + "/demo/Avoir " + host::demo::kCreditNoteNumber + ".pdf";
}

// The demonstration's PDFs as printed documents, so that `vntemail ui` lists them.
int register_demo_documents(host::Host& host, const std::string& data_dir) {
  // Stored whole: the page finds them whatever folder it is started from.
  const std::string dir = std::filesystem::absolute(data_dir).string();
  // The invoice and the credit note come first, then each training document. Every path is built
  // from the absolute folder.
  std::vector<host::PrintedDocument> documents = {
      {"VNTEFAC", host::demo::kInvoice, "", std::string("Facture ") + host::demo::kInvoiceNumber, demo_pdf_path(dir), {}},
      {"VNTEFAC", host::demo::kCreditNote, "", std::string("Avoir ") + host::demo::kCreditNoteNumber,
       demo_credit_note_path(dir), {}}};
  for (const host::TrainingDemoDocument& d : host::training_demo_documents())
    documents.push_back({d.kind, d.key, d.trainer, d.title, training_demo_pdf_path(dir, d.pdf), {}});
  // Stops at the first failure with exit 1. Documents registered before it stay registered.
  for (const host::PrintedDocument& d : documents) {
    if (host::storage::Status s = host::register_printed_document(host, d); !s) {
      std::fprintf(stderr, "Erreur : le document de démonstration %s %s n'a pas pu être enregistré : %s\n",
                   d.component.c_str(), d.ident.c_str(), s.error().message.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

// The steps are ordered: the folder, then the schema on first database use, then the default
// templates, the training templates and the component catalogue. The template report comes next,
// and only then the demo data, its PDFs and their registration. It returns a module code on a
// template failure and 1 on a demo failure.
int initialise_data_folder(host::Host& host, const InitOptions& options, bool quiet, InitOutcome* outcome) {
  const std::string& dir = host.options().data_dir;
  std::filesystem::create_directories(dir);
  host.data().database();  // creates the schema on first use
  // Counting before and after is how the report tells written templates from existing ones.
  long before = count_records(host, "GESCOM", "VNTEMAIL");
  // The defaults go only into an empty table: an administrator's templates are never touched.
  int code = call_interface(host, "INITIALISE_PARAMETRAGE");
  // The training templates are added once, when their general template is not there yet.
  auto training = host.data().table("GESCOM", "VNTEMAIL").read("GENERAL_DIDACTIS");
  // The training templates are added only when the read fails with NotFound and the previous step
  // succeeded. Any other read error skips them without changing code.
  if (code == 0 && !training && training.error().kind == host::storage::ErrorKind::NotFound)
    code = call_interface(host, "INIT_PARAM_DIDACTIS");
  // The components a template may be made for, as this installation has them.
  if (code == 0) code = host::write_component_catalogue(host);
  long after = count_records(host, "GESCOM", "VNTEMAIL");
  if (!quiet) {
    fmt::print("Dossier de données : {}\n", dir);
    // For example, 0 records before and 12 after prints "12 modèles par défaut écrits (12 en
    // tout)".
    if (after > before)
      fmt::print("Modèles de mail : {} modèles par défaut écrits ({} en tout).\n", after - before, after);
    else
      fmt::print("Modèles de mail : {} déjà présents, aucun modifié.\n", after);
  }
  // The counts are printed before this check, so a partial write still shows how many templates
  // exist.
  if (code != 0) {
    std::fprintf(stderr, "Erreur : les modèles par défaut n'ont pas tous été écrits (code %d) ; voir %s/vntemail.log\n",
                 code, dir.c_str());
    return code;
  }
  // Without --demo it ends here, and outcome is left as the caller gave it.
  if (!options.demo) return 0;
  host::DemoOptions demo;
  demo.smtp_server = options.smtp_server;
  demo.smtp_port = options.smtp_port;
  // Existing mail settings are kept rather than replaced. Whether that happened goes back through
  // outcome, so the demo command can refuse to send with someone else's server.
  demo.keep_user_settings = true;
  host::DemoOutcome seeded = host::seed_demo_data(host, demo);
  if (outcome) outcome->settings_kept = seeded.settings_kept;
  std::string pdf = demo_pdf_path(dir);
  // Both demo PDFs go in the same folder, so creating the invoice's parent is enough for the
  // credit note too.
  std::filesystem::create_directories(std::filesystem::path(pdf).parent_path());
  for (const auto& [path, number] : {std::pair{pdf, host::demo::kInvoiceNumber},
                                      std::pair{demo_credit_note_path(dir), host::demo::kCreditNoteNumber}}) {
    // Stops at the first PDF that cannot be written, before the report and before any
    // registration.
    if (!write_demo_invoice_pdf(path, number)) {
      std::fprintf(stderr, "Erreur : impossible d'écrire le PDF de démonstration %s\n", path.c_str());
      return 1;
    }
  }
  if (!quiet) {
    if (seeded.settings_kept)
      fmt::print("Démonstration : société, client, facture {} (identifiant {}). Réglages de messagerie de {} "
                 "conservés, non remplacés par ceux de la démonstration (vntemail settings pour les voir).\n",
                 host::demo::kInvoiceNumber, host::demo::kInvoice, host.user());
    else
      fmt::print("Démonstration : société, client, facture {} (identifiant {}), réglages SMTP {}:{}.\n",
                 host::demo::kInvoiceNumber, host::demo::kInvoice, demo.smtp_server, demo.smtp_port);
    fmt::print("PDF de la facture : {}\n", pdf);
    fmt::print("Pour l'envoyer : vntemail --data '{}' send VNTEFAC {} '{}'\n", dir, host::demo::kInvoice, pdf);
  }
  // Training data comes before registration, because register_demo_documents also lists the
  // training PDFs.
  if (int rc = add_training_demo(host, dir, quiet); rc != 0) return rc;
  return register_demo_documents(host, dir);
}

// The defaults shown in the help come from InitOptions through capture_default_str. The port is
// limited to 1–65535.
void add_init_command(CLI::App& app, Context& context) {
  auto options = std::make_shared<InitOptions>();
  auto* init = app.add_subcommand("init", "Crée le dossier des données, son schéma et les modèles de mail par défaut");
  init->add_flag("--demo", options->demo, "Ajoute les données de démonstration (société, client, facture et son PDF)");
  init->add_option("--smtp-server", options->smtp_server, "Serveur SMTP des réglages de démonstration")
      ->capture_default_str();
  init->add_option("--smtp-port", options->smtp_port, "Port SMTP des réglages de démonstration")
      ->check(CLI::Range(1, 65535))
      ->capture_default_str();
  init->callback([&context, options] {
    Session session(context.global);
    // Always verbose, with no outcome. Only the demo command reads settings_kept.
    context.exit_status = session.guarded(
        [&] { return exit_status_of(initialise_data_folder(session.host(), *options, false)); });
  });
}

}  // namespace cli
