// The loopback e-invoicing platform (platform.py, run by /usr/bin/python3) and the settings
// that point a host at it. The test program defines VNT_SOURCE_DIR (the source tree).
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/components/efacture_settings.h"
#include "host/runtime/host.h"

extern char** environ;

namespace efacture_test {

inline const std::string kPython = "/usr/bin/python3";
inline const std::string kPlatformScript = std::string(VNT_SOURCE_DIR) + "/tests/efacture/platform.py";
inline const std::string kClientId = "vntemail";
inline const std::string kSecret = "s3cret-plateforme";

/// The platform running on 127.0.0.1 with one fault ("none", "expired-token", "413", "422",
/// "429-once", "429-always", "503", "silent", "ack-error", "pending", "bad-credentials").
/// It keeps what it received in `state_dir`. Stopped (SIGTERM, then SIGKILL) when destroyed.
class PlatformServer {
 public:
  /// With `cert` and `key` (PEM files), the platform speaks HTTPS only.
  PlatformServer(std::string state_dir, const std::string& fault = "none", const std::string& cert = "",
                 const std::string& key = "")
      : state_(std::move(state_dir)), https_(!cert.empty()) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> args{kPython, kPlatformScript, "--state", state_, "--fault", fault,
                                  "--client-id", kClientId, "--secret", kSecret};
    if (https_) args.insert(args.end(), {"--cert", cert, "--key", key});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid_, kPython.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (pid_ > 0 && line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      char buf[64];
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (line.rfind("PORT ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
  }
  ~PlatformServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status;
    for (int i = 0; i < 50 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
  PlatformServer(const PlatformServer&) = delete;
  PlatformServer& operator=(const PlatformServer&) = delete;

  /// The listening port, 0 when the platform did not start.
  int port() const { return port_; }
  std::string base_url() const {
    return (https_ ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(port_);
  }
  std::string token_url() const { return base_url() + "/token"; }

  /// The flows accepted so far: {"flowId", "flowInfo", "file" (stored copy), "contentType", "filename"}.
  std::vector<nlohmann::json> flows() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(state_ + "/flows.jsonl");
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    return out;
  }
  /// Every request line received ("POST /v1/flows"), one per line.
  std::string requests() const {
    std::ifstream in(state_ + "/requests.log");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  /// Changes a flow's acknowledgement ("Ok", "Error"...), as the platform would later (HTTP platforms only).
  void set_acknowledgement(const std::string& flow_id, const std::string& status, const std::string& reason = "") const {
    const std::string body = nlohmann::json{{"flowId", flow_id}, {"status", status}, {"reason", reason}}.dump();
    const std::string cmd = "/usr/bin/python3 -c \"import sys,urllib.request;urllib.request.urlopen(urllib.request."
                            "Request(sys.argv[1],data=sys.argv[2].encode(),method='POST'),timeout=10)\" '" +
                            base_url() + "/control/ack' '" + body + "'";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("control/ack");
  }

 private:
  std::string state_;
  bool https_ = false;
  pid_t pid_ = -1;
  int port_ = 0;
};

/// Points the host's current user at `platform`: client id and secret of the fixture, a short
/// acknowledgement wait and response timeout (seconds) so that faults end quickly.
inline void use_platform(host::Host& host, const PlatformServer& platform, const std::string& wait = "2",
                         const std::string& timeout = "3") {
  host::EfactureSettings s = host::read_efacture_settings(host);
  s.base_url = platform.base_url();
  s.token_url = platform.token_url();
  s.client_id = kClientId;
  s.secret = kSecret;
  s.wait = wait;
  s.timeout = timeout;
  if (!host::write_efacture_settings(host, s)) throw std::runtime_error("efacture settings");
}

}  // namespace efacture_test
