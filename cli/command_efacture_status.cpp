// `vntemail efacture status [IDENT]`: asks the platform where the submitted invoices stand and
// brings the e-invoice journal up to date.
#include <fmt/format.h>

#include <cstdio>

#include "cli/command.h"
#include "host/components/efacture/platform_client.h"
#include "host/components/efacture_journal.h"
#include "host/components/efacture_refresh.h"
#include "host/components/efacture_settings.h"
#include "host/runtime/host.h"

namespace cli {

int efacture_status(Context& context, const std::string& ident) {
  Session session(context.global);
  return session.guarded([&]() -> int {
    host::Host& host = session.host();
    const host::EfactureSettings settings = host::read_efacture_settings(host);
    vnt::efacture::PlatformClient client(host::platform_settings_of(settings));
    host::JournalRefresh refresh = host::refresh_efacture_journal(host, client, ident);
    for (const std::string& e : refresh.errors) std::fprintf(stderr, "Erreur : %s\n", e.c_str());
    if (refresh.rows.empty() && refresh.errors.empty()) {
      if (ident.empty()) fmt::print("Aucune facture déposée sur la plateforme de facturation.\n");
      else fmt::print("Aucun dépôt de la facture « {} » sur la plateforme de facturation.\n", ident);
      return ident.empty() ? 0 : 1;
    }
    if (!refresh.rows.empty()) fmt::print("{:<16} {:<20} {:<10} {}\n", "Facture", "Flux", "État", "Message");
    for (const host::RefreshedEntry& r : refresh.rows) {
      const host::EfactureEntry& e = r.entry;
      const std::string shown = r.before != e.status ? r.before + " → " + e.status : e.status;
      fmt::print("{:<16} {:<20} {:<10} {}\n", e.number, e.flow_id.empty() ? "-" : e.flow_id, shown, e.message);
    }
    return refresh.errors.empty() ? 0 : 1;
  });
}

}  // namespace cli
