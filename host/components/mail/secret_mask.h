// Secrets we sent, masked in every form we sent them wherever a peer's text is shown or
// stored: a server may repeat what it was given, in clear or in base64.
#pragma once

#include <string>
#include <vector>

namespace vnt::mail {

/// What went to a peer; empty values are ignored.
struct SentSecrets {
  std::string account;                 // the user name sent beside them (not itself masked in clear)
  std::vector<std::string> passwords;  // passwords or client secrets
  std::vector<std::string> bearers;    // OAuth2 access tokens
};

/// The mask put in place of a secret.
inline constexpr const char* kMask = "********";

/// `text` with every form of each secret replaced by kMask: in clear, percent-encoded, the
/// base64 of AUTH PLAIN ("\0account\0password"), of AUTH LOGIN's user and password, of
/// XOAUTH2 ("user=account\x01auth=Bearer token\x01\x01"), and any run of base64 long enough
/// to carry a secret inside another blob. Never fails.
std::string masked(std::string text, const SentSecrets& secrets);

}  // namespace vnt::mail
