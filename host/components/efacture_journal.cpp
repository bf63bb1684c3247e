#include "host/components/efacture_journal.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "host/runtime/host.h"
#include "host/runtime/text/utf8.h"

namespace st = host::storage;

namespace host {
namespace {

constexpr int kIdentDigits = 10;

st::StoredTable journal(Host& host) { return host.data().table("$$", "JOURNAL_EFACTURE"); }

struct Field {
  const char* name;
  std::string EfactureEntry::*member;
};
constexpr Field kFields[] = {{"IDENT", &EfactureEntry::ident},           {"FACTURE", &EfactureEntry::invoice},
                             {"NUMERO", &EfactureEntry::number},         {"FLOW_ID", &EfactureEntry::flow_id},
                             {"TRACKING_ID", &EfactureEntry::tracking_id}, {"DATE", &EfactureEntry::date},
                             {"HEURE", &EfactureEntry::time},            {"UTILISATEUR", &EfactureEntry::user},
                             {"DESTINATAIRE", &EfactureEntry::recipient}, {"ETAT", &EfactureEntry::status},
                             {"MESSAGE", &EfactureEntry::message}};

// Cut to the field's width, so that a long platform message never refuses the record.
std::string fitted(const st::TableDef& def, const char* field, const std::string& value) {
  const std::string valid = text::to_valid_utf8(value);
  const st::FieldDef* f = st::find_field(def, field);
  if (!f || f->kind != st::FieldKind::Text || text::length(valid) <= static_cast<std::size_t>(f->width)) return valid;
  return text::substring(valid, 1, f->width);
}

EfactureEntry entry_of(const st::Record& r) {
  EfactureEntry e;
  for (const Field& f : kFields) e.*f.member = r.get(f.name);
  return e;
}

}  // namespace

bool is_accepted(const EfactureEntry& e) { return !e.flow_id.empty() && (e.status == "Pending" || e.status == "Ok"); }

st::Status add_efacture_entry(Host& host, EfactureEntry e) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char date[16], time[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  if (e.date.empty()) e.date = date;
  if (e.time.empty()) e.time = time;
  if (e.user.empty()) e.user = host.user();

  st::StoredTable table = journal(host);
  st::Record r = table.new_record();
  for (const Field& f : kFields)
    if (st::Status s = r.set(f.name, fitted(r.table(), f.name, e.*f.member)); !s) return s;
  // Another process may take the same number between our read and our insert: take the next.
  st::Status written;
  for (int attempt = 0; attempt < 5; ++attempt) {
    st::Selection newest;
    newest.order = st::Order{"IDENT", 1, true};
    auto cursor = table.select(newest);
    if (!cursor) return cursor.error();
    auto first = cursor->first();
    if (!first) return first.error();
    const long long last = first.value() ? std::atoll(cursor->record().key().c_str()) : 0;
    cursor->close();
    char ident[32];
    std::snprintf(ident, sizeof ident, "%0*lld", kIdentDigits, last + 1);
    if (st::Status s = r.set("IDENT", ident); !s) return s;
    written = table.insert(r);
    if (written || written.error().kind != st::ErrorKind::Duplicate) return written;
  }
  return written;
}

st::Status update_efacture_status(Host& host, const std::string& ident, const std::string& status,
                                  const std::string& message) {
  st::StoredTable table = journal(host);
  auto found = table.read(ident);
  if (!found) return found.error();
  st::Record r = std::move(found.value());
  if (st::Status s = r.set("ETAT", fitted(r.table(), "ETAT", status)); !s) return s;
  if (st::Status s = r.set("MESSAGE", fitted(r.table(), "MESSAGE", message)); !s) return s;
  return table.update(r);
}

st::Result<std::vector<EfactureEntry>> efacture_entries(Host& host, const std::string& invoice) {
  st::StoredTable table = journal(host);
  st::Selection selection;
  if (!invoice.empty()) selection.criteria.push_back({"FACTURE", 1, st::Operator::Equal, invoice});
  auto cursor = table.select(selection);
  if (!cursor) return cursor.error();
  std::vector<EfactureEntry> out;
  for (auto more = cursor->first(); ; more = cursor->next()) {
    if (!more) return more.error();
    if (!more.value()) break;
    out.push_back(entry_of(cursor->record()));
  }
  return out;
}

st::Result<std::optional<EfactureEntry>> accepted_submission(Host& host, const std::string& invoice) {
  auto entries = efacture_entries(host, invoice);
  if (!entries) return entries.error();
  std::optional<EfactureEntry> latest;
  for (const EfactureEntry& e : *entries)
    if (is_accepted(e)) latest = e;
  return latest;
}

}  // namespace host
