// A real IMAP server for the tests: Debian's dovecot, run as the test's own instance (its
// own configuration, run folder and log in a temporary folder, a passwd-file user, maildir
// storage, a mailbox "Sent" flagged \Sent) on a free loopback port, without TLS.
#pragma once

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>

#include "mail_fixture.h"

namespace mail_test {

inline bool port_answers(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

/// dovecot on 127.0.0.1 with one user; `quota_bytes` > 0 gives the user that storage quota,
/// so that a larger APPEND is refused. `error()` says why it did not start (then port() is 0).
class Dovecot {
 public:
  Dovecot(const std::string& user, const std::string& password, long quota_bytes = 0) : user_(user) {
    const fs::path d = dir_.path();
    fs::create_directories(d / "run");
    fs::create_directories(d / "mail");
    write_file(dir_.file("passwd"), user + ":{PLAIN}" + password + "\n");
    // As root (CI), dovecot drops to its own users; otherwise it runs as the test's user.
    std::string internal = "dovecot", login = "dovenull", mail_user = "dovecot";
    if (::geteuid() != 0) {
      const passwd* me = ::getpwuid(::geteuid());
      internal = login = mail_user = me ? me->pw_name : "nobody";
    }
    const passwd* owner = ::getpwnam(mail_user.c_str());
    if (!owner) {
      error_ = "utilisateur " + mail_user + " absent";
      return;
    }
    if (::geteuid() == 0) {
      (void)::chown((d / "mail").c_str(), owner->pw_uid, owner->pw_gid);
      (void)::chmod(d.c_str(), 0755);
    }
    port_try_ = free_loopback_port();
    std::string conf;
    conf += "base_dir = " + (d / "run").string() + "\n";
    conf += "state_dir = " + (d / "run").string() + "\n";
    conf += "log_path = " + dir_.file("dovecot.log") + "\n";
    conf += "protocols = imap\nlisten = 127.0.0.1\nssl = no\ndisable_plaintext_auth = no\n";
    conf += "auth_mechanisms = plain login\nfirst_valid_uid = 1\nfirst_valid_gid = 1\n";
    conf += "mail_save_crlf = yes\n";  // stored as received, so a test compares bytes
    conf += "default_internal_user = " + internal + "\ndefault_login_user = " + login + "\n";
    conf += "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " + dir_.file("passwd") + "\n}\n";
    conf += "userdb {\n  driver = static\n  args = uid=" + std::to_string(owner->pw_uid) +
            " gid=" + std::to_string(owner->pw_gid) + " home=" + (d / "mail").string() + "/%u\n}\n";
    conf += "mail_location = maildir:" + (d / "mail").string() + "/%u\n";
    conf += "namespace inbox {\n  inbox = yes\n  separator = /\n  mailbox Sent {\n    special_use = \\Sent\n"
            "    auto = create\n  }\n}\n";
    conf += "service imap-login {\n  chroot =\n  inet_listener imap {\n    address = 127.0.0.1\n    port = " +
            std::to_string(port_try_) + "\n  }\n  inet_listener imaps {\n    port = 0\n  }\n}\n";
    conf += "service anvil {\n  chroot =\n}\n";
    if (quota_bytes > 0) {
      conf += "mail_plugins = $mail_plugins quota\n";
      conf += "protocol imap {\n  mail_plugins = $mail_plugins imap_quota\n}\n";
      conf += "plugin {\n  quota = maildir:User quota\n  quota_rule = *:storage=" + std::to_string(quota_bytes) +
              "B\n}\n";
    }
    write_file(dir_.file("dovecot.conf"), conf);
    std::string program = "/usr/sbin/dovecot", foreground = "-F", config = "-c", path = dir_.file("dovecot.conf");
    char* argv[] = {program.data(), foreground.data(), config.data(), path.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
      pid_ = -1;
      error_ = "/usr/sbin/dovecot ne démarre pas";
      return;
    }
    for (int i = 0; i < 100 && port_ == 0; ++i) {
      if (port_answers(port_try_)) port_ = port_try_;
      else std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (port_ == 0) error_ = "dovecot n'écoute pas ; journal : " + read_file(dir_.file("dovecot.log"));
  }
  ~Dovecot() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status;
      for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
    }
  }
  Dovecot(const Dovecot&) = delete;
  Dovecot& operator=(const Dovecot&) = delete;

  int port() const { return port_; }
  const std::string& error() const { return error_; }
  /// The files of one mailbox ("Sent"), each message whole, oldest first.
  std::vector<std::string> messages_in(const std::string& mailbox) const {
    std::vector<fs::path> files;
    const fs::path folder = dir_.path() / "mail" / user_ / ("." + mailbox);
    for (const char* sub : {"new", "cur"}) {
      std::error_code ec;
      for (fs::directory_iterator it(folder / sub, ec), end; !ec && it != end; it.increment(ec))
        files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(read_file(f.string()));
    return out;
  }

 private:
  TempDir dir_;
  std::string user_;
  std::string error_;
  pid_t pid_ = -1;
  int port_try_ = 0;
  int port_ = 0;
};

}  // namespace mail_test
