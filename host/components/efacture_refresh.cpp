/*
 * Brings the journal in line with the platform. refresh_efacture_journal replays spooled entries,
 * groups journal rows by invoice number and searches the platform once per number. It then settles
 * uncertain submissions against the flow the platform holds and copies each flow's current status
 * and message into its row, returning every row with its status from before. refresh_lifecycle
 * fetches incoming lifecycle messages updated since the last look, reads each as CDAR, and records
 * those about invoices this journal submitted as received statuses. Problems are gathered as
 * French text in the result instead of ending the call.
 */
#include "host/components/efacture_refresh.h"

#include <algorithm>
#include <map>
#include <set>

#include "host/components/efacture/cdar.h"

#include "host/runtime/host.h"

namespace ef = vnt::efacture;

namespace host {

std::optional<ef::FlowState> held_flow(const std::vector<ef::FlowState>& listed, const std::string& number) {
  // When several listed flows carry this number and a held status, the last one in the list is
  // returned.
  std::optional<ef::FlowState> held;
  for (const ef::FlowState& f : listed)
    if (f.tracking_id == number && is_held_status(f.status)) held = f;
  return held;
}

bool resolve_uncertain(Host& host, const std::vector<EfactureEntry>& entries, const std::optional<ef::FlowState>& held) {
  // Nothing is left to hand out when the platform holds no flow or a row already owns the held
  // one. Example: held flow F, no row with F and two uncertain rows: the first takes F and its
  // status, and the second is refused with a message naming F.
  bool taken = !held || std::any_of(entries.begin(), entries.end(), [&](auto& e) { return e.flow_id == held->flow_id; });
  // Rows are taken by copy; the changes reach only the journal, so callers must read it again to
  // see them.
  for (EfactureEntry e : entries) {
    if (e.status != kUncertainStatus) continue;
    if (!taken) {
      e.flow_id = held->flow_id;
      e.status = held->status;
      e.message = "Dépôt incertain confirmé par la plateforme de facturation.";
      taken = true;
    } else {
      e.status = "Refusé";
      e.message = held ? "Dépôt incertain : la plateforme tient la facture sous le flux " + held->flow_id + "."
                       : "Dépôt incertain : la plateforme de facturation ne l'a pas reçu.";
    }
    if (storage::Status w = update_efacture_entry(host, e); !w)
      host.log("erreur", "Dépôt incertain de la facture " + e.number + " non mis à jour : " + w.error().message);
  }
  // True when a held flow exists and is now tied to a row.
  return held && taken;
}

JournalRefresh refresh_efacture_journal(Host& host, ef::PlatformClient& client, const std::string& ident) {
  JournalRefresh out;
  // Spooled entries are replayed first so that rows written while the journal was failing are
  // refreshed too.
  if (auto spooled = add_spooled_efacture_entries(host); !spooled)
    out.errors.push_back("journal des factures électroniques illisible : " + spooled.error().message);
  auto entries = efacture_entries(host, ident);
  if (!entries) {
    out.errors.push_back("journal des factures électroniques illisible : " + entries.error().message);
    return out;
  }
  // Rows grouped by invoice number: one search for each.
  std::map<std::string, std::vector<EfactureEntry>> by_number;
  for (const EfactureEntry& e : *entries)
    if (!e.flow_id.empty() || e.status == kUncertainStatus) by_number[e.tracking_id].push_back(e);
  for (auto& [number, rows] : by_number) {
    auto listed = client.search(number);
    if (!listed) {
      out.errors.push_back(listed.error().message);
      host.log("erreur", listed.error().message, listed.error().detail);
      // A failed search ends the loop: the numbers after it are neither looked at nor returned.
      break;
    }
    std::vector<std::string> before;
    // Statuses are taken before resolve_uncertain so that the caller can show what changed.
    for (const EfactureEntry& e : rows) before.push_back(e.status);
    resolve_uncertain(host, rows, held_flow(*listed, number));
    // The journal is read again because resolve_uncertain changed records, not the copies in rows.
    auto now = efacture_entries(host, ident);
    if (!now) {
      out.errors.push_back("journal des factures électroniques illisible : " + now.error().message);
      break;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // The row as resolve_uncertain left it.
      EfactureEntry row = rows[i];
      for (const EfactureEntry& n : *now)
        if (n.ident == row.ident) row = n;
      if (!row.flow_id.empty()) {
        // A flow missing from the search is asked for on its own; if that fails too, the row is
        // returned unchanged with the error.
        auto it = std::find_if(listed->begin(), listed->end(), [&](auto& f) { return f.flow_id == row.flow_id; });
        ef::FlowState state;
        if (it != listed->end()) {
          state = *it;
        } else if (auto one = client.flow(row.flow_id)) {
          state = *one;
        } else {
          out.errors.push_back(one.error().message);
          out.rows.push_back({row, before[i]});
          continue;
        }
        // An empty platform status keeps the row's status, and the record is written only when the
        // status or a non-empty message differs.
        const std::string status = state.status.empty() ? row.status : state.status;
        if (status != row.status || (!state.message.empty() && state.message != row.message)) {
          row.status = status;
          if (!state.message.empty()) row.message = state.message;
          if (storage::Status w = update_efacture_entry(host, row); !w)
            out.errors.push_back("état du flux " + row.flow_id + " non noté dans le journal : " + w.error().message);
        }
      }
      out.rows.push_back({row, before[i]});
    }
  }
  return out;
}

LifecycleRefresh refresh_lifecycle(Host& host, ef::PlatformClient& client, const std::function<void(long, long)>& progress) {
  LifecycleRefresh out;
  auto entries = efacture_entries(host, "");
  if (!entries) {
    out.errors.push_back("journal des factures électroniques illisible : " + entries.error().message);
    return out;
  }
  std::set<std::string> ours;
  for (const EfactureEntry& e : *entries)
    if (!e.flow_id.empty()) ours.insert(e.tracking_id);
  // Without any flow identifier in the journal, no lifecycle message can concern us, so the
  // platform is not asked.
  if (ours.empty()) return out;
  auto since = last_status_look(host);
  if (!since) {
    out.errors.push_back("statuts des factures illisibles : " + since.error().message);
    return out;
  }
  ef::FlowSearch where;
  where.flow_types = {"CustomerInvoiceLC"};
  where.direction = "In";
  where.updated_after = *since;
  auto listed = client.search(where);
  if (!listed) {
    out.errors.push_back(listed.error().message);
    host.log("erreur", listed.error().message, listed.error().detail);
    return out;
  }
  // Oldest first, and a download that fails ends the look: the next one starts from the newest
  // message recorded, so none older than it may be left behind.
  std::stable_sort(listed->begin(), listed->end(), [](const auto& a, const auto& b) { return a.updated_at < b.updated_at; });
  long done = 0;
  for (const ef::FlowState& f : *listed) {
    if (progress) progress(done++, static_cast<long>(listed->size()));
    // The statuses are read again for each flow, so one recorded earlier in this loop is skipped
    // without downloading. When the read fails, nothing is skipped.
    auto known = efacture_statuses(host, "");
    if (known && std::any_of(known->begin(), known->end(), [&](auto& s) { return s.flow_id == f.flow_id; })) continue;
    auto file = client.download(f.flow_id);
    if (!file) {
      out.errors.push_back(file.error().message);
      break;
    }
    auto message = ef::read_cdar(*file);
    if (!message) {
      out.errors.push_back("flux " + f.flow_id + " : " + message.error().message);
      // Unlike a download failure, an unreadable message only skips this flow.
      continue;
    }
    // Only invoice numbers that have a flow identifier in the journal are recorded.
    if (!ours.count(message->invoice)) continue;
    EfactureStatus s;
    s.flow_id = f.flow_id;
    s.number = message->invoice;
    s.invoice_date = message->invoice_date;
    s.code = message->code;
    s.date = message->issued;
    s.author = message->sender;
    s.reason_code = message->reason_code;
    s.reason = message->reason;
    s.amount = message->amount;
    s.updated_at = f.updated_at;
    s.direction = "reçu";
    auto added = add_efacture_status(host, s);
    if (!added) out.errors.push_back("statut du flux " + f.flow_id + " non noté : " + added.error().message);
    else if (*added) out.added.push_back(s);
  }
  // The last call reports how many flows were reached, which stays below the total when a download
  // ended the loop.
  if (progress) progress(done, static_cast<long>(listed->size()));
  return out;
}

}  // namespace host
