/*
 * Building a Host makes it the registry's active host and keeps the one that was active before, so
 * the destructor can hand that one back. The constructor also settles the user name and opens the
 * log file. Calls in progress sit on a stack of error codes, and launched jobs wait in a queue
 * until that stack is empty. Running programs are searched from the innermost outward. Dialogs are
 * made on first use when none were given, and one test hook counts allocations down to a planned
 * failure.
 */
#include "host/runtime/host.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "host/runtime/log_line.h"
#include "host/runtime/private_files.h"
#include "host/runtime/program_state.h"
#include "host/runtime/registry.h"
#include "host/runtime/terminal_dialogs.h"

namespace host {
namespace {

// The order is a non-empty $USER, then the password database entry for the real user id, then the
// fixed "utilisateur".
std::string login_name() {
  if (const char* u = std::getenv("USER"); u && *u) return u;
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return pw->pw_name;
  return "utilisateur";
}

}  // namespace

// data_ receives &faults_, which is declared before data_ so it is built first and stays at the
// same address.
Host::Host(HostOptions options, Dialogs* dialogs)
    : options_(std::move(options)), dialogs_(dialogs), data_(options_.data_dir, &faults_, options_.read_only) {
  user_ = options_.user.empty() ? login_name() : options_.user;
  std::string log_path = options_.log_file;
  // A reader leaves the folder as it is: it may be on a read-only medium.
  if (!options_.data_dir.empty() && !options_.read_only) make_data_folder_private(options_.data_dir);
  // With no log file given, the log goes to "vntemail.log" in the data folder. With neither set,
  // nothing is logged to a file.
  if (log_path.empty() && !options_.data_dir.empty()) log_path = options_.data_dir + "/vntemail.log";
  if (!log_path.empty()) log_file_ = open_private_log(log_path);
  Registry& r = Registry::instance();
  previous_ = r.active;
  r.active = this;
}

Host::~Host() {
  Registry& r = Registry::instance();
  // The previous host is restored only while this host is still the active one.
  if (r.active == this) r.active = previous_;
  if (log_file_) std::fclose(log_file_);
}

Host& Host::active() {
  Host* h = Registry::instance().active;
  if (h == nullptr) leverException("hote", "Aucun hôte actif", "no active host");
  return *h;
}

Host* Host::active_or_null() { return Registry::instance().active; }

std::optional<std::string> Host::running_variable(const std::string& name) const {
  // Programs are searched from the innermost outward, so an inner program's variable hides an
  // outer one of the same upper-cased name.
  for (auto p = running_.rbegin(); p != running_.rend(); ++p)
    if (Donnee* d = (*p)->etat().variable(upper_name(name))) return d->texte();
  return std::nullopt;
}

Dialogs& Host::dialogs() {
  if (dialogs_ != nullptr) return *dialogs_;
  // Built once on first need and then reused for this host's lifetime.
  if (!default_dialogs_) default_dialogs_ = std::make_unique<TerminalDialogs>(TerminalDialogs::Options{false, false, false});
  return *default_dialogs_;
}

ScreenModel& Host::screen(const std::string& program) {
  // operator[] adds an empty model on the first request, and the program name is filled in then.
  ScreenModel& s = screens_[program];
  if (s.program.empty()) s.program = program;
  return s;
}

void Host::log(std::string level, std::string text, std::string detail) {
  if (options_.log_to_stderr) {
    std::string line = "[vntemail] " + level + " : " + text;
    if (!detail.empty()) line += " (" + detail + ")";
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  if (log_file_) {
    // The file is read later: each line says when it happened.
    std::fprintf(log_file_, "%s\n", log_line(std::time(nullptr), level, text, detail).c_str());
    std::fflush(log_file_);
  }
  // Every entry is kept in memory, whether or not stderr or a file also got it.
  log_.push_back({std::move(level), std::move(text), std::move(detail)});
}

int Host::pop_frame() {
  // Popping with no frame open gives 0, the same code frame_code() reports then.
  if (frames_.empty()) return 0;
  int code = frames_.back();
  frames_.pop_back();
  return code;
}

void Host::set_frame_code(int code) {
  if (!frames_.empty()) frames_.back() = code;
}

void Host::run_launched() {
  // Nothing runs while any call frame is open. Jobs queued by a running job are appended and run
  // in the same loop.
  if (in_call()) return;
  while (!launched_.empty()) {
    // The job is moved out and dequeued before it runs, so it can queue more jobs safely.
    auto job = std::move(launched_.front());
    launched_.pop_front();
    job();
  }
}

void Host::run_launched_now() {
  while (!launched_.empty()) {
    auto job = std::move(launched_.front());
    launched_.pop_front();
    job();
  }
}

bool Host::allocation_allowed() {
  if (fail_allocation_after_ <= 0) return true;
  // After fail_allocation_after(3), calls 1 and 2 pass and call 3 fails. The counter is then 0, so
  // later calls pass again.
  if (--fail_allocation_after_ == 0) return false;
  return true;
}

}  // namespace host
