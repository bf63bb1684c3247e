// `vntemail efacture status [IDENT]`: asks the platform where the submitted invoices stand,
// brings the e-invoice journal up to date and records the lifecycle statuses received; and
// `vntemail efacture encaissee IDENT`: declares an invoice cashed.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

#include "cli/command.h"
#include "cli/printable.h"
#include "cli/progress_line.h"
#include "host/components/efacture/lifecycle_codes.h"
#include "host/components/efacture_cashed.h"
#include "host/components/efacture/platform_client.h"
#include "host/components/efacture_journal.h"
#include "host/components/efacture_refresh.h"
#include "host/components/efacture_statuses.h"
#include "host/components/efacture_settings.h"
#include "host/runtime/host.h"

namespace cli {

namespace {

// The refreshed rows and every status of their invoices, for scripts.
void print_json(host::Host& host, const host::JournalRefresh& refresh) {
  // ordered_json keeps the keys in the order written here, so scripts and readers see a stable
  // layout.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const host::RefreshedEntry& r : refresh.rows) {
    const host::EfactureEntry& e = r.entry;
    nlohmann::ordered_json j = {{"facture", e.invoice}, {"numero", e.number}, {"flux", e.flow_id}, {"avant", r.before},
                                {"etat", e.status},     {"message", e.message}, {"statuts", nlohmann::ordered_json::array()}};
    // Statuses are listed only for accepted entries. If reading them fails, "statuts" stays an
    // empty array and the row is still printed.
    if (auto statuses = host::efacture_statuses(host, e.number); statuses && host::is_accepted(e))
      for (const host::EfactureStatus& s : *statuses)
        j["statuts"].push_back({{"code", s.code}, {"libelle", vnt::efacture::lifecycle_label(s.code)}, {"date", s.date},
                                {"auteur", s.author}, {"motif_code", s.reason_code}, {"motif", s.reason}});
    list.push_back(j);
  }
  // With the replace handler, invalid UTF-8 in platform texts becomes replacement characters
  // instead of making dump throw.
  fmt::print("{}\n", list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

// Runs in this order: the journal refresh (an empty ident means every invoice), then the lifecycle
// refresh, then the output. Errors from both steps are merged and printed on stderr before the
// table or the JSON. Any error makes the exit status 1, even when rows were shown.
int efacture_status(Context& context, const std::string& ident, bool json) {
  Session session(context.global);
  return session.guarded([&]() -> int {
    host::Host& host = session.host();
    const host::EfactureSettings settings = host::read_efacture_settings(host);
    // One client serves both refreshes.
    vnt::efacture::PlatformClient client(host::platform_settings_of(settings));
    host::JournalRefresh refresh = host::refresh_efacture_journal(host, client, ident);
    cli::ProgressLine progress("messages de statut");
    // This refresh receives no ident, so it is not narrowed to the invoice asked for.
    host::LifecycleRefresh lifecycle =
        host::refresh_lifecycle(host, client, [&](long done, long total) { progress.update(done, total); });
    // Called before any error or table line is printed.
    progress.finish();
    refresh.errors.insert(refresh.errors.end(), lifecycle.errors.begin(), lifecycle.errors.end());
    for (const std::string& e : refresh.errors) std::fprintf(stderr, "Erreur : %s\n", e.c_str());
    if (json) {
      print_json(host, refresh);
      return refresh.errors.empty() ? 0 : 1;
    }
    // Nothing refreshed and no error. An empty journal is not a failure (0), but asking for one
    // invoice that was never submitted returns 1.
    if (refresh.rows.empty() && refresh.errors.empty()) {
      if (ident.empty()) fmt::print("Aucune facture déposée sur la plateforme de facturation.\n");
      else fmt::print("Aucun dépôt de la facture « {} » sur la plateforme de facturation.\n", ident);
      return ident.empty() ? 0 : 1;
    }
    if (!refresh.rows.empty()) fmt::print("{:<16} {:<20} {:<10} {}\n", "Facture", "Flux", "État", "Message");
    for (const host::RefreshedEntry& r : refresh.rows) {
      const host::EfactureEntry& e = r.entry;
      // A row whose state changed during this refresh shows both states, for example "A → B". An
      // unchanged row shows its state alone.
      const std::string shown = r.before != e.status ? r.before + " → " + e.status : e.status;
      // The platform's texts may carry anything: shown printable.
      fmt::print("{:<16} {:<20} {:<10} {}\n", printable(e.number), e.flow_id.empty() ? "-" : printable(e.flow_id), shown,
                 printable(e.message));
    }
    // Each invoice's statuses, oldest first, and what to do after a refusal or a rejection.
    std::vector<std::string> numbers;
    // Several rows may carry the same invoice number. Each number is kept once, in order of first
    // appearance, so its statuses are printed once.
    for (const host::RefreshedEntry& r : refresh.rows)
      if (std::find(numbers.begin(), numbers.end(), r.entry.number) == numbers.end()) numbers.push_back(r.entry.number);
    for (const std::string& number : numbers) {
      auto statuses = host::efacture_statuses(host, number);
      // A failed read and an empty history are both skipped without a message.
      if (!statuses || statuses->empty()) continue;
      fmt::print("\nStatuts de la facture {} :\n", number);
      for (const host::EfactureStatus& st : *statuses) {
        const std::string reason = host::status_reason(st);
        fmt::print("  {:<19} {} {:<24} {}{}\n", printable(st.date), st.code, vnt::efacture::lifecycle_label(st.code),
                   printable(st.author), reason.empty() ? "" : " — " + printable(reason));
      }
      // The newest status decides the advice. lifecycle_code gives null for a code it does not
      // know, and an empty next_step means there is nothing to suggest; both cases print nothing.
      const vnt::efacture::LifecycleCode* last = vnt::efacture::lifecycle_code(statuses->back().code);
      if (last && *last->next_step) fmt::print("  À faire : {}\n", last->next_step);
    }
    return refresh.errors.empty() ? 0 : 1;
  });
}

// The date and the amount are passed to declare_cashed as typed, empty strings included.
int efacture_cashed(Context& context, const std::string& ident, const std::string& date, const std::string& amount) {
  Session session(context.global);
  return session.guarded([&]() -> int {
    host::Host& host = session.host();
    vnt::efacture::PlatformClient client(host::platform_settings_of(host::read_efacture_settings(host)));
    auto declared = host::declare_cashed(host, client, ident, date, amount);
    if (!declared) {
      std::fprintf(stderr, "Erreur : %s\n", declared.error().message.c_str());
      return 1;
    }
    // substr(0, 10) keeps the day part of a longer date such as "AAAA-MM-JJThh:mm".
    fmt::print("Facture {} déclarée encaissée le {} ({} €, flux {}).\n", declared->number, declared->date.substr(0, 10),
               declared->amount, declared->flow_id);
    return 0;
  });
}

}  // namespace cli
