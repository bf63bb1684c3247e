/*
 * Builds one run's environment. The constructor chooses the data folder, creates the host with the
 * given dialogs, registers and loads the module library, and installs the components. It then
 * journals any mails spooled by an earlier run, and the destructor unloads the library. guarded
 * runs a command body and turns host and standard exceptions into exit code 1 with a French
 * message.
 */
#include "cli/session.h"

#include <unistd.h>

#include <cstdlib>

#include "host/components/install.h"
#include "host/components/mail_journal.h"
#include "host/runtime/registry.h"

namespace cli {

std::string default_data_dir() {
  // An empty variable counts as unset. With neither variable set, the folder is ".vntemail" in the
  // current directory.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/vntemail";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/vntemail";
  return ".vntemail";
}

std::unique_ptr<EvtParamRef> make_event(const std::vector<Donnee*>& vars) { return std::make_unique<EvtParamRef>(vars); }

Session::Session(const GlobalOptions& options, host::Dialogs* dialogs, DataAccess access) : options_(options) {
  host::HostOptions ho;
  ho.data_dir = options.data_dir.empty() ? default_data_dir() : options.data_dir;
  ho.user = options.user;
  ho.log_to_stderr = options.verbose;
  // When the variable is set, even to an empty string, it replaces the host's default URL.
  if (const char* url = std::getenv("VNTEMAIL_WEB_URL")) ho.mem_url = url;
  ho.read_only = access == DataAccess::ReadOnly;
  host_ = std::make_unique<host::Host>(ho, dialogs);
  auto& registry = host::Registry::instance();
  registry.add_library("VNTEMAIL", &VNTEMAILChargement, &VNTEMAILDechargement);
  registry.load("VNTEMAIL");
  host::install_components(*host_);
  // Mails that left while the journal could not be written wait in the data folder: the next
  // command adds them, even one that only reads, when the folder may be written.
  if (access == DataAccess::ReadOnly) {
    // A read-only command stops here unless spooled entries are waiting and the process may write
    // the folder. Only then does it lift the data's read-only mode to add them.
    if (host::spooled_entry_count(*host_) == 0 || ::access(ho.data_dir.c_str(), W_OK) != 0) return;
    host_->data().set_read_only(false);
  }
  // Failing to add the spooled entries is only logged, so the command still runs.
  if (auto added = host::add_spooled_entries(*host_); !added)
    host_->log("erreur", "Les envois en attente n'ont pas pu être ajoutés au journal : " + added.error().message,
               added.error().detail);
}

Session::~Session() { host::Registry::instance().unload("VNTEMAIL"); }

int Session::guarded(const std::function<int()>& body, std::string* failure) {
  try {
    return body();
  } catch (Exception* e) {
    if (failure) *failure = e->message();
    std::fprintf(stderr, "Erreur : %s\n", e->message().c_str());
    if (options_.verbose && !e->detail().empty()) std::fprintf(stderr, "Détail : %s\n", e->detail().c_str());
    hoteDetruire(e);
    return 1;
  } catch (const std::exception& e) {
    if (failure) *failure = std::string("Erreur interne : ") + e.what();
    std::fprintf(stderr, "Erreur interne : %s\n", e.what());
    return 1;
  }
}

}  // namespace cli
