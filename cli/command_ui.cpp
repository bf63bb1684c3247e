// `vntemail ui`: the module's windows in the user's browser. This thread is the host's: it
// runs the programs, while the web server's threads answer the page; a signal thread turns
// SIGINT and SIGTERM into the end of the session (an open window is abandoned as the host's
// own abandon would do, so the PDF rules of the send dialogs apply).
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "cli/command.h"
#include "host/components/mail_settings.h"
#include "host/runtime/files.h"
#include "host/web/pages.h"
#include "host/web/server.h"
#include "host/web/web_dialogs.h"
#include "host/web/web_exchange.h"

namespace cli {

namespace {

struct UiOptions {
  int port = 0;            // 0: a free port
  bool no_browser = false;
  int abandon_after = 60;  // seconds without a sign from the page before its window is abandoned
};

// The address went through the opener's and the browser's command lines, which every local
// user can read: its code is good for this long only (and for one page load in any case).
constexpr std::chrono::seconds kOpenedCodeLifetime{60};
// Files attached from the browser and handed to the desktop mail program are kept this long.
constexpr std::chrono::hours kKeptUploadsAge{7 * 24};

// Starts the desktop opener on `address` without waiting for it; its process id, or -1 when it
// could not start (no desktop: the address printed is enough).
pid_t open_in_browser(const std::string& address) {
  return host::start_program(host::desktop_opener(), {address}, true);
}

// Waits in its own thread for SIGINT or SIGTERM (blocked in every other thread) and then ends
// the exchange, which ends the host thread's loop. Joined on destruction; a session that ends
// without a signal wakes it with SIGTERM to itself.
class SignalWatch {
 public:
  explicit SignalWatch(host::web::Exchange& exchange) {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    // Before any other thread starts, so that they all inherit the mask.
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    thread_ = std::thread([this, &exchange] {
      int signal = 0;
      sigwait(&set_, &signal);
      exchange.shutdown();
    });
  }
  ~SignalWatch() {
    pthread_kill(thread_.native_handle(), SIGTERM);
    // The signals stay blocked: a second Ctrl+C during the last steps must not cut them short.
    thread_.join();
  }
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

 private:
  sigset_t set_;
  std::thread thread_;
};

int run_ui(Context& context, const UiOptions& options) {
  const std::string data_dir = context.global.data_dir.empty() ? default_data_dir() : context.global.data_dir;
  const std::string spool = data_dir + "/spool";
  std::error_code ec;
  std::filesystem::create_directories(spool, ec);
  if (ec || ::chmod(spool.c_str(), 0700) != 0) {
    std::fprintf(stderr, "Erreur : le dossier de dépôt %s ne peut pas être créé.\n", spool.c_str());
    return 1;
  }
  host::web::remove_old_uploads(spool, kKeptUploadsAge);
  host::web::Exchange exchange{std::chrono::seconds(options.abandon_after)};
  SignalWatch signals(exchange);
  // Destroyed at the session's end, normal or by signal: the uploads still held go with it.
  host::web::WebDialogs dialogs(exchange, spool);
  Session session(context.global, &dialogs);
  return session.guarded([&]() -> int {
    host::Host& host = session.host();
    host.data().database();  // the schema, before the first page reads it
    host::web::Server server(exchange, host::web::new_session_token());
    host::web::add_document_pages(server, exchange, host);  // first: the home page
    host::web::add_template_pages(server, exchange, host);
    host::web::add_journal_pages(server, exchange, host);
    host::web::add_settings_page(server, exchange, host);
    host::web::add_template_tools(dialogs, host);
    // A window closed: its uploads were sent (or given up), unless the desktop mail program
    // still has to read them.
    exchange.after_screen_job([&dialogs, &host] { dialogs.release_uploads(uses_desktop_route(read_mail_settings(host))); });
    std::string error;
    if (!server.start(options.port, error)) {
      std::fprintf(stderr, "Erreur : %s\n", error.c_str());
      return 1;
    }
    std::printf("Ouvrez %s dans votre navigateur.\n", server.address().c_str());
    std::fflush(stdout);
    const pid_t opener = options.no_browser ? -1 : open_in_browser(server.address());
    if (opener > 0) server.expire_code_after(kOpenedCodeLifetime);
    exchange.serve_jobs();
    server.stop();
    if (opener > 0) waitpid(opener, nullptr, WNOHANG);
    return 0;
  });
}

}  // namespace

void add_ui_command(CLI::App& app, Context& context) {
  auto o = std::make_shared<UiOptions>();
  auto* cmd = app.add_subcommand("ui", "Ouvre les fenêtres du module dans le navigateur (documents, modèles, journal, réglages)");
  cmd->add_option("--port", o->port, "Port local du serveur (défaut : un port libre)")->check(CLI::Range(0, 65535));
  cmd->add_flag("--no-browser", o->no_browser, "N'ouvre pas le navigateur : l'adresse affichée suffit");
  cmd->add_option("--abandon-after", o->abandon_after,
                  "Secondes sans nouvelles de la page avant d'abandonner la fenêtre ouverte (défaut : 60)")
      ->check(CLI::Range(1, 86400));
  cmd->footer("L'adresse affichée (http://127.0.0.1:PORT/?jeton=...) ne sert qu'une fois, sur cet ordinateur (60 s\n"
              "au plus quand le navigateur est ouvert pour vous). Ctrl+C (ou SIGTERM) termine la session : une fenêtre\n"
              "encore ouverte est abandonnée, et le PDF du document reste où il est ou est classé selon les réglages de la\n"
              "société. Les fichiers joints depuis le navigateur sont supprimés après l'envoi et en fin de session.");
  cmd->callback([&context, o] { context.exit_status = run_ui(context, *o); });
}

}  // namespace cli
