/*
 * Builds the help footer by appending one line per entry of the mail engine's error table, the
 * code right-aligned in three columns.
 */
#include "cli/error_codes.h"

#include <fmt/format.h>

#include "host/components/mail/errors.h"

namespace cli {

std::string error_codes_footer() {
  std::string out =
      "Code de sortie : 0 en cas de succès ; pour call et run, le code d'erreur de la procédure\n"
      "(1 à 125) ; 1 pour les autres échecs ; 2 pour une ligne de commande incorrecte.\n"
      "Codes d'erreur de la messagerie, par étape :\n";
  for (const vnt::mail::ErrorInfo& e : vnt::mail::error_table())
    out += fmt::format("  {:>3}  {} : {}\n", e.code, e.stage, e.text);
  return out;
}

}  // namespace cli
