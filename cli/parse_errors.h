// Command-line mistakes told in French, with a suggestion for a mistyped command.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace cli {

/// The closest of `names` to `typed` when it is near enough to be a typo ("sned" -> "send"),
/// "" otherwise.
std::string closest_name(const std::string& typed, const std::vector<std::string>& names);

/// Prints the French text of a parse error on standard error ("Erreur : ...", a "Vouliez-vous
/// dire … ?" for a mistyped command, then where to find help) and returns 2. Help and
/// version requests are printed on standard output by CLI11 and return 0.
int report_parse_error(CLI::App& app, const CLI::ParseError& error);

}  // namespace cli
