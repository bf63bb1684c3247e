// OAuth2 for mail accounts: the provider's endpoints, the token endpoint (refresh), and the
// device authorization grant for signing in from a terminal. The authorization code with
// PKCE is in oauth2_pkce.h. Tokens never appear in a returned text.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/components/mail/errors.h"

namespace vnt::mail {

/// Where and how to sign in.
struct OAuth2Provider {
  std::string name;           // "microsoft", "google" or "custom"
  std::string client_id;      // the application registered with the provider
  std::string client_secret;  // "" when the provider does not want one
  std::string authorize_url;  // authorization endpoint (PKCE flow)
  std::string device_url;     // device authorization endpoint, "" when the provider has none for mail
  std::string token_url;      // token endpoint
  std::string scope;          // space-separated scopes asked for
};

/// The endpoints and scope of a known provider ("microsoft" with its `tenant`, "organizations"
/// when empty; "google"); `with_imap` adds the scope of the IMAP copy. nullopt for any other name.
std::optional<OAuth2Provider> known_provider(std::string_view name, std::string_view tenant, bool with_imap);

/// True for an https address, or an http address of a loopback host; tokens go nowhere else.
bool safe_endpoint(const std::string& url);

/// What a token endpoint gave.
struct Tokens {
  std::string access_token;   // bearer token for XOAUTH2
  std::string refresh_token;  // "" when the endpoint gave none (keep the previous one)
  long long expires_at = 0;   // seconds since the epoch; 0 when the endpoint did not say
};

/// The time now, in seconds since the epoch, as tokens count it.
long long epoch_seconds();

/// Gets a new access token with `refresh_token`. Fails with signin_required (the provider
/// refused: revoked, expired, wrong client; the text says to sign in again) or
/// signin_unreachable (no answer, a server error, an answer that is not a token).
Result refresh_tokens(const OAuth2Provider& provider, const std::string& refresh_token, Tokens& out);

/// Any grant at the token endpoint: `fields` are form fields besides client_id and
/// client_secret. On refusal `error` gets the provider's error code ("authorization_pending").
/// Fails as refresh_tokens does.
Result token_request(const OAuth2Provider& provider, std::vector<std::pair<std::string, std::string>> fields,
                     Tokens& out, std::string& error);

/// What the user is told to do during the device flow.
struct DeviceCode {
  std::string verification_uri;  // the page to open
  std::string verification_uri_complete;  // the page with the code in it, "" when none
  std::string user_code;         // the code to type there
  long long expires_in = 0;      // seconds the code stays valid
};

/// The device authorization grant: asks for a code, calls `show` once with it, then polls
/// the token endpoint at the interval the provider gives (longer on "slow_down") until the
/// user has signed in or the code expires. Fails with signin_required (refused, expired, no
/// device endpoint) or signin_unreachable.
Result device_sign_in(const OAuth2Provider& provider, const std::function<void(const DeviceCode&)>& show, Tokens& out);

}  // namespace vnt::mail
