// `vntemail efacture status [IDENT]`: asks the platform where the submitted invoices stand and
// brings the e-invoice journal up to date.
#include <fmt/format.h>

#include <cstdio>
#include <map>

#include "cli/command.h"
#include "host/components/efacture/platform_client.h"
#include "host/components/efacture_journal.h"
#include "host/components/efacture_settings.h"
#include "host/runtime/host.h"

namespace cli {

int efacture_status(Context& context, const std::string& ident) {
  Session session(context.global);
  return session.guarded([&]() -> int {
    host::Host& host = session.host();
    auto entries = host::efacture_entries(host, ident);
    if (!entries) {
      std::fprintf(stderr, "Erreur : journal des factures électroniques illisible : %s\n", entries.error().message.c_str());
      return 1;
    }
    std::vector<host::EfactureEntry> submitted;
    for (const host::EfactureEntry& e : *entries)
      if (!e.flow_id.empty()) submitted.push_back(e);
    if (submitted.empty()) {
      if (ident.empty()) fmt::print("Aucune facture déposée sur la plateforme de facturation.\n");
      else fmt::print("Aucun dépôt de la facture « {} » sur la plateforme de facturation.\n", ident);
      return ident.empty() ? 0 : 1;
    }
    const host::EfactureSettings settings = host::read_efacture_settings(host);
    vnt::efacture::PlatformClient client(host::platform_settings_of(settings));

    // One search per invoice number; a flow the search does not list is asked for by its id.
    std::map<std::string, std::map<std::string, vnt::efacture::FlowState>> found;  // trackingId → flowId → state
    int failures = 0;
    for (const host::EfactureEntry& e : submitted) {
      if (found.count(e.tracking_id)) continue;
      auto listed = client.search(e.tracking_id);
      auto& flows = found[e.tracking_id];
      if (!listed) {
        std::fprintf(stderr, "Erreur : %s\n", listed.error().message.c_str());
        host.log("erreur", listed.error().message, listed.error().detail);
        ++failures;
        break;
      }
      for (const auto& s : *listed) flows[s.flow_id] = s;
    }
    if (failures) return 1;
    fmt::print("{:<16} {:<20} {:<10} {}\n", "Facture", "Flux", "État", "Message");
    for (const host::EfactureEntry& e : submitted) {
      auto& flows = found[e.tracking_id];
      auto it = flows.find(e.flow_id);
      vnt::efacture::FlowState state;
      if (it != flows.end()) {
        state = it->second;
      } else {
        auto one = client.flow(e.flow_id);
        if (!one) {
          std::fprintf(stderr, "Erreur : %s\n", one.error().message.c_str());
          ++failures;
          continue;
        }
        state = *one;
      }
      std::string status = state.status.empty() ? e.status : state.status;
      const bool changed = status != e.status || state.message != e.message;
      if (changed) {
        if (auto w = host::update_efacture_status(host, e.ident, status, state.message); !w) {
          std::fprintf(stderr, "Erreur : état du flux %s non noté dans le journal : %s\n", e.flow_id.c_str(),
                       w.error().message.c_str());
          ++failures;
        }
      }
      const std::string shown = status != e.status ? e.status + " → " + status : status;
      fmt::print("{:<16} {:<20} {:<10} {}\n", e.number, e.flow_id, shown, state.message);
    }
    return failures ? 1 : 0;
  });
}

}  // namespace cli
