// Who may drive `vntemail ui`: the address printed and handed to the browser carries a one-time
// code, which the first page load exchanges for the session: a cookie (sent by the browser to
// every port of 127.0.0.1, so never enough alone) and a key that the page keeps for itself and
// sends in a header with every request. Neither is the code; both are minted at the exchange.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace host::web {

/// The header in which the page sends its key.
inline constexpr const char* kSessionHeader = "X-Vntemail-Session";
/// The session cookie's name.
inline constexpr const char* kSessionCookie = "vntemail_session";

/// What the exchange of a one-time code gives the page.
struct SessionKeys {
  std::string cookie;  // value of the session cookie
  std::string key;     // value of the X-Vntemail-Session header
};

class WebSession {
 public:
  /// `code`: the one-time code of the address (random, URL-safe).
  explicit WebSession(std::string code);

  /// The code stops working `lifetime` from now, used or not (the address went through
  /// other processes' command lines).
  void expire_code_after(std::chrono::seconds lifetime);

  enum class Opening { Opened, Unknown, Spent };
  /// Exchanges `code` for the session's keys (once: later calls with it give Spent, as does an
  /// expired code; another text gives Unknown). Compared in constant time.
  Opening open(std::string_view code, SessionKeys& keys);
  /// True when `cookie` is the session's cookie (false before the exchange).
  bool cookie_matches(std::string_view cookie) const;
  /// True when `key` is the page's key (false before the exchange).
  bool key_matches(std::string_view key) const;
  /// The one-time code (for the address).
  const std::string& code() const { return code_; }

 private:
  const std::string code_;
  mutable std::mutex mutex_;
  bool spent_ = false;
  std::optional<std::chrono::steady_clock::time_point> code_deadline_;
  SessionKeys keys_;  // empty until the exchange
};

/// A random secret: 32 bytes from the system's random source, URL-safe base64 (43 characters).
/// Throws std::runtime_error (French) when the system gives no random bytes.
std::string new_session_token();

}  // namespace host::web
