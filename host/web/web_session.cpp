// The session's secrets: one code spent at the first page load, then a cookie and a key.
#include "host/web/web_session.h"

#include <stdexcept>

#include "host/runtime/text/secret_text.h"

namespace host::web {

// The code is const; only spent_, code_deadline_ and keys_ change, and always under mutex_.
WebSession::WebSession(std::string code) : code_(std::move(code)) {}

void WebSession::expire_code_after(std::chrono::seconds lifetime) {
  std::lock_guard lock(mutex_);
  code_deadline_ = std::chrono::steady_clock::now() + lifetime;
}

WebSession::Opening WebSession::open(std::string_view code, SessionKeys& keys) {
  std::lock_guard lock(mutex_);
  // A wrong text returns Unknown and leaves spent_ alone, so guessing cannot use up the real code.
  if (!text::same_secret(code, code_)) return Opening::Unknown;
  // A matching code that is spent or at or past its deadline stays spent; without
  // expire_code_after, only an earlier exchange spends it.
  if (spent_ || (code_deadline_ && std::chrono::steady_clock::now() >= *code_deadline_)) {
    spent_ = true;
    return Opening::Spent;
  }
  // Set before the tokens are minted, so a throw from new_session_token still leaves the code
  // unusable.
  spent_ = true;
  keys_.cookie = new_session_token();
  keys_.key = new_session_token();
  keys = keys_;
  return Opening::Opened;
}

bool WebSession::cookie_matches(std::string_view cookie) const {
  std::lock_guard lock(mutex_);
  return text::same_secret(cookie, keys_.cookie);
}

bool WebSession::key_matches(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return text::same_secret(key, keys_.key);
}

std::string new_session_token() {
  std::string token;
  if (!text::random_secret(token))
    throw std::runtime_error("Le système ne fournit pas de nombres aléatoires : pas de jeton de session.");
  return token;
}

}  // namespace host::web
