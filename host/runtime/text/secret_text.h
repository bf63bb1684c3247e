// Unguessable texts (session codes, OAuth2 state and verifiers) and their comparison: made
// from the kernel's random source, compared in a time that tells nothing about them.
#pragma once

#include <string>
#include <string_view>

namespace host::text {

/// 32 bytes from the kernel's random source as unpadded URL-safe base64 (43 characters);
/// false, `out` untouched, when the kernel gives no random bytes.
bool random_secret(std::string& out);

/// True when `given` equals `secret` (never when `secret` is empty), in a time that does not
/// depend on where they differ.
bool same_secret(std::string_view given, std::string_view secret);

}  // namespace host::text
