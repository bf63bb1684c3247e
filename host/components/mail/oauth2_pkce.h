// Signing in through the browser: the authorization code grant with PKCE (S256) and a
// one-shot listener on 127.0.0.1 that receives the browser's redirect.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "host/components/mail/oauth2_client.h"

namespace vnt::mail {

/// base64url (no padding) of the SHA-256 of `verifier`: the S256 code challenge.
std::string s256_challenge(const std::string& verifier);

/// Listens on 127.0.0.1 (a free port), calls `open` with the authorization address (the
/// caller opens the browser or prints it; `open` must not wait for the browser), accepts
/// redirects until one carries our `state` with a code or an error, or `limit` passes, then
/// exchanges the code (with its verifier) at the token endpoint. A redirect with another
/// state is answered with an error page and ignored. Fails with signin_required (refused,
/// wrong state only, time out) or signin_unreachable.
Result pkce_sign_in(const OAuth2Provider& provider, const std::function<void(const std::string& url)>& open,
                    std::chrono::seconds limit, Tokens& out);

}  // namespace vnt::mail
