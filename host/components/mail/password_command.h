// The password given by a command of the user's (a keyring, a password manager), run
// without a shell: the command line is split into words and executed directly.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/components/mail/errors.h"

namespace vnt::mail {

/// Splits a command line into words: blanks separate them; '...' keeps its text as is,
/// "..." keeps it but for \" and \\; a backslash outside quotes keeps the next character.
/// No other character is special (";", "|", "$", "`" are plain text). nullopt for an
/// unclosed quote or a line without any word.
std::optional<std::vector<std::string>> split_command_line(std::string_view line);

/// Runs `command` (split as above, the program looked up on PATH) in a process group of its
/// own, with no shell and no input, and gives the first line of its standard output. Fails
/// with invalid_settings and a French text naming the program (never its output) when the
/// line does not split, the program does not start, ends with a non-zero status, prints
/// nothing, or has not both ended and closed its output within `limit` (its whole process
/// group is then killed).
Result run_password_command(const std::string& command, std::chrono::milliseconds limit, std::string& password);

}  // namespace vnt::mail
