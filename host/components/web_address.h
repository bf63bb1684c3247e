// The host's web base address (Univers::memUrl): the start of the addresses of the
// suite's web pages, kept for the whole installation in $$.PREF under CODE "|URL_WEB".
#pragma once

#include <string>
#include <string_view>

#include "host/runtime/storage/status.h"

namespace host {

class Host;

/// "" when `url` can be the web base address (http:// or https://, a host name, no space nor
/// control character); otherwise the French reason it is refused.
std::string check_web_url(std::string_view url);

/// `url` without its trailing "/" characters.
std::string without_trailing_slash(std::string_view url);

/// The stored web base address, without a trailing "/"; "" when none is stored or it cannot be read.
std::string stored_web_url(Host& host);

/// Stores the web base address (trailing "/" removed; "" removes it). Fails with the storage
/// error (Busy, Failure); the caller checks the address with check_web_url first.
storage::Status store_web_url(Host& host, std::string_view url);

}  // namespace host
