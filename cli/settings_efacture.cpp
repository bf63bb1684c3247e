/*
 * Handles the e-invoicing platform options of the settings command. `apply_efacture_options` reads
 * the stored platform settings, overlays the options that were given, reads the client secret from
 * a file when one is named, writes the result and prints it. `show_efacture` prints the stored
 * values and reports only whether a secret is recorded.
 */
#include "cli/settings_efacture.h"

#include <fmt/format.h>

#include <cstdio>

#include "host/components/efacture_settings.h"

namespace cli {

void add_efacture_options(CLI::App* cmd, EfactureOptions& o) {
  cmd->add_option("--efacture-url", o.url, "Adresse de l'API de la plateforme de facturation électronique (https://)");
  cmd->add_option("--efacture-token-url", o.token_url, "Adresse où la plateforme délivre les jetons d'accès (https://)");
  cmd->add_option("--efacture-client-id", o.client_id, "Identifiant client auprès de la plateforme");
  cmd->add_option("--efacture-secret-file", o.secret_file,
                  "Lit le secret client dans la première ligne de ce fichier (droits 600 exigés)");
  cmd->add_option("--efacture-ca-file", o.ca_file,
                  "Certificat d'autorité (PEM) d'une plateforme privée ; vide pour l'enlever");
  cmd->add_option("--efacture-wait", o.wait,
                  "Secondes d'attente de l'accusé de réception de la plateforme (30 par défaut ; vide : le défaut)");
  cmd->add_option("--efacture-annuaire-url", o.directory_url,
                  "Adresse de l'annuaire des factures électroniques (vide : celle de l'API de la plateforme)");
}

bool efacture_change(const EfactureOptions& o) {
  // An empty value still counts as given, which is how a field such as the CA file is removed.
  return o.url || o.token_url || o.client_id || o.secret_file || o.ca_file || o.wait || o.directory_url;
}

int apply_efacture_options(host::Host& host, const EfactureOptions& o) {
  // Starting from the stored settings keeps every option that was not given.
  host::EfactureSettings s = host::read_efacture_settings(host);
  if (o.url) s.base_url = *o.url;
  if (o.token_url) s.token_url = *o.token_url;
  if (o.client_id) s.client_id = *o.client_id;
  if (o.ca_file) s.ca_file = *o.ca_file;
  // Kept as text; an empty value means the default of 30 seconds, as `show_efacture` prints it.
  if (o.wait) s.wait = *o.wait;
  if (o.directory_url) s.directory_url = *o.directory_url;
  // Read after the other fields but before writing: an unreadable secret file returns 2 with
  // nothing written.
  if (o.secret_file) {
    auto secret = host::read_secret_file(*o.secret_file);
    if (!secret) {
      std::fprintf(stderr, "Erreur : %s\nRéglages de la plateforme inchangés.\n", secret.error().message.c_str());
      return 2;
    }
    s.secret = *secret;
  }
  // A refused write also returns 2, and the stored settings stay as they were.
  if (host::storage::Status written = host::write_efacture_settings(host, s); !written) {
    std::fprintf(stderr, "Erreur : %s\nRéglages de la plateforme inchangés.\n", written.error().message.c_str());
    return 2;
  }
  fmt::print("Réglages de la plateforme de facturation enregistrés.\n");
  show_efacture(host);
  return 0;
}

void show_efacture(host::Host& host) {
  const host::EfactureSettings s = host::read_efacture_settings(host);
  auto or_dash = [](const std::string& v) { return v.empty() ? std::string("—") : v; };
  fmt::print("Plateforme de facturation électronique :\n");
  fmt::print("  API           : {}\n", or_dash(s.base_url));
  fmt::print("  Jetons        : {}\n", or_dash(s.token_url));
  fmt::print("  Client        : {}\n", or_dash(s.client_id));
  // The secret itself is never printed.
  fmt::print("  Secret        : {}\n", s.secret.empty() ? "aucun" : "enregistré");
  fmt::print("  Autorité (CA) : {}\n", or_dash(s.ca_file));
  // An empty wait is shown as the default, "30".
  fmt::print("  Attente       : {} s\n", s.wait.empty() ? std::string("30") : s.wait);
  fmt::print("  Annuaire      : {}\n", s.directory_url.empty() ? "celui de l'API" : s.directory_url);
}

}  // namespace cli
