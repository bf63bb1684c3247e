// `vntemail efacture annuaire SIREN|IDENT-CLIENT`: what the e-invoicing directory says of a
// company (known, reachable through a platform, its electronic address), kept as the answer
// that the next submission to that buyer may reuse.
#include <fmt/format.h>

#include <cstdio>

#include "cli/command.h"
#include "host/components/efacture_directory.h"
#include "host/runtime/host.h"

namespace cli {
namespace {

// Exactly nine ASCII digits. "12345678" (eight digits) and "12345678A" are both rejected.
bool is_siren(const std::string& s) { return s.size() == 9 && s.find_first_not_of("0123456789") == std::string::npos; }

// Drops only plain spaces, not tabs, so "123 456 789" is read as the SIREN "123456789".
std::string without_spaces(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

// The argument is a SIREN when, once its spaces are removed, it is nine digits. Anything else is
// looked up as a client identifier, and the host builds the query from that client. A failed
// lookup only prints its message; a failed directory request also goes to the log with its detail.
int show_directory(Context& context, const std::string& who) {
  Session session(context.global);
  return session.guarded([&]() -> int {
    host::Host& host = session.host();
    vnt::efacture::DirectoryQuery query;
    if (is_siren(without_spaces(who))) {
      query.siren = without_spaces(who);
    } else {
      // This branch also takes nine-character strings that contain a letter, because they fail
      // is_siren.
      auto of_client = host::directory_query_of_client(host, who);
      if (!of_client) {
        std::fprintf(stderr, "Erreur : %s\n", of_client.error().message.c_str());
        return 1;
      }
      query = *of_client;
    }
    auto answer = host::ask_directory(host, query);
    if (!answer) {
      std::fprintf(stderr, "Erreur : %s\n", answer.error().message.c_str());
      host.log("erreur", answer.error().message, answer.error().detail);
      return 1;
    }
    // The header and the optional lines (SIRET, routing code, line status, address, platform) are
    // printed only when the answer carries them. "Connu" and "Joignable" are always shown.
    const vnt::efacture::DirectoryAnswer& a = *answer;
    fmt::print("Annuaire des factures électroniques, SIREN {}", a.siren);
    if (!a.siret.empty()) fmt::print(", SIRET {}", a.siret);
    if (!a.routing_code.empty()) fmt::print(", code de routage {}", a.routing_code);
    fmt::print(" :\n");
    fmt::print("  Connu      : {}\n", a.known ? "oui" : "non");
    fmt::print("  Joignable  : {}\n", a.reachable ? "oui, par une plateforme" : "non : envoyez-lui ses factures par e-mail");
    if (!a.line_status.empty()) fmt::print("  Ligne      : {}\n", a.line_status);
    if (!a.address.empty()) fmt::print("  Adresse    : {} (schéma {})\n", a.address, a.scheme);
    if (!a.platform.empty())
      fmt::print("  Plateforme : {}\n", a.platform == "WK" ? "WK (plateforme agréée)"
                                        : a.platform == "DFH" ? "DFH (portail public)" : a.platform);
    return 0;
  });
}

}  // namespace

// Returns the subcommand so the `efacture` callback can test parsed() and leave this command's
// exit status alone.
CLI::App* add_efacture_directory_command(CLI::App& efacture, Context& context) {
  auto who = std::make_shared<std::string>();
  auto* cmd = efacture.add_subcommand("annuaire", "Demande à l'annuaire si une société reçoit ses factures par une plateforme");
  cmd->add_option("qui", *who, "SIREN (9 chiffres) ou identifiant du client")->required();
  // The footer quotes host::kReuseDays, so the help follows the constant.
  cmd->footer("La réponse est gardée : l'envoi suivant à ce client la reprend pendant " + std::to_string(host::kReuseDays) +
              " jours.\nCode de sortie : 0 quand l'annuaire a répondu, 1 sinon.");
  // The string bound to the option is kept alive by the shared_ptr this lambda captures.
  cmd->callback([&context, who] { context.exit_status = show_directory(context, *who); });
  return cmd;
}

}  // namespace cli
