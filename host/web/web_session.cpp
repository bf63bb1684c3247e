// The session's secrets: one code spent at the first page load, then a cookie and a key.
#include "host/web/web_session.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace host::web {

WebSession::WebSession(std::string code) : code_(std::move(code)) {}

void WebSession::expire_code_after(std::chrono::seconds lifetime) {
  std::lock_guard lock(mutex_);
  code_deadline_ = std::chrono::steady_clock::now() + lifetime;
}

WebSession::Opening WebSession::open(std::string_view code, SessionKeys& keys) {
  std::lock_guard lock(mutex_);
  if (!same_secret(code, code_)) return Opening::Unknown;
  if (spent_ || (code_deadline_ && std::chrono::steady_clock::now() >= *code_deadline_)) {
    spent_ = true;
    return Opening::Spent;
  }
  spent_ = true;
  keys_.cookie = new_session_token();
  keys_.key = new_session_token();
  keys = keys_;
  return Opening::Opened;
}

bool WebSession::cookie_matches(std::string_view cookie) const {
  std::lock_guard lock(mutex_);
  return same_secret(cookie, keys_.cookie);
}

bool WebSession::key_matches(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return same_secret(key, keys_.key);
}

bool same_secret(std::string_view given, std::string_view secret) {
  if (secret.empty() || given.size() != secret.size()) return false;
  // Compared in full whatever differs first: the time taken tells nothing about the secret.
  unsigned char diff = 0;
  for (std::size_t i = 0; i < secret.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ secret[i]);
  return diff == 0;
}

std::string new_session_token() {
  unsigned char bytes[32];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("Le système ne fournit pas de nombres aléatoires : pas de jeton de session.");
    got += static_cast<std::size_t>(n);
  }
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (unsigned char b : bytes) {
    buffer = (buffer << 8) | b;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(alphabet[(buffer >> bits) & 63]);
    }
  }
  if (bits > 0) out.push_back(alphabet[(buffer << (6 - bits)) & 63]);
  return out;
}

}  // namespace host::web
