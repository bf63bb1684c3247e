// The loopback e-invoicing platform (platform.py, run by /usr/bin/python3) and the settings
// that point a host at it. The test program defines VNT_SOURCE_DIR (the source tree).
#pragma once

#include <sys/stat.h>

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
#include "tests/mail/server_process.h"

namespace efacture_test {

inline const std::string kPlatformScript = std::string(VNT_SOURCE_DIR) + "/tests/efacture/platform.py";
inline const std::string kClientId = "vntemail";
inline const std::string kSecret = "s3cret-plateforme";

/// The platform running on 127.0.0.1 with one fault (see platform.py: "none", "expired-token",
/// "413", "422", "429-once", "429-date", "200", "late", "cut"...), which set_fault() changes.
/// It keeps what it received in `state_dir`. The rule sets judge the files only when `rules`
/// (their JVM costs seconds). Stopped (SIGTERM, then SIGKILL) when destroyed.
class PlatformServer {
 public:
  /// With `cert` and `key` (PEM files), the platform speaks HTTPS only.
  PlatformServer(std::string state_dir, const std::string& fault = "none", const std::string& cert = "",
                 const std::string& key = "", bool rules = false)
      : state_(std::move(state_dir)), https_(!cert.empty()), server_(arguments(state_, fault, cert, key, rules)) {}
  PlatformServer(const PlatformServer&) = delete;
  PlatformServer& operator=(const PlatformServer&) = delete;

  /// The listening port, 0 when the platform did not start.
  int port() const { return server_.port(); }
  std::string base_url() const {
    return (https_ ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(port());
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
  /// What the platform found wrong in our requests or its own answers, one line each ("" when none).
  std::string problems() const {
    std::ifstream in(state_ + "/problems.log");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  /// Changes a flow's acknowledgement ("Ok", "Error"...), as the platform would later (HTTP platforms only).
  void set_acknowledgement(const std::string& flow_id, const std::string& status, const std::string& reason = "") const {
    control("ack", nlohmann::json{{"flowId", flow_id}, {"status", status}, {"reason", reason}});
  }
  /// Changes the fault for the next requests.
  void set_fault(const std::string& fault) const { control("fault", nlohmann::json{{"fault", fault}}); }
  /// Forgets every flow, and the files that list them, so that one platform serves many cases.
  void reset() const {
    control("reset", nlohmann::json::object());
    for (const char* f : {"/flows.jsonl", "/requests.log", "/problems.log"}) std::remove((state_ + f).c_str());
  }
  /// Posts `body` to the platform's control endpoint /control/<what>.
  void control(const std::string& what, const nlohmann::json& body) const {
    const std::string cmd = "/usr/bin/python3 -c \"import sys,urllib.request;urllib.request.urlopen(urllib.request."
                            "Request(sys.argv[1],data=sys.argv[2].encode(),method='POST'),timeout=10)\" '" +
                            base_url() + "/control/" + what + "' '" + body.dump() + "'";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("control/" + what);
  }

 private:
  static std::vector<std::string> arguments(const std::string& state, const std::string& fault, const std::string& cert,
                                            const std::string& key, bool rules) {
    std::vector<std::string> args{kPlatformScript, "--state", state, "--fault", fault,
                                  "--client-id", kClientId, "--secret", kSecret, "--late", "9",
                                  "--page-size", "1"};  // every search that finds more than one flow pages
    if (!rules) args.push_back("--no-rules");
    if (!cert.empty()) args.insert(args.end(), {"--cert", cert, "--key", key});
    return args;
  }

  std::string state_;
  bool https_ = false;
  test_support::ServerProcess server_;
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
