/*
 * Converts a printed PDF into PDF/A-3 by running Ghostscript as a child process. It finds
 * Ghostscript's own PDFA_def.ps and sRGB profile, then writes a copy of the definition into the
 * job's work folder with the full profile path and the escaped title put in. It spawns Ghostscript
 * with the arguments from pdfa_arguments, sending stdout and stderr to gs.log, and waits against a
 * deadline, killing the child on timeout. Success needs a zero exit, a non-empty output file and a
 * log free of Ghostscript's PDF/A abandonment messages.
 */
#include "host/components/efacture/pdfa.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
namespace st = host::storage;

namespace vnt::efacture {
namespace {

st::Error refused(std::string message, std::string detail = {}) {
  return st::Error{st::ErrorKind::Failure, std::move(message), std::move(detail)};
}

// The first file `name` under one of Ghostscript's versioned folders.
std::string ghostscript_file(const std::string& relative) {
  // The error_code makes a missing root or an unreadable entry skip silently instead of throwing;
  // the first versioned folder holding the file wins, in directory order.
  std::error_code ec;
  for (const char* root : {"/usr/share/ghostscript", "/usr/local/share/ghostscript"}) {
    for (const auto& entry : fs::directory_iterator(root, ec)) {
      fs::path candidate = entry.path() / relative;
      if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
  }
  return {};
}

// A PostScript string literal: backslashes and parentheses escaped, control characters dropped.
std::string ps_string(const std::string& s) {
  std::string out = "(";
  for (char c : s) {
    if (c == '\\' || c == '(' || c == ')') out += '\\';
    // The backslash before a parenthesis keeps the literal balanced; bytes below 0x20, newlines
    // included, are dropped, while UTF-8 bytes pass because the test is on the unsigned value.
    if (static_cast<unsigned char>(c) >= 0x20) out += c;
  }
  return out + ")";
}

std::string replace_once(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string last_line(const std::string& path) {
  std::ifstream in(path);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return last;
}

}  // namespace

st::Status convert_to_pdfa3(const PdfaJob& job) {
  const std::string definition = ghostscript_file("lib/PDFA_def.ps");
  std::string icc = ghostscript_file("iccprofiles/srgb.icc");
  if (definition.empty() || icc.empty())
    return refused("Ghostscript n'est pas installé complètement (fichiers PDF/A introuvables) : installez le paquet ghostscript.");
  // The profile path is spliced unescaped into a PostScript string below, so paths holding
  // parentheses or backslashes are refused here.
  if (icc.find_first_of("()\\") != std::string::npos) return refused("Chemin du profil de couleurs inutilisable.", icc);

  // The definition file shipped with Ghostscript, with the profile's full path and the title.
  std::ifstream in(definition);
  std::stringstream text;
  text << in.rdbuf();
  std::string adapted = replace_once(text.str(), "/ICCProfile (srgb.icc)", "/ICCProfile (" + icc + ")");
  // An unchanged text means the expected ICC line was absent and the definition would still name a
  // relative srgb.icc, so the conversion stops.
  if (adapted == text.str()) return refused("Le fichier PDFA_def.ps de Ghostscript n'a pas la forme attendue.", definition);
  adapted = replace_once(adapted, "/Title (Title)", "/Title " + ps_string(job.title));
  const fs::path local_definition = fs::path(job.work_dir) / "pdfa_def.ps";
  {
    std::ofstream out(local_definition, std::ios::binary | std::ios::trunc);
    out << adapted;
    // Checking the flush inside the block reports a full disk or an unwritable folder before
    // Ghostscript can read a truncated definition.
    if (!out.flush()) return refused("Écriture impossible dans le dossier de travail.", local_definition.string());
  }

  std::vector<std::string> args = pdfa_arguments(job.program, icc, local_definition.string(), job.input, job.output);
  std::vector<char*> argv;
  // argv points into args, which must outlive posix_spawnp; the trailing nullptr ends the array.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const std::string log = (fs::path(job.work_dir) / "gs.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The dup runs after the log is opened on stdout, so both streams land in gs.log for the checks
  // after the child exits.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, job.program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return refused("Ghostscript est introuvable : installez le paquet ghostscript.", job.program);

  const auto deadline = std::chrono::steady_clock::now() + job.timeout;
  // Woken as soon as the child ends (a process descriptor), where the kernel gives one; a
  // short poll otherwise.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    // EINTR simply restarts the loop; any other waitpid error abandons the child.
    if (done < 0 && errno != EINTR) {
      if (pidfd >= 0) close(pidfd);
      return refused("Ghostscript s'est arrêté de façon inattendue.");
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      if (pidfd >= 0) close(pidfd);
      kill(pid, SIGKILL);
      // The blocking waitpid reaps the killed child so no zombie remains.
      waitpid(pid, &status, 0);
      return refused("La conversion de la facture en PDF/A-3 a dépassé " + std::to_string(job.timeout.count()) +
                     " secondes : Ghostscript a été arrêté.");
    }
    if (pidfd >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ended{pidfd, POLLIN, 0};
      // Poll returns when the child ends or the deadline comes, and waits at least 1 ms so a
      // deadline just reached cannot become a zero-timeout spin; with 59 400 ms left it waits up
      // to 59 400 ms.
      poll(&ended, 1, static_cast<int>(std::max<std::int64_t>(1, left.count())));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (pidfd >= 0) close(pidfd);
  std::error_code ec;
  // The error_code overloads keep a missing or vanished output from throwing.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::is_regular_file(job.output, ec) ||
      fs::file_size(job.output, ec) == 0)
    return refused("La conversion de la facture en PDF/A-3 a échoué (Ghostscript).", last_line(log));
  // Ghostscript ends with success even when it gave up PDF/A on the way: it says so in its output.
  std::ifstream said(log);
  std::stringstream output;
  output << said.rdbuf();
  if (output.str().find("PDF/A processing aborted") != std::string::npos ||
      output.str().find("may not be a PDF/A") != std::string::npos ||
      output.str().find("may not be valid PDF/A") != std::string::npos)
    return refused("La conversion de la facture en PDF/A-3 a échoué (Ghostscript).", last_line(log));
  return {};
}

std::vector<std::string> pdfa_arguments(const std::string& program, const std::string& icc,
                                        const std::string& definition, const std::string& input,
                                        const std::string& output) {
  // The options come before the definition file, which is read before the input so its PDF/A
  // settings apply; --permit-file-read lets -dSAFER still open the colour profile.
  return {program,
          "-dPDFA=3",
          "-dBATCH",
          "-dNOPAUSE",
          "-dQUIET",
          "-dSAFER",
          "-dPDFACompatibilityPolicy=1",
          "-sColorConversionStrategy=RGB",
          "-sDEVICE=pdfwrite",
          "--permit-file-read=" + icc,
          "-sOutputFile=" + output,
          definition,
          input};
}

}  // namespace vnt::efacture
