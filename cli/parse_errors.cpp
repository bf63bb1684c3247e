/*
 * Turns a CLI11 parse error into a French message, an optional suggestion and a help hint on
 * standard error. report_parse_error finds the deepest parsed subcommand, classifies the error by
 * its type and text, and for an unknown command or option asks closest_name for the nearest known
 * name by edit distance.
 */
#include "cli/parse_errors.h"

#include <algorithm>
#include <cstdio>

namespace cli {

namespace {

// Edit distance kept in a single row; diagonal holds the previous row's value at j - 1 before it
// is overwritten. "sned" against "send" gives 2, since swapped letters count as two substitutions.
std::size_t distance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The words CLI11 lists after "not expected: ".
std::vector<std::string> extras_of(const std::string& what) {
  std::vector<std::string> out;
  auto colon = what.find(": ");
  // With no ": " in the message there are no words to list and the result is empty.
  if (colon == std::string::npos) return out;
  std::string rest = what.substr(colon + 2);
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = rest.find(' ', start);
    if (end == std::string::npos) end = rest.size();
    // Consecutive spaces yield no empty words.
    if (end > start) out.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The deepest subcommand the command line reached, for its help hint.
CLI::App* deepest(CLI::App* app) {
  // Follows the first parsed subcommand at each level.
  for (CLI::App* sub : app->get_subcommands())
    if (sub->parsed()) return deepest(sub);
  return app;
}

std::string help_hint(CLI::App& root, CLI::App* reached) {
  std::string path;
  // Walks up to the root, prefixing each name: reached at "send" gives "vntemail send --help", at
  // the root "vntemail --help".
  for (CLI::App* a = reached; a != nullptr && a != &root; a = a->get_parent()) path = a->get_name() + " " + path;
  return "vntemail " + path + "--help";
}

}  // namespace

std::string closest_name(const std::string& typed, const std::vector<std::string>& names) {
  std::string best;
  // Starting at 3 keeps names at most two edits away; the second test also demands fewer edits
  // than the name's length, at least 2, so "ui" accepts one edit only. On a tie the earlier name
  // stays.
  std::size_t best_distance = 3;  // two edits at most
  for (const std::string& n : names) {
    std::size_t d = distance(typed, n);
    if (d < best_distance && d < std::max<std::size_t>(n.size(), 2)) {
      best = n;
      best_distance = d;
    }
  }
  return best;
}

int report_parse_error(CLI::App& app, const CLI::ParseError& error) {
  // Help and version requests are not failures: app.exit prints them and returns their own status.
  if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(error);
  CLI::App* reached = deepest(&app);
  std::vector<std::string> commands;
  for (const CLI::App* sub : reached->get_subcommands({})) commands.push_back(sub->get_name());
  std::string what = error.what();
  std::string text;
  std::string suggestion;
  bool missing_command = what.find("subcommand") != std::string::npos;
  std::vector<std::string> left = reached->remaining();
  // A missing subcommand with words left over is handled like extras: those words are what was
  // typed in place of a command.
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr || (missing_command && !left.empty())) {
    std::vector<std::string> extras = missing_command ? left : extras_of(what);
    // An unknown option is named first: the words after it may be its value.
    auto option = std::find_if(extras.begin(), extras.end(), [](const std::string& e) { return e.rfind('-', 0) == 0; });
    std::string first = option != extras.end() ? *option : extras.empty() ? what : extras.front();
    bool command_expected = !commands.empty() && reached->get_subcommands().empty();
    if (command_expected && !first.empty() && first[0] != '-') {
      text = "commande inconnue : « " + first + " ».";
      suggestion = closest_name(first, commands);
    } else if (!first.empty() && first[0] == '-') {
      text = "option inconnue : « " + first + " ».";
      std::vector<std::string> options;
      for (CLI::App* a = reached; a != nullptr; a = a->get_parent())
        for (const CLI::Option* o : a->get_options())
          for (const std::string& l : o->get_lnames()) options.push_back("--" + l);
      suggestion = closest_name(first, options);
    } else {
      text = "argument en trop : « " + first + " ».";
    }
  } else if (missing_command) {
    std::string list;
    for (const std::string& c : commands) list += (list.empty() ? "" : ", ") + c;
    text = "commande manquante (" + list + ").";
  } else if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr && ends_with(what, " is required")) {
    // 12 is the length of " is required", so "model is required" becomes "model".
    text = "argument obligatoire manquant : " + what.substr(0, what.size() - 12) + ".";
  } else if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr ||
             dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    text = "arguments manquants ou en nombre incorrect (" + what + ").";
  } else if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr ||
             dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) {
    text = "valeur refusée (" + what + ").";
  } else {
    text = "ligne de commande incorrecte (" + what + ").";
  }
  std::fprintf(stderr, "Erreur : %s\n", text.c_str());
  if (!suggestion.empty()) std::fprintf(stderr, "Vouliez-vous dire « %s » ?\n", suggestion.c_str());
  std::fprintf(stderr, "Aide : %s\n", help_hint(app, reached).c_str());
  // Every real parse error ends with 2, the status the help footer gives for an incorrect command
  // line.
  return 2;
}

}  // namespace cli
