// `vntemail demo`: the main job on a demonstration data folder. A local capture
// SMTP server is started, the demo invoice is sent with its PDF through the real
// SMTP road, and the message the server received is shown as a person reads it.
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "cli/capture_server.h"
#include "cli/command.h"
#include "cli/demo_pdf.h"
#include "cli/eml_summary.h"
#include "cli/init_data.h"
#include "host/components/demo_data.h"

namespace cli {

int send_document(Context& context, const std::string& component, const std::string& ident, const std::string& pdf,
                  bool assume_yes, bool no_colour);

namespace {

namespace fs = std::filesystem;

std::string make_demo_folder() {
  std::string pattern = (fs::temp_directory_path() / "vntemail-demo-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// The first stored message, waiting a little: the server stores it before accepting it,
// so it is normally there already.
std::string wait_for_message(const fs::path& store) {
  for (int i = 0; i < 50; ++i) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(store, ec))
      if (entry.path().extension() == ".eml") return entry.path().string();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

void step(int n, const std::string& text) { fmt::print("\n[{}/4] {}\n", n, text); }

int run_demo(Context& context) {
  std::string folder = context.global.data_dir;
  if (folder.empty()) folder = make_demo_folder();
  if (folder.empty()) {
    std::fprintf(stderr, "Erreur : impossible de créer le dossier de démonstration.\n");
    return 1;
  }
  context.global.data_dir = folder;
  fs::path store = fs::path(folder) / "boite-de-reception";
  fs::create_directories(store);

  step(1, "Serveur SMTP de capture sur 127.0.0.1");
  std::string script = find_capture_script();
  if (script.empty()) {
    std::fprintf(stderr, "Erreur : le script du serveur de capture (capture_smtp.py) est introuvable.\n");
    return 1;
  }
  CaptureServer server;
  if (std::string error = server.start(script, store.string()); !error.empty()) {
    std::fprintf(stderr, "Erreur : %s\n", error.c_str());
    return 1;
  }
  fmt::print("Serveur à l'écoute sur le port {} ; messages reçus rangés dans {}\n", server.port(), store.string());

  step(2, "Dossier de données de démonstration");
  InitOptions init;
  init.demo = true;
  init.smtp_port = server.port();
  int code = 0;
  InitOutcome initialised;
  {
    Session session(context.global);
    code = session.guarded([&] { return initialise_data_folder(session.host(), init, false, &initialised); });
  }
  if (code != 0) return exit_status_of(code);
  if (initialised.settings_kept) {
    // The user's own settings point at his own server: the demonstration sends nothing with them.
    std::fprintf(stderr,
                 "Erreur : ce dossier de données a déjà d'autres réglages de messagerie ; ils sont gardés et la "
                 "démonstration n'envoie rien avec eux.\nLancez « vntemail demo » sans --data : un dossier neuf "
                 "est créé.\n");
    return 1;
  }

  step(3, fmt::format("Envoi de la facture {} avec son PDF", host::demo::kInvoiceNumber));
  std::string pdf = demo_pdf_path(folder);
  code = send_document(context, "VNTEFAC", host::demo::kInvoice, pdf, /*assume_yes=*/true, /*no_colour=*/false);
  if (code != 0) {
    std::fprintf(stderr, "Erreur : la facture n'est pas partie (voir %s/vntemail.log).\n", folder.c_str());
    return code;
  }

  step(4, "Message reçu par le serveur");
  std::string eml = wait_for_message(store);
  if (eml.empty()) {
    std::fprintf(stderr, "Erreur : le serveur n'a reçu aucun message.\n");
    return 1;
  }
  ReceivedMessage received;
  std::string error;
  if (!read_received_message(eml, received, error)) {
    std::fprintf(stderr, "Erreur : %s\n", error.c_str());
    return 1;
  }
  fmt::print("\n{}\n", format_received_message(received));
  fmt::print("Message brut : {}\n", eml);
  fmt::print("PDF d'origine : {}\n", fs::exists(pdf) ? pdf + " (conservé)" : pdf + " (classé puis retiré)");
  std::error_code ec;
  fs::path filed = fs::path(folder) / "ged";
  if (fs::is_directory(filed, ec)) fmt::print("Documents classés : {}\n", filed.string());
  fmt::print("Dossier de démonstration : {} (vntemail --data '{}' journal)\n", folder, folder);
  // The sent PDF was filed; a fresh one lets the user try the terminal dialog himself.
  if (!fs::exists(pdf) && write_demo_invoice_pdf(pdf, host::demo::kInvoiceNumber))
    fmt::print("Pour essayer la fenêtre d'envoi : vntemail --data '{}' send VNTEFAC {} '{}'\n"
               "(le serveur de capture est arrêté : réglez d'abord un serveur avec vntemail --data '{}' settings)\n",
               folder, host::demo::kInvoice, pdf, folder);
  return 0;
}

}  // namespace

void add_demo_command(CLI::App& app, Context& context) {
  auto* cmd = app.add_subcommand(
      "demo", "Démonstration : envoie une vraie facture à un serveur SMTP local et montre le message reçu");
  cmd->footer("Sans --data, un dossier neuf est créé dans le dossier temporaire. Le serveur de capture\n"
              "(python3-aiosmtpd) est arrêté à la fin.");
  cmd->callback([&context] { context.exit_status = run_demo(context); });
}

}  // namespace cli
