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

/// The two addresses of our own listener that lead a browser on to the provider's page. Each
/// works once, and neither works once the other has been used.
struct BrowserLinks {
  std::string for_opener;  // for the desktop opener's command line: works for `opener_life` only
  std::string for_user;    // to print for the user to paste: works until the sign-in ends
};

/// Listens on 127.0.0.1 (a free port) and calls `open` with the links (the caller starts the
/// opener and prints the other; `open` must not wait for the browser). The authorization
/// address (state, code challenge) leaves this process only in the redirect (302) that answers
/// the first link used. Then accepts redirects until one carries our `state` with a code or
/// an error, or `limit` passes, and exchanges the code (with its verifier) at the token
/// endpoint. Connections from another local user (as the kernel tells: when it cannot, the
/// links and the state still guard), links used again or expired, and redirects with another
/// state are answered with an error page and ignored. Fails with
/// signin_required (refused, time out) or signin_unreachable.
Result pkce_sign_in(const OAuth2Provider& provider, const std::function<void(const BrowserLinks& links)>& open,
                    std::chrono::seconds limit, Tokens& out,
                    std::chrono::milliseconds opener_life = std::chrono::seconds(15));

}  // namespace vnt::mail
