// The users' records of table $$.PREF: one record per user and name, CODE = user "|" name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/runtime/storage/record.h"
#include "host/runtime/storage/status.h"

namespace host {

class Host;

/// CODE of the current user's record `name` ("marie|EMAIL").
std::string preference_code(const Host& host, std::string_view name);

/// The record whose CODE is `code`; an empty optional when there is none. Fails with the
/// storage error (Busy, Failure) when the table cannot be read.
storage::Result<std::optional<storage::Record>> read_preference(Host& host, const std::string& code);

/// Writes `record` in one operation: an update when its CODE exists, an insert otherwise.
/// Fails with the storage error (TooLong for a value over 255 characters, Busy, Failure).
storage::Status write_preference(Host& host, const storage::Record& record);

/// A new, empty record of $$.PREF with CODE `code`.
storage::Record new_preference(Host& host, const std::string& code);

}  // namespace host
