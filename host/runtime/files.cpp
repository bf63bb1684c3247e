// Files and the desktop: Maccess, Munlink, ShellExecuteA.
#include "host/runtime/files.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "frame/host_runtime.h"

// posix_spawnp is handed this process's environment, so the child sees the same variables.
extern char** environ;

namespace host {

// Every backslash becomes a slash, so "C:\dir\f.pdf" becomes "C:/dir/f.pdf".
std::string native_path(std::string_view path) {
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

std::string desktop_opener() {
  if (const char* o = std::getenv("VNTEMAIL_OPENER"); o && *o) return o;
  return "xdg-open";
}

int start_program(const std::string& program, const std::vector<std::string>& args, bool quiet) {
  // posix_spawnp takes char* const[]. The pointers come from strings that outlive the call, and
  // the array is ended by nullptr.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only the child's three standard streams are redirected. This process's own streams are
  // untouched.
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // `vntemail ui` blocks SIGINT and SIGTERM for its signal thread: a program that inherited that
  // (the browser, a mail program) could not be stopped by them.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  // posix_spawnp searches PATH, so a bare name such as "xdg-open" is enough.
  const int spawned = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

int run_program_and_wait(const std::string& program, const std::vector<std::string>& args) {
  const pid_t pid = start_program(program, args, false);
  if (pid < 0) return -1;
  int status = 0;
  // A signal that interrupts the wait only restarts it. Any other waitpid failure gives -1.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A program killed by a signal gives -1, the same as one that could not start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace host

// Bit 2 of mode adds a write check and bit 4 a read check, so 6 checks both and 0 checks only
// existence.
int Maccess(std::string_view chemin, int mode) {
  if (chemin.empty()) return -1;
  int how = F_OK;
  if (mode & 2) how |= W_OK;
  if (mode & 4) how |= R_OK;
  return access(host::native_path(chemin).c_str(), how) == 0 ? 0 : -1;
}

int Munlink(std::string_view chemin) {
  if (chemin.empty()) return -1;
  return unlink(host::native_path(chemin).c_str()) == 0 ? 0 : -1;
}

long ShellExecuteA(void*, std::string_view verbe, std::string_view fichier, std::string_view, std::string_view, int) {
  // The result is 42 on success and 2 for a missing local file. Everything else gives 31: another
  // verb, an empty target, or an opener that exits non-zero or cannot start.
  if (verbe != "open" || fichier.empty()) return 31;
  std::string target(fichier);
  // A target with "://" or starting "mailto:" goes to the opener as given. Any other text is a
  // path, converted and checked for existence first.
  bool is_address = target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0;
  if (!is_address) {
    target = host::native_path(target);
    if (access(target.c_str(), F_OK) != 0) return 2;  // file not found
  }
  int status = host::run_program_and_wait(host::desktop_opener(), {target});
  return status == 0 ? 42 : 31;  // 31: no program associated with the file
}
