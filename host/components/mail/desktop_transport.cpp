/*
 * Sends a message through the user's own mail software. write_draft saves it as an unsent draft
 * file with CRLF line endings. send_with_sendmail first spools the message to a file with LF
 * endings and gives that file to sendmail as standard input, with the recipients as arguments. It
 * then waits for the program to end and turns its exit status and error output into a Result. That
 * error output goes to an unlinked temporary file, which error_output reads back only after the
 * child has exited.
 */
#include "host/components/mail/desktop_transport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/components/mail/spool_file.h"
#include "host/runtime/text/utf8.h"

extern char** environ;

namespace vnt::mail {
namespace {

// The first lines of what the program wrote on its error output.
std::string error_output(int fd) {
  std::string text(2048, '\0');
  // pread reads from offset 0 whatever offset the child left on the shared descriptor. At most
  // 2048 bytes are kept, and a failed read (n < 0) gives empty text.
  const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  // Inner line breaks become spaces, so the output fits inside the one-line French message.
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return host::text::to_valid_utf8(text);
}

}  // namespace

Result write_draft(Message& message, const std::string& path) {
  return message.write_to_file(path, LineEnding::crlf, /*unsent=*/true);
}

Result send_with_sendmail(Message& message) {
  if (message.recipients().empty()) return failure(no_recipient, "Aucun destinataire.");
  // Written to a file first and given as stdin: the program cannot block us, and an
  // early exit cannot kill us with a broken pipe.
  detail::SpoolFile input;
  if (Result r = input.write(message, LineEnding::lf); !r.succeeded()) return r;
  // mkstemp rewrites the XXXXXX in place, so the name must be a writable array. Unlinking it at
  // once leaves the file reachable only through err_fd, and it disappears when err_fd is closed.
  char err_name[] = "/tmp/vntmail-err-XXXXXX";
  const int err_fd = ::mkstemp(err_name);
  if (err_fd < 0)
    return failure(write_failed, std::string("Fichier temporaire impossible à créer (") + std::strerror(errno) + ").");
  ::unlink(err_name);

  std::vector<std::string> args{"sendmail", "-i", "--"};
  for (const auto& r : message.recipients()) args.push_back(r);
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay alive and unchanged until posix_spawnp
  // returns.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.fd(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
  pid_t pid = -1;
  // posix_spawnp searches PATH and returns an error number instead of setting errno, so ENOENT in
  // `spawned` means no sendmail was found.
  const int spawned = posix_spawnp(&pid, "sendmail", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ::close(err_fd);
    if (spawned == ENOENT)
      return failure(sendmail_missing, "Aucun programme d'envoi (sendmail) n'a été trouvé sur cet ordinateur.");
    return failure(sendmail_failed, std::string("Le programme d'envoi (sendmail) n'a pas pu être lancé (") +
                                        std::strerror(spawned) + ").");
  }
  int status = 0;
  // waitpid is retried when a signal interrupts it, so the exit status is still collected.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const std::string output = error_output(err_fd);
  ::close(err_fd);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  std::string text = "Le programme d'envoi (sendmail) a échoué (";
  // The cause is an exit code or a signal. For example, exit 75 gives "(code 75)" and a kill by
  // signal 9 gives "(arrêté par le signal 9)".
  text += WIFEXITED(status) ? "code " + std::to_string(WEXITSTATUS(status)) : "arrêté par le signal " + std::to_string(WTERMSIG(status));
  text += ")";
  if (!output.empty()) text += " : « " + output + " »";
  return failure(sendmail_failed, text + ".");
}

}  // namespace vnt::mail
