/*
 * Starts and stops the demo's capture SMTP server as a child Python process. find_capture_script
 * tries its places in a set order and returns the first regular file. start spawns Python with its
 * standard output on a pipe, waits up to 15 seconds for the "PORT n" line, and keeps the pipe's
 * read end. The destructor closes that end, sends SIGTERM, checks for exit for about five seconds,
 * then sends SIGKILL.
 */
#include "cli/capture_server.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

extern char** environ;

namespace cli {

namespace fs = std::filesystem;

std::string find_capture_script() {
  std::vector<fs::path> candidates;
  // An empty VNTEMAIL_SHARE is ignored; when set, it is tried before the installed share folder,
  // which comes before the source tree.
  if (const char* share = std::getenv("VNTEMAIL_SHARE"); share && *share)
    candidates.push_back(fs::path(share) / "capture_smtp.py");
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  // A program at /usr/bin/vntemail gives /usr/share/vntemail/capture_smtp.py.
  if (!ec) candidates.push_back(self.parent_path().parent_path() / "share/vntemail/capture_smtp.py");
#ifdef VNTEMAIL_SOURCE_DIR
  candidates.push_back(fs::path(VNTEMAIL_SOURCE_DIR) / "scripts/capture_smtp.py");
#endif
  for (const fs::path& p : candidates)
    if (fs::is_regular_file(p, ec)) return p.string();
  return {};
}

std::string CaptureServer::start(const std::string& script, const std::string& store) {
  // Debian's Python has aiosmtpd; another python3 first on PATH may not.
  const char* python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  int out[2];
  if (pipe(out) != 0) return "Impossible de démarrer le serveur de capture (pipe).";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, standard output becomes the pipe's write end, and both original ends are closed
  // so that no extra copy of either stays open there.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  // Port 0 lets the server pick a free port, which it announces on its first output line.
  std::vector<std::string> args = {python, script, "--host", "127.0.0.1", "--port", "0", "--store", store, "--quiet"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc = posix_spawnp(&pid_, python, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write end at once, so a read returns end of file instead of waiting when
  // the child exits before announcing.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    pid_ = -1;
    return "Impossible de lancer Python (/usr/bin/python3) pour le serveur de capture.";
  }
  // Reads the first line, "PORT n", without ever waiting more than 15 seconds.
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    // The timeout is the time left, so several partial reads together still stop at the one
    // 15-second deadline.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[256];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<std::size_t>(n));
  }
  // The pipe stays open while the server runs: a later line must not kill it with SIGPIPE.
  output_ = out[0];
  // atoi stops at the newline, ignoring anything read past the first line; a first line not
  // starting with "PORT " leaves port_ at 0, and the start fails while the spawned process is
  // still stopped by the destructor.
  if (line.rfind("PORT ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
  if (port_ <= 0) {
    return "Le serveur SMTP de capture n'a pas démarré (le paquet python3-aiosmtpd est-il installé ? "
           "bash scripts/install-deps.sh l'installe).";
  }
  return {};
}

CaptureServer::~CaptureServer() {
  if (output_ >= 0) close(output_);
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);  // the server exits cleanly on it
  int status = 0;
  // Fifty checks 100 ms apart give the server about five seconds to exit after SIGTERM before it
  // is killed.
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) return;
    usleep(100 * 1000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
}

}  // namespace cli
