// The local capture SMTP server of the demo: started on a free loopback port,
// storing each message it receives as a .eml file, stopped when this object goes.
#pragma once

#include <sys/types.h>

#include <string>

namespace cli {

class CaptureServer {
 public:
  CaptureServer() = default;
  CaptureServer(const CaptureServer&) = delete;
  CaptureServer& operator=(const CaptureServer&) = delete;
  /// Stops the server (SIGTERM, then waits for it).
  ~CaptureServer();

  /// Starts `script` with Debian's Python on 127.0.0.1, storing into `store`. Returns "" on
  /// success, or a French message (no Python, no aiosmtpd, no port announced in 15 s).
  std::string start(const std::string& script, const std::string& store);
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int output_ = -1;  // read end of the server's standard output
  int port_ = 0;
};

/// The capture server script: $VNTEMAIL_SHARE, the installed share folder beside the
/// program, or the source tree it was built from; "" when none is found.
std::string find_capture_script();

}  // namespace cli
