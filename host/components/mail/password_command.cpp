/*
 * Runs a user-configured command to get a password. split_command_line breaks the line into argv
 * words using shell-like quoting but no other shell syntax. run_password_command spawns the
 * program through PATH with a pipe on its standard output and /dev/null as input, in a new process
 * group. It then polls both for output and for the process exiting until both are done or the
 * limit passes. A timeout kills the whole group, and the first line of output is returned as the
 * password.
 */
#include "host/components/mail/password_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "host/runtime/text/utf8.h"

extern char** environ;

namespace vnt::mail {

// For `pass show 'mail/a b'` this gives ["pass", "show", "mail/a b"]. Quoted parts join the
// surrounding word, so `a'b c'd` is the single word "ab cd".
std::optional<std::vector<std::string>> split_command_line(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else if (c == '\'') {
      const auto close = line.find('\'', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      word.append(line.substr(i + 1, close - i - 1));
      i = close;
      in_word = true;
    } else if (c == '"') {
      bool closed = false;
      for (++i; i < line.size(); ++i) {
        if (line[i] == '"') {
          closed = true;
          break;
        }
        // Inside double quotes a backslash escapes only '"' or '\\'. Elsewhere it is kept, so
        // "a\nb" keeps its backslash.
        if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) ++i;
        word += line[i];
      }
      if (!closed) return std::nullopt;
      in_word = true;
    } else if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
      in_word = true;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(std::move(word));
  // A line made only of blanks gives no words, which the caller reports as unreadable.
  if (words.empty()) return std::nullopt;
  return words;
}

Result run_password_command(const std::string& command, std::chrono::milliseconds limit, std::string& password) {
  // Cleared first so that every failure leaves the password empty.
  password.clear();
  const auto words = split_command_line(command);
  if (!words)
    return failure(invalid_settings, "Commande du mot de passe illisible (guillemet non fermé, ou commande vide).");
  const std::string program = host::text::to_valid_utf8(words->front());
  int out[2];
  // O_CLOEXEC keeps the read end out of the child. The write end reaches the child's stdout
  // through dup2, whose copy does not inherit the flag.
  if (::pipe2(out, O_CLOEXEC) != 0)
    return failure(invalid_settings, "Commande du mot de passe impossible à lancer : « " + program + " ».");
  // The words are copied because argv needs mutable char pointers and `words` is const.
  std::vector<std::string> args = *words;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Its own process group: at the limit the helper and whatever it started are stopped together.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child the leader of a new group whose id is its pid, which kill(-pid) relies
  // on.
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  // posix_spawnp looks the program up on PATH and runs it directly: no shell ever reads the line.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return failure(invalid_settings, "Commande du mot de passe introuvable : « " + program + " ».");
  }
  // The limit covers the whole run: the output closed is not enough, the program must have ended.
  std::string output;
  bool open = true, ended = false, timed_out = false;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ended || open) {
    if (!ended) {
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      // A waitpid error other than EINTR counts as ended, so the loop cannot spin on a child it
      // cannot wait for.
      ended = done == pid || (done < 0 && errno != EINTR);
      if (ended && !open) break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    // While the program runs on without output to read, look again at it every few milliseconds.
    const int wait_ms = static_cast<int>(std::min<long long>(left.count(), ended ? left.count() : 20));
    if (!open) {
      ::poll(nullptr, 0, wait_ms);
      continue;
    }
    pollfd p{out[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, wait_ms);
    if (ready <= 0) continue;
    char buf[512];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      open = false;
      continue;
    }
    // Only the first line counts; a program that keeps talking is not read further.
    if (output.size() < 64 * 1024) output.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  if (timed_out) {
    ::kill(-pid, SIGKILL);
    if (!ended)
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    // Rounds up for the message: a limit of 1500 ms is shown as 2 s.
    const auto seconds = (limit.count() + 999) / 1000;
    return failure(invalid_settings, "La commande du mot de passe « " + program +
                                         " » ne s'est pas terminée dans le délai (" + std::to_string(seconds) +
                                         " s) : elle a été arrêtée, message non envoyé.");
  }
  // A death by signal is reported as code -1.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return failure(invalid_settings, "La commande du mot de passe « " + program + " » a échoué (code " +
                                         std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ").");
  // Without a newline the whole output is the line. A trailing CR from CRLF output is dropped
  // next.
  const auto eol = output.find('\n');
  std::string line = output.substr(0, eol);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty())
    return failure(invalid_settings, "La commande du mot de passe « " + program + " » n'a donné aucun mot de passe.");
  password = std::move(line);
  return {};
}

}  // namespace vnt::mail
